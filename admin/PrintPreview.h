// The printout of the data model diagram: the print preview window, which spreads the
// diagram over a grid of pages at the printer's proportions, zooms, prints through the
// print dialog and exports a PDF file, and the printing itself, page by page.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

class QAction;
class QLabel;
class QMenuBar;
class QPrinter;
class QScrollArea;
class QToolBar;

namespace sorbelin {

class TGraph;
struct TPageLayout;

// Prints the diagram on `printer` over a grid of pages (across × down), `copies` times,
// row by row and, within a row, column by column; the status line counts the pages.
// Answers the number of pages printed.
int PrintDiagramPages(const TGraph& graph, QPrinter& printer, int across, int down, int copies,
                      const std::string& documentName);

class TfmPrintPreview : public QDialog {
  Q_OBJECT

 public:
  TfmPrintPreview(const TGraph& graph, const std::string& documentName, QWidget* parent = nullptr);
  ~TfmPrintPreview() override;

  // The page grid; a change zooms to the page width.
  void SetGrid(int across, int down);
  int PagesAcross() const { return across_; }
  int PagesDown() const { return down_; }
  // The page width on screen: fitted to the window's width (and its height while the
  // grid is higher than the window), or one step larger or smaller.
  void PageWidthZoom();
  void ZoomIn();
  void ZoomOut();
  int PageWidth() const { return pageWidth_; }
  int PageHeight() const { return pageHeight_; }

  // The print dialog, then the pages on the printer it chose; false when cancelled.
  bool Print();
  // The printer's page settings, then the page-width zoom.
  void PrinterSetup();
  // Writes the pages of the grid into a PDF file.
  void ExportPdf(const std::string& fileName);
  QPrinter& Printer() const { return *printer_; }

  // Draws the preview of the grid: the pages' white area framed in black, the diagram
  // scaled over it and the page boundaries in grey.
  void PaintPreview(QPainter& painter) const;

 protected:
  // Shown for the first time: the pages fit the window's width.
  void showEvent(QShowEvent* event) override;

 private:
  class TSurface;
  void BuildMenus(QMenuBar& menuBar);
  void SetPageWidth(int width);
  void SetLargeIcons(bool large);

  const TGraph& graph_;
  std::string documentName_;
  std::unique_ptr<QPrinter> printer_;
  QScrollArea* sbPreview_;
  TSurface* surface_;
  QToolBar* tbPreview_ = nullptr;
  QAction* miSmallIcons_ = nullptr;
  int across_ = 1, down_ = 1;
  int pageWidth_ = 0, pageHeight_ = 0;
  bool fitted_ = false;
};

// The data model window's door: 0 shows the preview, 1 prints at once (the print dialog
// first), 2 opens the printer's page settings.
void PrintDiagram(QWidget& parent, const TGraph& graph, int mode);

}  // namespace sorbelin
