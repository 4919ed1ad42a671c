// TMxGrid: the data grid that pages through a driver dataset (the rows of a step's
// answer) without counting its rows first. It reads rows only as far as the user
// scrolls, learns how many there are when the dataset meets its end, keeps the texts of
// a bounded number of rows around those shown, and asks its owner for everything it
// shows about a column (OnGetInfo): width, colours, title and the text of the row the
// dataset is on. The step editor fills its column list; the formula editor and tests use
// it on their own.
#pragma once

#include <QColor>
#include <QTableView>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/MxClass.h"

namespace sorbelin {

class TIMxDataset;
class TMxGrid;
class TMxGridModel;

enum TMxGridDrawInfoKind { dikWidth, dikColors, dikTitle, dikCell };

// What the owner answers about a column. Before every question the grid puts its
// defaults here: width 50, the grid's own colours (invalid colours), text "???".
struct TMxGridDrawInfo {
  int Width = 50;
  QColor Color;      // the cell's brush
  QColor FontColor;  // the text's colour
  std::string Text = "???";
};

// The grid asks its owner about data column `col` (0-based) what `kind` says; the owner
// writes the answer into grid.DrawInfo(). For dikCell the dataset is on the row wanted.
using TGetMxGridInfoEvent = std::function<void(TMxGrid& grid, int col, TMxGridDrawInfoKind kind)>;
// The rows changed: `lastRow` is the index of the last row once known, -1 while not
// known (and for a result without rows: RowsKnown() tells them apart).
using TMxGridRowsEvent = std::function<void(TMxGrid& grid, int lastRow)>;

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
  // dataset's end; the dataset goes back to its first row and OnRowsChanged fires. The
  // current row is kept, clamped to the rows there are.
  void ResetRows(int lastRow);
  int KnownLastRow() const;
  bool RowsKnown() const;
  // The row the dataset is on, counted from 0; -1 when the grid does not know.
  int CursorRow() const;
  // Reads on to the dataset's end and shows the last row (what Ctrl+End does).
  void GoToLastRow();

  // --- the columns ---
  // The column objects, one per data column, filled by the owner (the grid owns none).
  TMxList& Columns() { return *columns_; }
  // Asks the owner again for widths, titles and colours; the texts kept for rows stay
  // unless the column objects changed.
  void RebuildColumns();
  // Forgets the texts kept for rows: the owner's answers for them changed.
  void RefreshCells();
  int IndicatorWidth() const { return indicatorWidth_; }
  void SetIndicatorWidth(int width);
  bool ShowHeaders() const { return showHeaders_; }
  void SetShowHeaders(bool show);

  TGetMxGridInfoEvent OnGetInfo;
  TMxGridRowsEvent OnRowsChanged;
  // The record the owner writes its answers into.
  TMxGridDrawInfo& DrawInfo() { return info_; }
  // Puts the defaults into the record, asks the owner (when it answers and `col` is in
  // the column list) and gives the record.
  const TMxGridDrawInfo& AskInfo(int col, TMxGridDrawInfoKind kind);

  // The hint of a rows count: "|%d Enregistrements" translated, with the number of rows
  // once known; empty while not known. Tooltip before the "|", status line after it.
  QString RecordsHint() const;

 protected:
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

 private:
  friend class TMxGridModel;
  void RowsChanged(int lastRow);
  void ApplyColumnWidths();
  void ApplyIndicatorWidth();
  int RowHeight() const;

  TMxGridModel* model_;
  std::unique_ptr<TMxList> columns_;
  std::vector<TMxItem*> columnsSeen_;  // the column objects when last rebuilt
  TMxGridDrawInfo info_;
  int indicatorWidth_ = 36;
  bool showHeaders_ = false;
};

}  // namespace sorbelin
