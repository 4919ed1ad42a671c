/*
 * Prints the data model diagram over a grid of pages and shows it in a zoomable preview first.
 * PrintDiagramPages computes the graph's layout once for the printer's printable area, then
 * renders one grid cell per page. TfmPrintPreview owns a high-resolution printer whose page
 * rectangle sets the preview pages' proportions; its TSurface, inside the scroll area, paints by
 * calling back PaintPreview. Grid, zoom and page-setup changes all end in SetPageWidth, which
 * resizes the surface. The first show fits the pages to the window, and printing and PDF export
 * reuse PrintDiagramPages with the current grid.
 */
#include "admin/PrintPreview.h"

#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "admin/Diagram.h"
#include "controls/ToolBars.h"
#include "controls/WindowCommands.h"
#include "controls/WindowTexts.h"
#include "datamodel/MxDataModel.h"
#include "designer/dialogs/OpenDialogs.h"
#include "framework/F_Errors.h"
#include "framework/MxExceptions.h"
#include "framework/MxTranslate.h"
#include "framework/U_Global.h"

namespace sorbelin {

namespace {

// The printable area of a page in the printer's device pixels.
QRect PageArea(QPrinter& printer) {
  // Margins are excluded; this rectangle's width and height feed both the printed layout and the
  // preview's height-to-width ratio.
  return printer.pageLayout().paintRectPixels(printer.resolution());
}

}  // namespace

int PrintDiagramPages(const TGraph& graph, QPrinter& printer, int across, int down, int copies,
                      const std::string& documentName) {
  // Zero or negative counts become 1, so at least one page is printed and the page total is never
  // zero.
  across = std::max(1, across);
  down = std::max(1, down);
  copies = std::max(1, copies);
  Messages().ShowStatus(TranslateFormat("Impression de %s...", documentName));
  printer.setDocName(ToQString(documentName));
  QPainter painter;
  // The status line already names the document when the painter cannot open the printer or the PDF
  // file; nothing is printed then.
  if (!painter.begin(&printer))
    throw EMxException(TranslateFormat("Impression de %s impossible", documentName));
  TPageLayout layout;
  layout.Canvas = &painter;
  QRect area = PageArea(printer);
  layout.PageWidth = area.width();
  layout.PageHeight = area.height();
  layout.PagesAcross = across;
  layout.PagesDown = down;
  // The layout is computed once for the whole grid; each Render call below draws only the cell at
  // (column, row).
  graph.ComputeLayout(layout);
  // Copies are the innermost loop, so each page's copies come out together: a 2×1 grid with 2
  // copies prints (0,0), (0,0), (1,0), (1,0), total 4.
  const int total = across * down * copies;
  int page = 0;
  for (int row = 0; row < down; ++row)
    for (int column = 0; column < across; ++column)
      for (int copy = 0; copy < copies; ++copy) {
        ++page;
        Messages().ShowStatus(
            TranslateFormat("Impression de %s...%d/%d Page(s)", documentName, page, total));
        graph.Render(layout, column, row);
        // A new page only between pages, so no blank sheet follows the last one.
        if (page < total) printer.newPage();
      }
  painter.end();
  Messages().ShowStatus(TranslateFormat("Impression de %s... terminée", documentName));
  // This is across × down × copies after clamping.
  return page;
}

// ---------------------------------------------------------------- the preview surface

class TfmPrintPreview::TSurface : public QWidget {
 public:
  // The surface draws nothing of its own; its size, set by SetPageWidth, gives the scroll area its
  // extent.
  TSurface(const TfmPrintPreview& owner, QWidget* parent) : QWidget(parent), owner_(owner) {
    setObjectName(QStringLiteral("pbPreview"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    owner_.PaintPreview(painter);
  }

 private:
  const TfmPrintPreview& owner_;
};

// The graph is held by reference and must outlive the window; the high-resolution printer only
// lends its page proportions to the preview.
TfmPrintPreview::TfmPrintPreview(const TGraph& graph, const std::string& documentName,
                                 QWidget* parent)
    : QDialog(parent),
      graph_(graph),
      documentName_(documentName),
      printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)),
      sbPreview_(new QScrollArea(this)) {
  setObjectName(QStringLiteral("fmPrintPreview"));
  setWindowTitle(QStringLiteral("|Prévisualisation"));
  setWindowFlag(Qt::WindowMaximizeButtonHint);
  setSizeGripEnabled(true);
  sbPreview_->setObjectName(QStringLiteral("sbPreview"));
  // the pages lie on the colour of tooltips, as on a desk
  sbPreview_->setBackgroundRole(QPalette::ToolTipBase);
  sbPreview_->setAlignment(Qt::AlignCenter);
  // The surface is parented to the scroll area, and setWidget makes the scroll area show and
  // scroll it.
  surface_ = new TSurface(*this, sbPreview_);
  sbPreview_->setWidget(surface_);
  auto* menuBar = new QMenuBar(this);
  menuBar->setObjectName(QStringLiteral("mmPreview"));
  tbPreview_ = new QToolBar(this);
  tbPreview_->setObjectName(QStringLiteral("tbPreview"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setMenuBar(menuBar);
  layout->addWidget(tbPreview_);
  layout->addWidget(sbPreview_, 1);
  // The menus are built before the texts are translated, so the actions and tool button they
  // create already exist as the window's children.
  BuildMenus(*menuBar);
  TranslateWidgetTexts(*this);
  QFontMetrics metrics = fontMetrics();
  // The window starts 110 average characters wide and 40 lines high, so it follows the font.
  resize(metrics.averageCharWidth() * 110, metrics.height() * 40);
  // Needs miSmallIcons_, which BuildMenus creates; the window opens with large tool-bar icons.
  SetLargeIcons(true);
}

TfmPrintPreview::~TfmPrintPreview() = default;

void TfmPrintPreview::BuildMenus(QMenuBar& menuBar) {
  // Each command is an action owned by `owner`, named for lookup, and run through HandledCommand
  // rather than connected to `run` directly.
  auto command = [this](QObject* owner, const char* name, const char* text, auto run) {
    auto* action = new QAction(QString::fromUtf8(text), owner);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, HandledCommand(action, run));
    return action;
  };
  // The same action goes into the menu and the tool bar, so both share its shortcut and its
  // effect.
  auto button = [this](QAction* action, QStyle::StandardPixmap glyph, const char* hint) {
    action->setIcon(style()->standardIcon(glyph));
    action->setToolTip(QString::fromUtf8(hint));
    tbPreview_->addAction(action);
  };
  QAction* print = command(this, "miPrint", "|&Imprimer", [this] { Print(); });
  print->setShortcut(QKeySequence::Print);
  QAction* setup = command(this, "miPrinterSetup", "|&Configuration de l'imprimante",
                           [this] { PrinterSetup(); });
  QAction* pdf = command(this, "miExportPdf", "|Exporter en &PDF...", [this] {
    // The save dialog starts in the directory held in the csDMPath setting; an empty answer, as on
    // cancel, exports nothing.
    std::string file = ChooseFileToSave({.ObjectName = "dlgExportPdf",
                                         .Title = Translate("Exporter en PDF"),
                                         .Filter = Translate("Documents PDF (*.PDF)|*.PDF"),
                                         .Directory = Global().ReadStr(csDMPath),
                                         .FileName = {}},
                                        "PDF", this);
    if (!file.empty()) ExportPdf(file);
  });
  QAction* zoomIn = command(this, "miZoomIn", "|&Agrandir...", [this] { ZoomIn(); });
  zoomIn->setShortcut(Qt::CTRL | Qt::Key_A);
  QAction* zoomOut = command(this, "miZoomOut", "|&Rétrécir", [this] { ZoomOut(); });
  zoomOut->setShortcut(Qt::CTRL | Qt::Key_R);
  QAction* pageWidth =
      command(this, "miPageWidth", "|&Largeur de la page", [this] { PageWidthZoom(); });
  pageWidth->setShortcut(Qt::CTRL | Qt::Key_L);

  button(print, QStyle::SP_DialogSaveButton, "|Imprimer|*Imprimer");
  button(setup, QStyle::SP_FileDialogDetailedView, "|Configuration de l'imprimante|*Settings");
  tbPreview_->addSeparator();
  button(zoomIn, QStyle::SP_ArrowUp, "|Agrandir|*Agrandir");
  button(zoomOut, QStyle::SP_ArrowDown, "|Rétrécir|*Rétrécir");
  tbPreview_->addSeparator();

  QMenu* miFile = menuBar.addMenu(QStringLiteral("|&Fichier"));
  miFile->setObjectName(QStringLiteral("miFile"));
  miFile->addActions({print, setup, pdf});
  miFile->addSeparator();
  QAction* closeAction = command(miFile, "miClose", "|&Fermer", [this] { close(); });
  miFile->addAction(closeAction);

  QMenu* miView = menuBar.addMenu(QStringLiteral("|&Affichage"));
  miView->setObjectName(QStringLiteral("miView"));
  QMenu* miZoom = miView->addMenu(QStringLiteral("|&Zoom"));
  miZoom->setObjectName(QStringLiteral("miZoom"));
  miZoom->addActions({zoomIn, zoomOut});
  miZoom->addSeparator();
  miZoom->addAction(pageWidth);
  QMenu* miMosaic = miView->addMenu(QStringLiteral("|&Mosaique"));
  miMosaic->setObjectName(QStringLiteral("miMosaic"));
  // Four entries, 1×1 to 4×4: for n = 3 the text is "&3x3 pages", the shortcut Ctrl+3 (digit keys
  // are consecutive from Key_0), and the grid becomes 3 across, 3 down.
  for (int n = 1; n <= 4; ++n) {
    QString name = QStringLiteral("miGrid%1").arg(n);
    auto* grid = new QAction(QStringLiteral("&%1x%1 page").arg(n) + (n > 1 ? "s" : ""), miMosaic);
    grid->setObjectName(name);
    grid->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_0 + n)));
    connect(grid, &QAction::triggered, this, [this, n] { SetGrid(n, n); });
    miMosaic->addAction(grid);
  }
  // the tool bar's mosaic button opens the same choice under itself
  auto* fbMosaic = new QToolButton(tbPreview_);
  fbMosaic->setObjectName(QStringLiteral("fbMosaic"));
  fbMosaic->setIcon(style()->standardIcon(QStyle::SP_FileDialogListView));
  fbMosaic->setText(QStringLiteral("|Mosaique"));
  fbMosaic->setToolTip(QStringLiteral("|Mosaique|*Mosaique"));
  // InstantPopup makes a click open the mosaic menu, the same menu object the View menu holds,
  // instead of running an action.
  fbMosaic->setMenu(miMosaic);
  fbMosaic->setPopupMode(QToolButton::InstantPopup);
  tbPreview_->addWidget(fbMosaic);
  miView->addSeparator();
  // A checkable action has already toggled when triggered fires, so checked means small icons and
  // the negation asks for large ones.
  miSmallIcons_ = command(miView, "miSmallIcons", "|Afficher de petites &icones",
                          [this] { SetLargeIcons(!miSmallIcons_->isChecked()); });
  miSmallIcons_->setCheckable(true);
  miView->addAction(miSmallIcons_);
}

