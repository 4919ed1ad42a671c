#include "shell/windows/ReportPrinting.h"

#include <QGuiApplication>
#include <QPrinter>
#include <QPrinterInfo>
#include <cstdlib>

#include "designer/report/ReportRenderer.h"
#include "framework/MxServices.h"

namespace sorbelin {

namespace {
int applicationArgc = 1;
char applicationName[] = "Sorb32";
char* applicationArgv[] = {applicationName, nullptr};
}  // namespace

TBatchReportPrinting::TBatchReportPrinting() {
  Services().PrintReport = [this](const TQuickRep& report, TIMxDataset& rows,
                                  const std::string& title, const std::string& pdfPath) {
    EnsureApplication();
    if (!pdfPath.empty()) {
      WriteReportPdf(report, rows, title, pdfPath);
      return true;
    }
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) return false;
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(QString::fromStdString(title));
    TReportRenderer renderer(report, rows);
    renderer.SetTitle(title);
    renderer.PreparePageLayout(printer);
    renderer.Render(printer);
    return true;
  };
}

TBatchReportPrinting::~TBatchReportPrinting() {
  Services().PrintReport = nullptr;
  application_.reset();
}

void TBatchReportPrinting::EnsureApplication() {
  if (QCoreApplication::instance()) return;
  // fonts need the Gui application; a batch run shows nothing, so it never needs (nor
  // waits for) a display
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  application_ = std::make_unique<QGuiApplication>(applicationArgc, applicationArgv);
}

}  // namespace sorbelin
