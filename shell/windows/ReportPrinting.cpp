/*
 * Draws a step's report without showing any window. EnsureApplication makes a Qt Gui application
 * on the offscreen platform, but only when the process has none yet. PrintReportWithoutWindows
 * then either hands the report to WriteReportPdf or lays it out and renders it onto the default
 * printer. EndReportPrinting resets only the application made here, so an application the caller
 * made is left alone.
 */
#include "shell/windows/ReportPrinting.h"

#include <QGuiApplication>
#include <QPrinter>
#include <QPrinterInfo>
#include <cstdlib>
#include <memory>

#include "designer/report/ReportRenderer.h"

namespace sorbelin {

namespace {
// Static storage keeps argc and argv alive for as long as the application object exists, which
// QGuiApplication requires.
int applicationArgc = 1;
char applicationName[] = "Sorb32";
char* applicationArgv[] = {applicationName, nullptr};
std::unique_ptr<QGuiApplication> application;

void EnsureApplication() {
  // When an application already exists, it is used as it is and application stays empty, so
  // EndReportPrinting then resets nothing.
  if (QCoreApplication::instance()) return;
  // fonts need the Gui application; a batch run shows nothing, so it never needs (nor
  // waits for) a display
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  application = std::make_unique<QGuiApplication>(applicationArgc, applicationArgv);
}
}  // namespace

bool PrintReportWithoutWindows(const TQuickRep& report, TIMxDataset& rows, const std::string& title,
                               const std::string& pdfPath) {
  EnsureApplication();
  if (!pdfPath.empty()) {
    WriteReportPdf(report, rows, title, pdfPath);
    return true;
  }
  QPrinterInfo info = QPrinterInfo::defaultPrinter();
  // Without a default printer nothing is drawn and the caller gets false. A non-empty PDF path
  // never reaches this check.
  if (info.isNull()) return false;
  QPrinter printer(info, QPrinter::HighResolution);
  printer.setDocName(QString::fromStdString(title));
  TReportRenderer renderer(report, rows);
  renderer.SetTitle(title);
  renderer.PreparePageLayout(printer);
  renderer.Render(printer);
  return true;
}

void EndReportPrinting() { application.reset(); }

}  // namespace sorbelin