void TfmPrintPreview::SetLargeIcons(bool large) {
  SetToolBarIcons(*tbPreview_, large, miSmallIcons_);
}

void TfmPrintPreview::SetGrid(int across, int down) {
  // Counts below 1 become 1; the pages are then refitted to the window.
  across_ = std::max(1, across);
  down_ = std::max(1, down);
  PageWidthZoom();
}

void TfmPrintPreview::SetPageWidth(int width) {
  QRect page = PageArea(*printer_);
  // Example: width 400 on a printable area of 1000×1400 gives a height of round(400 / 1000 × 1400)
  // = 560; a zero-width area gives height 1.
  pageWidth_ = std::max(1, width);
  // the pages keep the printer's proportions
  pageHeight_ =
      page.width() > 0 ? int(std::lround(double(pageWidth_) / page.width() * page.height())) : 1;
  // One extra pixel each way keeps the frame's right and bottom edges, drawn at pageWidth × across
  // and pageHeight × down, inside the surface.
  surface_->resize(pageWidth_ * across_ + 1, pageHeight_ * down_ + 1);
  surface_->update();
}

void TfmPrintPreview::PageWidthZoom() {
  // Example: viewport 800×500, 1×1 grid, ratio 1.4: width 800 (height 1120), then 600 (840), 450
  // (630), 337 (472), where it stops, 472 ≤ 500; widths of 4 or less end the loop too.
  int room = sbPreview_->viewport()->width();
  SetPageWidth(room / across_);
  // smaller by quarters while the grid is higher than the window
  while (pageHeight_ * down_ > sbPreview_->viewport()->height() && pageWidth_ > 4)
    SetPageWidth(pageWidth_ * 3 / 4);
}

