// The preview of a step's report: its pages drawn one at a time, as the user turns them,
// so that a report over many rows shows its first page at once. The page count appears
// once known: at the end of the rows, or after the first page has been shown. Zoom,
// printing through the platform's print dialog and export to a PDF file.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <string>

class QLabel;
class QPrinter;
class QScrollArea;
class QToolButton;

namespace sorbelin {

class TIMxDataset;
class TQuickRep;

class TReportPreview : public QWidget {
  Q_OBJECT
 public:
  explicit TReportPreview(QWidget* parent = nullptr);

  // Shows the first page of `report` over `rows`; both stay the caller's and must live
  // until Close.
  void Open(const TQuickRep& report, TIMxDataset& rows, const std::string& title);
  void Close();
  bool IsOpen() const { return report_ != nullptr; }

  int PageNumber() const { return page_; }
  // 0 while not known yet.
  int PageCount() const { return pageCount_; }
  // Shows page `number` when it exists; false otherwise (the page shown stays).
  bool ShowPage(int number);
  // Counts the pages now (a pass over every row without drawing).
  int CountPages();

  double Zoom() const { return zoom_; }
  void SetZoom(double zoom);
  void ZoomIn() { SetZoom(zoom_ * 4 / 3); }
  void ZoomOut() { SetZoom(zoom_ * 3 / 4); }
  // The page shown, as drawn at the current zoom.
  const QImage& PageImage() const { return image_; }

  // Writes every page into a PDF file; raises EMxException naming the file on failure.
  void ExportPdf(const std::string& path);
  // Prints every page on a printer that was set up.
  void PrintTo(QPrinter& printer);

  // The PDF file's name asked of the user (empty: cancelled); the printer chosen in the
  // platform's print dialog (false: cancelled). Tests answer them without dialogs.
  std::function<std::string()> AskPdfPath;
  std::function<bool(QPrinter& printer)> ChoosePrinter;

 private:
  void Draw();
  void UpdateStatus();

  const TQuickRep* report_ = nullptr;
  TIMxDataset* rows_ = nullptr;
  std::string title_;
  int page_ = 0;
  int pageCount_ = 0;
  int countShown_ = 0;  // what the page count controls show: 0 until counted
  double zoom_ = 1.0;
  QImage image_;
  QToolButton* btPrior_;
  QToolButton* btNext_;
  QLabel* laPage_;
  QScrollArea* scroll_;
  QLabel* laImage_;
};

}  // namespace sorbelin
