/*
 * Shows a report one page at a time as an image inside a scroll area, with a toolbar to turn
 * pages, zoom, print and export to PDF. Open draws page 1 at once and leaves the full counting
 * pass to the event loop. Each Draw runs a fresh TReportRenderer pass that lays out pages up to
 * the one asked for, and a pass that runs out of rows reveals the page count. UpdateStatus keeps
 * the page label and the prior and next buttons in step with page_ and pageCount_ after every
 * change. The print and PDF buttons go through the AskPdfPath and ChoosePrinter hooks before
 * reaching PrintTo or ExportPdf.
 */
#include "designer/report/ReportPreview.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "controls/WindowCommands.h"
#include "controls/WindowTexts.h"
#include "designer/report/ReportRenderer.h"
#include "framework/MxTranslate.h"
#include "query/MxReport.h"

namespace sorbelin {

namespace {

// 96 dots per inch over 25.4 millimetres per inch, about 3.78 pixels per millimetre; the renderer
// uses the same scale, so the image matches its layout.
constexpr double kPixelsPerMillimetre = 96.0 / 25.4;

QToolButton* ToolButton(QWidget* parent, const char* name, const char* caption) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setText(QString::fromUtf8(caption));
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return button;
}

}  // namespace

TReportPreview::TReportPreview(QWidget* parent)
    : QWidget(parent),
      btPrior_(ToolButton(this, "btPrior", "<")),
      btNext_(ToolButton(this, "btNext", ">")),
      laPage_(new QLabel(this)),
      scroll_(new QScrollArea(this)),
      laImage_(new QLabel) {
  setObjectName(QStringLiteral("qrPreview"));
  auto* bar = new QHBoxLayout;
  auto* btPrint = ToolButton(this, "btPrint", "|Imprimer...");
  auto* btPdf = ToolButton(this, "btExportPdf", "|Exporter en PDF...");
  auto* btZoomIn = ToolButton(this, "btZoomIn", "|Agrandir");
  auto* btZoomOut = ToolButton(this, "btZoomOut", "|Rétrécir");
  laPage_->setObjectName(QStringLiteral("laPage"));
  for (QWidget* widget : std::initializer_list<QWidget*>{btPrint, btPdf, btZoomIn, btZoomOut,
                                                         btPrior_, laPage_, btNext_})
    bar->addWidget(widget);
  bar->addStretch();
  scroll_->setObjectName(QStringLiteral("sbPages"));
  scroll_->setBackgroundRole(QPalette::Dark);
  scroll_->setAlignment(Qt::AlignHCenter);
  laImage_->setObjectName(QStringLiteral("imPage"));
  // The scroll area takes ownership of laImage_, which is why the label is created without a
  // parent.
  scroll_->setWidget(laImage_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(bar);
  layout->addWidget(scroll_, 1);

  AskPdfPath = [this] {
    return QFileDialog::getSaveFileName(this, ToQString(Translate("Exporter en PDF...")), QString(),
                                        QStringLiteral("PDF (*.pdf)"))
        .toStdString();
  };
  ChoosePrinter = [this](QPrinter& printer) {
    QPrintDialog dialog(&printer, this);
    return dialog.exec() == QDialog::Accepted;
  };
  connect(btPrior_, &QToolButton::clicked, this,
          HandledCommand(btPrior_, [this] { ShowPage(page_ - 1); }));
  connect(btNext_, &QToolButton::clicked, this,
          HandledCommand(btNext_, [this] { ShowPage(page_ + 1); }));
  connect(btZoomIn, &QToolButton::clicked, this, HandledCommand(btZoomIn, [this] { ZoomIn(); }));
  connect(btZoomOut, &QToolButton::clicked, this, HandledCommand(btZoomOut, [this] { ZoomOut(); }));
  // Does nothing without an open report or when no path comes back, so a cancelled dialog writes
  // no file.
  connect(btPdf, &QToolButton::clicked, this, HandledCommand(btPdf, [this] {
            if (!report_) return;
            std::string path = AskPdfPath ? AskPdfPath() : std::string();
            if (!path.empty()) ExportPdf(path);
          }));
  connect(btPrint, &QToolButton::clicked, this, HandledCommand(btPrint, [this] {
            if (!report_) return;
            QPrinter printer(QPrinter::HighResolution);
            // The printer gets the report's paper size, orientation and margins before the dialog
            // opens, so the dialog starts from them; only an accepted dialog prints.
            TReportRenderer(*report_, *rows_).PreparePageLayout(printer);
            if (ChoosePrinter && ChoosePrinter(printer)) PrintTo(printer);
          }));
  TranslateWidgetTexts(*this);
  // With no report yet, this clears the page label and disables both page buttons.
  UpdateStatus();
}

void TReportPreview::Open(const TQuickRep& report, TIMxDataset& rows, const std::string& title) {
  report_ = &report;
  rows_ = &rows;
  title_ = title;
  // Counts from a previous report must not carry over, or page bounds and the page count control
  // would show stale numbers.
  pageCount_ = 0;
  countShown_ = 0;
  page_ = 1;
  // the first page comes first; a page count control shows its number once counted
  Draw();
  // A zero timeout runs the counting pass once control returns to the event loop, so page 1
  // appears first; the report_ check skips it if Close ran in between.
  QTimer::singleShot(0, this, [this] {
    if (report_) CountPages();
  });
}

void TReportPreview::Close() {
  report_ = nullptr;
  rows_ = nullptr;
  page_ = 0;
  pageCount_ = 0;
  image_ = QImage();
  laImage_->clear();
  UpdateStatus();
}

int TReportPreview::CountPages() {
  if (!report_) return 0;
  // A count already known, from a pass that reached the end or from an export, is kept, saving a
  // full pass over the rows.
  if (pageCount_ == 0) pageCount_ = TReportRenderer(*report_, *rows_).CountPages();
  TReportRenderer renderer(*report_, *rows_);
  // Redraws only when the report has a page count control that does not show the current count
  // yet, e.g. countShown_ 0 and pageCount_ 12 after the first count; later calls redraw nothing.
  if (countShown_ != pageCount_ && renderer.ShowsPageCount()) {
    countShown_ = pageCount_;
    Draw();
  }
  UpdateStatus();
  return pageCount_;
}

bool TReportPreview::ShowPage(int number) {
  // A number beyond the end is refused here only once the count is known; while it is unknown, the
  // draw below finds out.
  if (!report_ || number < 1 || (pageCount_ > 0 && number > pageCount_)) return false;
  int previous = page_;
  page_ = number;
  Draw();
  // Draw sets pageCount_ when its pass runs out of rows before the page asked for: on page 3
  // asking for 5 in a 4-page report, the pass ends with 4, so page 3 is drawn again.
  if (pageCount_ > 0 && page_ > pageCount_) {
    // past the end: the last page stays
    page_ = previous;
    Draw();
    return false;
  }
  return true;
}

void TReportPreview::SetZoom(double zoom) {
  // ZoomIn and ZoomOut multiply by 4/3 and 3/4, so repeated clicks stop at 10% and 800%.
  zoom_ = std::clamp(zoom, 0.1, 8.0);
  if (report_) Draw();
}

// Callers check report_ first: Draw dereferences it and rows_ unconditionally.
void TReportPreview::Draw() {
  const TQRPage& paper = report_->Page;
  // The image covers the whole sheet, margins included: 210 mm wide at zoom 1 gives 210 × 3.78,
  // about 793 pixels.
  QSize size(static_cast<int>(paper.WidthMillimetres() * kPixelsPerMillimetre * zoom_),
             static_cast<int>(paper.HeightMillimetres() * kPixelsPerMillimetre * zoom_));
  image_ = QImage(size, QImage::Format_RGB32);
  image_.fill(Qt::white);
  {
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Scaling before translating keeps the renderer in unzoomed report pixels; margins are in
    // tenths of a millimetre, so 100 gives 10 mm, about 37.8 pixels.
    painter.scale(zoom_, zoom_);
    painter.translate(paper.LeftMargin / 10.0 * kPixelsPerMillimetre,
                      paper.TopMargin / 10.0 * kPixelsPerMillimetre);
    TReportRenderer renderer(*report_, *rows_);
    renderer.SetTitle(title_);
    // countShown_ is passed as the page count, so a page count control stays empty until
    // CountPages has run; a positive result means the rows ended, so it is the total page count.
    int ended = renderer.RenderPage(painter, page_, countShown_);
    if (ended > 0) pageCount_ = ended;
  }
  laImage_->setPixmap(QPixmap::fromImage(image_));
  // The label takes the image's size so the scroll area scrolls over the whole page.
  laImage_->resize(image_.size());
  UpdateStatus();
}

void TReportPreview::UpdateStatus() {
  if (!report_) {
    laPage_->clear();
  } else if (pageCount_ > 0) {
    laPage_->setText(ToQString(TranslateFormat("Page %d sur %d", page_, pageCount_)));
  } else {
    laPage_->setText(ToQString(TranslateFormat("Page %d", page_)));
  }
  btPrior_->setEnabled(report_ && page_ > 1);
  // Next stays enabled while the count is unknown, since ShowPage then discovers the end itself.
  btNext_->setEnabled(report_ && (pageCount_ == 0 || page_ < pageCount_));
}

void TReportPreview::ExportPdf(const std::string& path) {
  if (!report_) return;
  int pages = WriteReportPdf(*report_, *rows_, title_, path);
  // The export's full pass yields the page count, kept when none is known yet; the page shown is
  // not redrawn, so countShown_ is unchanged.
  if (pageCount_ == 0) pageCount_ = pages;
  UpdateStatus();
}

void TReportPreview::PrintTo(QPrinter& printer) {
  if (!report_) return;
  TReportRenderer renderer(*report_, *rows_);
  renderer.SetTitle(title_);
  // Render counts pages first when the report shows a page count, then draws each page on the
  // printer.
  renderer.Render(printer);
}

}  // namespace sorbelin