void TfmPrintPreview::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only the first show fits the pages, so a zoom chosen later survives hiding and showing the
  // window again.
  if (!fitted_) {
    fitted_ = true;
    PageWidthZoom();
  }
}

// Integer steps of a third up and a quarter down: 300 becomes 400 and 400 goes back to 300.
void TfmPrintPreview::ZoomIn() { SetPageWidth(pageWidth_ * 4 / 3); }
void TfmPrintPreview::ZoomOut() { SetPageWidth(pageWidth_ * 3 / 4); }

// Unlike printing, the layout is in on-screen pixels and Render draws the whole grid in one call.
void TfmPrintPreview::PaintPreview(QPainter& painter) const {
  TPageLayout layout;
  layout.Canvas = &painter;
  layout.PageWidth = pageWidth_;
  layout.PageHeight = pageHeight_;
  layout.PagesAcross = across_;
  layout.PagesDown = down_;
  QFont font(QStringLiteral("Arial"));
  painter.setFont(font);
  painter.fillRect(QRect(0, 0, pageWidth_ * across_, pageHeight_ * down_), Qt::white);
  // Pen width 0 is Qt's cosmetic one-pixel line, whatever the painter's scale.
  painter.setPen(QPen(Qt::black, 0));
  painter.drawRect(QRect(0, 0, pageWidth_ * across_, pageHeight_ * down_));
  graph_.Render(layout);
}

