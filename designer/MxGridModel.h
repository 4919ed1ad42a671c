// The rows of TMxGrid: a table model over a driver dataset that never counts the rows.
// Views learn rows in blocks as they scroll (canFetchMore/fetchMore); the dataset is
// moved to the row wanted (forward with Next, back with Prior) and the columns' texts of
// the rows passed are kept in a bounded ring, so the rows shown are read once and the
// whole result is never held.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <deque>
#include <exception>
#include <optional>
#include <vector>

#include "designer/ItemBridge.h"

namespace sorbelin {

class TIMxDataset;
class TMxGrid;

class TMxGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // Rows the views learn at a time.
  static constexpr int kFetchBlock = 256;

  explicit TMxGridModel(TMxGrid& grid);
  ~TMxGridModel() override;

  void Attach(TIMxDataset* dataset);
  TIMxDataset* Dataset() const { return dataset_; }
  // The rows start again (see TMxGrid::ResetRows), without a move of the dataset yet;
  // Start then moves it to its first row and, while the last row is not known, lets the
  // views know the first block of rows.
  void ResetRows(int lastRow);
  void Start();
  int KnownLastRow() const { return last_; }
  bool RowsKnown() const { return known_; }
  int CursorRow() const { return cursor_; }
  // Makes the views know the rows up to `row`, as far as the result goes.
  void FetchTo(int row);
  // Reads to the result's end.
  void FetchAll();
  // Titles and colours are asked again.
  void RefreshLooks();
  // The texts kept for rows are forgotten and asked again as the views draw.
  void RefreshTexts();
  // How many rows' texts are kept at most (known after the first row is read).
  int CacheCapacity() const { return capacity_; }

  // --- QAbstractTableModel ---
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 private:
  using TRowTexts = std::vector<QString>;
  struct TColumnLook {
    QString Title;
    QColor Color, FontColor;
  };

  bool HasRows() const;
  // Moves the dataset to `row` by the paging rule, keeping the texts of the rows it
  // passes near `row` (every one with `keepAll`); false when there is no such row.
  bool MoveTo(int row, bool keepAll);
  void Keep(int row);
  const TRowTexts* Kept(int row) const;
  // The texts of a row, reading it when needed; none past the end or after a failure.
  const TRowTexts* Row(int row);
  const TColumnLook* Look(int column);
  // The end was met: `lastRow` is the last row (-1: none at all).
  void LearnLastRow(int lastRow);
  // Makes the views know the rows the model knows (at least `wanted` while the end is
  // not known), and tells the owner what it learnt.
  void ShowRows(int wanted);
  void Fail();

  TMxGrid& grid_;
  TIMxDataset* dataset_ = nullptr;
  TItemBridge watch_;    // the dataset: moved by another view, or gone
  bool moving_ = false;  // our own moves: not news to us
  int cursor_ = -1;      // the row the dataset is on, -1 when not known
  int last_ = -1;        // the last row, once known
  bool known_ = false;   // the last row is known (-1 then means no row at all)
  bool learnt_ = false;  // learnt since the owner was told
  int reached_ = 0;      // rows known to exist
  int shown_ = 1;        // rows the views know
  bool failed_ = false;
  std::deque<TRowTexts> kept_;  // rows [keptFirst_, keptFirst_ + size)
  int keptFirst_ = 0;
  int capacity_ = 0;
  std::vector<std::optional<TColumnLook>> looks_;
};

}  // namespace sorbelin
