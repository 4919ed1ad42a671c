// Draws a step's report (query/MxReport.h) page by page over the rows of a dataset, with
// QPainter, on any paged device: a PDF file, a printer, the preview's pictures. Rows are
// read one after the other and never kept, so a report of any length needs the memory
// of one row. Qt Gui only: batch runs use it without widgets.
#pragma once

#include <QSizeF>
#include <string>

#include "query/MxReport.h"

class QPagedPaintDevice;
class QPainter;

namespace sorbelin {

class TIMxDataset;

class TReportRenderer {
 public:
  TReportRenderer(const TQuickRep& report, TIMxDataset& rows);
  TReportRenderer(const TReportRenderer&) = delete;
  TReportRenderer& operator=(const TReportRenderer&) = delete;

  // The title the system data "report title" shows when the report has none.
  void SetTitle(const std::string& title) { title_ = title; }

  // The device's page layout: the report's paper, orientation and margins, in a
  // resolution of 96 dots per inch so that one unit is one of the report's pixels.
  void PreparePageLayout(QPagedPaintDevice& device) const;
  // Draws every page on the device (after PreparePageLayout); answers the number of
  // pages. A page count shown on the pages is known once a first pass has paginated
  // the rows without drawing.
  int Render(QPagedPaintDevice& device);
  // Paginates the rows without drawing: the number of pages the report has.
  int CountPages();
  // Draws only page `number` (from 1) with `painter`, whose origin is the top left of the
  // printable area in the report's pixels, reading the rows no further than that page.
  // Answers the number of pages when the report ended on or before that page (fewer than
  // `number`: the page does not exist and nothing was drawn), 0 when more pages follow.
  // `pageCount` is what a page count control shows (0: nothing).
  int RenderPage(QPainter& painter, int number, int pageCount = 0);
  // Whether a control shows the page count, which then needs CountPages first.
  bool ShowsPageCount() const;
  // The printable area of a page in the report's pixels.
  QSizeF PrintableSize() const;

 private:
  struct TRun;
  int Paginate(QPainter* painter, QPagedPaintDevice* device, int pageCount);

  const TQuickRep& report_;
  TIMxDataset& rows_;
  std::string title_;
};

// Writes the report into a PDF file. Raises EMxException naming the file when it cannot
// be written.
int WriteReportPdf(const TQuickRep& report, TIMxDataset& rows, const std::string& title,
                   const std::string& path);

// The text of a number formatted by a report mask: "0.00" two decimals, "#,##0" groups
// of thousands; an empty mask gives the number's display text at `decimals`, those of the
// field it comes from (0: as it is).
std::string FormatReportNumber(double value, const std::string& mask, int decimals = 0);

}  // namespace sorbelin
