// TMxGrid: the data grid that pages through a driver dataset (the rows of a step's
// answer) without counting its rows first. It reads rows only as far as the user
// scrolls, learns how many there are when the dataset meets its end, and keeps the texts
// of a bounded number of rows around those shown. Each column is an object of its owner
// (TMxGridColumn) that the grid's model asks for the column's width, title, colours and
// the text of the row the dataset is on. The step editor's field and entity headers are
// its columns; the formula editor and tests give their own.
#pragma once

#include <QColor>
#include <QTableView>
#include <memory>
#include <string>
#include <vector>

class QPalette;

namespace sorbelin {

class TIMxDataset;
class TMxGridModel;

// One column of the grid, as its owner describes it. The defaults are what a column that
// describes nothing shows: 50 pixels wide, the grid's own colours, the text "???".
class TMxGridColumn {
 public:
  virtual ~TMxGridColumn() = default;
  // The width on screen, in pixels.
  virtual int GridWidth() const { return 50; }
  virtual std::string GridTitle() const { return "???"; }
  // The cells' brush and text colours, from the grid's palette; an invalid colour keeps
  // the grid's own.
  virtual QColor GridColor(const QPalette&) const { return {}; }
  virtual QColor GridFontColor(const QPalette&) const { return {}; }
  // The text of the cell of the row `rows` is on.
  virtual std::string GridText(TIMxDataset&) const { return "???"; }
};

class TMxGrid : public QTableView {
  Q_OBJECT
 public:
  explicit TMxGrid(QWidget* parent = nullptr);
  ~TMxGrid() override;

  // --- the dataset ---
  // Shows `dataset` (none: no rows) from its first row; the rows are counted again and
  // the columns rebuilt. The grid does not own the dataset; one destroyed while shown is
  // let go. A view that moves the dataset tells the others by its change notification
  // (dataset->Changed()): they then find their rows again from its first row.
  void AttachDataset(TIMxDataset* dataset);
  TIMxDataset* Dataset() const;
  // The last row is N (-1: not known): the grid shows N + 1 rows, or pages on until the
  // dataset's end; the dataset goes back to its first row and RowsChanged is emitted. The
  // current row is kept, clamped to the rows there are.
  void ResetRows(int lastRow);
  int KnownLastRow() const;
  bool RowsKnown() const;
  // The row the dataset is on, counted from 0; -1 when the grid does not know.
  int CursorRow() const;
  // Reads on to the dataset's end and shows the last row (what Ctrl+End does).
  void GoToLastRow();

  // --- the columns ---
  // The column objects, left to right, given by the owner (the grid owns none): the grid
  // asks them as it draws. Followed by AttachDataset or RebuildColumns.
  void SetColumns(std::vector<TMxGridColumn*> columns);
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  TMxGridColumn* Column(int index) const { return columns_.at(static_cast<size_t>(index)); }
  // A column object that goes: the grid no longer asks it.
  void ForgetColumn(const TMxGridColumn* column);
  // Asks the columns again for widths, titles and colours; the texts kept for rows stay
  // unless the column objects changed.
  void RebuildColumns();
  // Forgets the texts kept for rows: the columns' answers for them changed.
  void RefreshCells();
  int IndicatorWidth() const { return indicatorWidth_; }
  void SetIndicatorWidth(int width);
  bool ShowHeaders() const { return showHeaders_; }
  void SetShowHeaders(bool show);

  // The hint of a rows count: "|%d Enregistrements" translated, with the number of rows
  // once known; empty while not known. Tooltip before the "|", status line after it.
  QString RecordsHint() const;

 signals:
  // The rows changed: `lastRow` is the index of the last row once known, -1 while not
  // known (and for a result without rows: RowsKnown() tells them apart).
  void RowsChanged(int lastRow);

 protected:
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

 private:
  friend class TMxGridModel;
  void TellRows(int lastRow);
  void ApplyColumnWidths();
  void ApplyIndicatorWidth();
  int RowHeight() const;

  TMxGridModel* model_;
  std::vector<TMxGridColumn*> columns_;
  std::vector<TMxGridColumn*> columnsSeen_;  // the column objects when last rebuilt
  int indicatorWidth_ = 36;
  bool showHeaders_ = false;
};

}  // namespace sorbelin