bool TfmPrintPreview::Print() {
  // The dialog edits printer_ itself, so the chosen printer and settings stay for later prints and
  // the PDF's page layout.
  QPrintDialog dialog(printer_.get(), this);
  dialog.setObjectName(QStringLiteral("dlgPrint"));
  if (dialog.exec() != QDialog::Accepted) return false;
  // Each page is repeated copyCount times by PrintDiagramPages; an exception from it reaches the
  // caller, and true is not returned then.
  PrintDiagramPages(graph_, *printer_, across_, down_, printer_->copyCount(), documentName_);
  return true;
}

void TfmPrintPreview::PrinterSetup() {
  QPageSetupDialog dialog(printer_.get(), this);
  dialog.setObjectName(QStringLiteral("dlgPageSetup"));
  // New paper or orientation changes the page proportions, so the pages are refitted; a cancelled
  // dialog changes nothing.
  if (dialog.exec() == QDialog::Accepted) PageWidthZoom();
}

void TfmPrintPreview::ExportPdf(const std::string& fileName) {
  // A separate printer, given printer_'s page layout, writes the file, one copy per page; printer_
  // itself stays unchanged.
  QPrinter pdf(QPrinter::HighResolution);
  pdf.setOutputFormat(QPrinter::PdfFormat);
  pdf.setOutputFileName(ToQString(fileName));
  pdf.setPageLayout(printer_->pageLayout());
  PrintDiagramPages(graph_, pdf, across_, down_, 1, documentName_);
}

// Modes 1 and 2 use a preview that is never shown, so printing takes its default 1×1 grid; any
// mode other than 1 or 2 opens the preview modally. The name is the model's file name, or the
// translated "sans nom" when there is no model or no file name.
void PrintDiagram(QWidget& parent, const TGraph& graph, int mode) {
  std::string name = graph.Model() && !graph.Model()->FileName().empty() ? graph.Model()->FileName()
                                                                         : Translate("sans nom");
  TfmPrintPreview preview(graph, name, &parent);
  switch (mode) {
    case 1:
      preview.Print();
      return;
    case 2:
      preview.PrinterSetup();
      return;
    default:
      preview.exec();
  }
}

}  // namespace sorbelin
