#include "designer/MxGrid.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <algorithm>

#include "designer/MxGridModel.h"
#include "drivers/MxIntf.h"
#include "framework/MxTranslate.h"
#include "framework/ScopeGuard.h"

namespace sorbelin {

TMxGrid::TMxGrid(QWidget* parent) : QTableView(parent), model_(new TMxGridModel(*this)) {
  setModel(model_);
  // the owner scrolls the columns (the step editor's panels are their headers)
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setDefaultSectionSize(RowHeight());
  verticalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
  horizontalHeader()->setMinimumSectionSize(1);
  horizontalHeader()->setHighlightSections(false);
  SetShowHeaders(false);
  ApplyIndicatorWidth();
}

TMxGrid::~TMxGrid() {
  // the model asks the columns: it goes first
  model_->Attach(nullptr);
  setModel(nullptr);
  delete model_;
}

int TMxGrid::RowHeight() const {
  // 16 pixels as designed, more when the font needs it
  return std::max(16, fontMetrics().height() + 4);
}

// ------------------------------------------------------------------ the dataset

void TMxGrid::AttachDataset(TIMxDataset* dataset) {
  model_->Attach(dataset);
  columnsSeen_ = columns_;
  ResetRows(-1);
  ApplyColumnWidths();
}

TIMxDataset* TMxGrid::Dataset() const { return model_->Dataset(); }

void TMxGrid::ResetRows(int lastRow) {
  const QModelIndex current = currentIndex();
  const int row = current.isValid() ? current.row() : -1;
  const int column = current.isValid() ? current.column() : 0;
  model_->ResetRows(lastRow);
  TellRows(lastRow);
  model_->Start();
  // the current row stays, as far as the result goes
  if (row >= 0) {
    if (!model_->RowsKnown()) model_->FetchTo(row);
    const int rows = model_->rowCount();
    if (rows > 0 && column < model_->columnCount())
      setCurrentIndex(model_->index(std::min(row, rows - 1), column));
  }
}

int TMxGrid::KnownLastRow() const { return model_->KnownLastRow(); }
bool TMxGrid::RowsKnown() const { return model_->RowsKnown(); }
int TMxGrid::CursorRow() const { return model_->CursorRow(); }

void TMxGrid::GoToLastRow() {
  model_->FetchAll();
  const int rows = model_->rowCount();
  if (rows <= 0 || model_->columnCount() <= 0) return;
  const int column = currentIndex().isValid() ? currentIndex().column() : 0;
  setCurrentIndex(model_->index(rows - 1, column));
  scrollTo(currentIndex(), QAbstractItemView::PositionAtBottom);
}

void TMxGrid::TellRows(int lastRow) {
  const QString hint = RecordsHint();
  const qsizetype bar = hint.indexOf(QLatin1Char('|'));
  setToolTip(bar < 0 ? hint : hint.left(bar));
  setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
  emit RowsChanged(lastRow);
}

QString TMxGrid::RecordsHint() const {
  if (!model_->Dataset() || !model_->RowsKnown()) return {};
  return QString::fromStdString(TranslateFormat("|%d Enregistrements", model_->KnownLastRow() + 1));
}

// ------------------------------------------------------------------ the columns

void TMxGrid::SetColumns(std::vector<TMxGridColumn*> columns) { columns_ = std::move(columns); }

void TMxGrid::ForgetColumn(const TMxGridColumn* column) { std::erase(columns_, column); }

void TMxGrid::RebuildColumns() {
  const bool changed = columns_ != columnsSeen_;
  columnsSeen_ = columns_;
  if (changed || columns_.empty())
    // other columns: their texts are read again; the rows stay what they were
    ResetRows(changed && model_->RowsKnown() && model_->KnownLastRow() >= 0 ? model_->KnownLastRow()
                                                                            : -1);
  else
    model_->RefreshLooks();
  ApplyColumnWidths();
}

void TMxGrid::RefreshCells() { model_->RefreshTexts(); }

void TMxGrid::ApplyColumnWidths() {
  // A section holds its column's grid line: the answer is the width on screen.
  for (int column = 0; column < ColumnCount(); ++column)
    horizontalHeader()->resizeSection(column, std::max(1, Column(column)->GridWidth()));
  ApplyIndicatorWidth();
}

void TMxGrid::SetIndicatorWidth(int width) {
  indicatorWidth_ = width;
  ApplyIndicatorWidth();
}

void TMxGrid::ApplyIndicatorWidth() {
  // the first data column starts IndicatorWidth pixels from the grid's left edge, where
  // the owner's column headers start too
  verticalHeader()->setFixedWidth(std::max(0, indicatorWidth_ - frameWidth()));
  updateGeometries();
}

void TMxGrid::SetShowHeaders(bool show) {
  showHeaders_ = show;
  horizontalHeader()->setVisible(show);
  horizontalHeader()->setSectionsMovable(show);
  horizontalHeader()->setSectionResizeMode(show ? QHeaderView::Interactive : QHeaderView::Fixed);
}

// ------------------------------------------------------------------ keys

QModelIndex TMxGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
  const int row = currentIndex().isValid() ? currentIndex().row() : 0;
  if (cursorAction == MoveEnd && (modifiers & Qt::ControlModifier)) {
    // to the very last row: the result is read to its end
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    TScopeExit restore([] { QGuiApplication::restoreOverrideCursor(); });
    model_->FetchAll();
    // the last row in the column the user is in: whole rows are selected, and the view
    // would otherwise scroll to the last column
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    return model()->index(model()->rowCount() - 1, column);
  } else if (cursorAction == MoveDown || cursorAction == MoveNext || cursorAction == MovePageDown) {
    // the rows below must exist before the view moves onto them
    const int page = std::max(1, viewport()->height() / std::max(1, rowHeight(0)));
    model_->FetchTo(row + page + 1);
  }
  return QTableView::moveCursor(cursorAction, modifiers);
}

}  // namespace sorbelin
