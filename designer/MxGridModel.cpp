#include "designer/MxGridModel.h"

#include <QBrush>
#include <algorithm>
#include <climits>
#include <stdexcept>

#include "designer/MxGrid.h"
#include "drivers/MxIntf.h"
#include "framework/F_Errors.h"
#include "framework/ScopeGuard.h"

namespace sorbelin {

namespace {

// The texts kept for rows: at most this many rows, and about this many bytes.
constexpr int kMinKeptRows = 64;
constexpr int kMaxKeptRows = 4096;
constexpr size_t kKeptBytes = 4 << 20;

}  // namespace

TMxGridModel::TMxGridModel(TMxGrid& grid) : QAbstractTableModel(&grid), grid_(grid) {
  // another view moved the dataset: where it is now is not known, the rows are the same
  connect(&watch_, &TItemBridge::Changed, this, [this] {
    if (!moving_) cursor_ = -1;
  });
  connect(&watch_, &TItemBridge::Gone, this, [this] {
    dataset_ = nullptr;  // never touched again: it is being destroyed
    grid_.ResetRows(-1);
  });
}

TMxGridModel::~TMxGridModel() { watch_.Release(); }

bool TMxGridModel::HasRows() const { return dataset_ && grid_.ColumnCount() > 0; }

// ------------------------------------------------------------------ the dataset

void TMxGridModel::Attach(TIMxDataset* dataset) {
  dataset_ = dataset;
  failed_ = false;
  watch_.Watch(dataset);
}

void TMxGridModel::ResetRows(int lastRow) {
  beginResetModel();
  last_ = lastRow;
  known_ = lastRow >= 0;
  learnt_ = false;
  reached_ = 0;
  cursor_ = -1;
  kept_.clear();
  capacity_ = 0;
  looks_.assign(static_cast<size_t>(grid_.ColumnCount()), std::nullopt);
  shown_ = !HasRows() ? 1 : known_ ? lastRow + 1 : 0;
  endResetModel();
}

void TMxGridModel::Start() {
  if (!HasRows() || failed_) return;
  try {
    MoveTo(0, false);
  } catch (...) {
    Fail();
    return;
  }
  if (known_) {
    if (learnt_) ShowRows(0);
    return;
  }
  FetchTo(kFetchBlock - 1);
}

// ------------------------------------------------------------------ paging

bool TMxGridModel::MoveTo(int row, bool keepAll) {
  if (row < 0 || (known_ && row > last_)) return false;
  TValueScope<bool> ours(moving_, true);
  bool moved = false;
  // other views learn that the dataset moved, once we are done with it
  TScopeExit tell([this, &moved] {
    if (moved && dataset_) dataset_->Changed();
  });
  const int limit = capacity_ ? capacity_ : kFetchBlock;
  if (cursor_ < 0) {
    moved = true;
    dataset_->First();
    if (dataset_->Eof()) {  // no row at all
      if (!known_) LearnLastRow(-1);
      return false;
    }
    cursor_ = 0;
    reached_ = std::max(reached_, 1);
    if (keepAll || row < limit) Keep(0);
  }
  if (cursor_ > row) {
    moved = true;
    const int back = cursor_ - row;
    if (back <= limit) {
      while (cursor_ > row) {
        dataset_->Prior();
        --cursor_;
        Keep(cursor_);
      }
    } else {
      // Farther back than the rows kept: one move, which a streaming result makes by
      // reading again from its start up to the row, instead of once per row passed.
      dataset_->MoveBy(-back);
      cursor_ = row;
    }
  }
  while (cursor_ < row) {
    moved = true;
    dataset_->Next();
    if (dataset_->Eof()) {  // the current row was the last one
      if (!known_) LearnLastRow(cursor_);
      return false;
    }
    ++cursor_;
    reached_ = std::max(reached_, cursor_ + 1);
    if (keepAll || row - cursor_ < limit) Keep(cursor_);
  }
  return true;
}

void TMxGridModel::Keep(int row) {
  if (Kept(row)) return;
  const int columns = grid_.ColumnCount();
  TRowTexts texts(static_cast<size_t>(columns));
  for (int column = 0; column < columns; ++column)
    texts[static_cast<size_t>(column)] =
        QString::fromStdString(grid_.Column(column)->GridText(*dataset_));
  if (!capacity_) {
    // the first row gives the measure of the rows to keep
    size_t bytes = 64;
    for (const QString& text : texts) bytes += 32 + static_cast<size_t>(text.size()) * 2;
    capacity_ =
        static_cast<int>(std::clamp<size_t>(kKeptBytes / bytes, kMinKeptRows, kMaxKeptRows));
  }
  const int count = static_cast<int>(kept_.size());
  if (count > 0 && row == keptFirst_ + count) {
    kept_.push_back(std::move(texts));
    if (static_cast<int>(kept_.size()) > capacity_) {
      kept_.pop_front();
      ++keptFirst_;
    }
  } else if (count > 0 && row == keptFirst_ - 1) {
    kept_.push_front(std::move(texts));
    keptFirst_ = row;
    if (static_cast<int>(kept_.size()) > capacity_) kept_.pop_back();
  } else {  // not next to the rows kept: they are too far away to matter now
    kept_.clear();
    kept_.push_back(std::move(texts));
    keptFirst_ = row;
  }
}

const TMxGridModel::TRowTexts* TMxGridModel::Kept(int row) const {
  if (row < keptFirst_ || row >= keptFirst_ + static_cast<int>(kept_.size())) return nullptr;
  return &kept_[static_cast<size_t>(row - keptFirst_)];
}

const TMxGridModel::TRowTexts* TMxGridModel::Row(int row) {
  if (const TRowTexts* texts = Kept(row)) return texts;
  if (!dataset_ || failed_) return nullptr;
  try {
    if (!MoveTo(row, false)) {
      // learnt while a view draws: its rows change once it is done
      if (learnt_)
        QMetaObject::invokeMethod(
            this, [this] { ShowRows(0); }, Qt::QueuedConnection);
      return nullptr;
    }
    Keep(row);
    return Kept(row);
  } catch (...) {
    Fail();
    return nullptr;
  }
}

void TMxGridModel::LearnLastRow(int lastRow) {
  last_ = lastRow;
  known_ = true;
  learnt_ = true;
}

void TMxGridModel::ShowRows(int wanted) {
  if (!HasRows()) return;
  const int target = known_ ? last_ + 1 : std::max(shown_, wanted);
  if (target > shown_) {
    beginInsertRows({}, shown_, target - 1);
    shown_ = target;
    endInsertRows();
  } else if (target < shown_) {
    beginRemoveRows({}, target, shown_ - 1);
    shown_ = target;
    endRemoveRows();
  }
  if (learnt_) {
    learnt_ = false;
    grid_.TellRows(last_);
  }
}

void TMxGridModel::FetchTo(int row) {
  if (!HasRows() || failed_) return;
  if (known_) row = std::min(row, last_);
  if (row >= shown_) {
    try {
      MoveTo(row, false);
    } catch (...) {
      Fail();
      return;
    }
  }
  ShowRows(std::min(reached_, row + 1));
}

void TMxGridModel::FetchAll() {
  if (!HasRows() || failed_) return;
  if (!known_) {
    try {
      // the end is not known in advance: every row passed may be among the last
      MoveTo(INT_MAX - 1, true);
    } catch (...) {
      Fail();
      return;
    }
  }
  ShowRows(reached_);
}

void TMxGridModel::Fail() {
  if (failed_) return;
  failed_ = true;
  std::exception_ptr error = std::current_exception();
  // The views may be drawing: the dataset goes and the error is shown once they are done.
  QMetaObject::invokeMethod(
      this,
      [this, error] {
        grid_.AttachDataset(nullptr);
        try {
          std::rethrow_exception(error);
        } catch (const std::exception& exception) {
          HandleException(nullptr, exception);
        } catch (...) {
          HandleException(nullptr, std::runtime_error("unknown error"));
        }
      },
      Qt::QueuedConnection);
}

// ------------------------------------------------------------------ columns

void TMxGridModel::RefreshLooks() {
  looks_.assign(static_cast<size_t>(grid_.ColumnCount()), std::nullopt);
  if (looks_.empty()) return;
  emit headerDataChanged(Qt::Horizontal, 0, static_cast<int>(looks_.size()) - 1);
  if (shown_ > 0)
    emit dataChanged(index(0, 0), index(shown_ - 1, static_cast<int>(looks_.size()) - 1),
                     {Qt::BackgroundRole, Qt::ForegroundRole});
}

void TMxGridModel::RefreshTexts() {
  kept_.clear();
  if (shown_ > 0 && columnCount() > 0)
    emit dataChanged(index(0, 0), index(shown_ - 1, columnCount() - 1), {Qt::DisplayRole});
}

const TMxGridModel::TColumnLook* TMxGridModel::Look(int column) {
  if (column < 0 || static_cast<size_t>(column) >= looks_.size()) return nullptr;
  std::optional<TColumnLook>& look = looks_[static_cast<size_t>(column)];
  if (!look && !failed_) {
    try {
      const TMxGridColumn& asked = *grid_.Column(column);
      const QPalette& palette = grid_.palette();
      look = TColumnLook{QString::fromStdString(asked.GridTitle()), asked.GridColor(palette),
                         asked.GridFontColor(palette)};
    } catch (...) {
      Fail();
    }
  }
  return look ? &*look : nullptr;
}

// ------------------------------------------------------------------ QAbstractTableModel

int TMxGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : shown_;
}

int TMxGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : grid_.ColumnCount();
}

QVariant TMxGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !HasRows()) return {};
  // reading a row moves the dataset and keeps its texts: work for the views' sake
  auto* self = const_cast<TMxGridModel*>(this);
  switch (role) {
    case Qt::DisplayRole: {
      const TRowTexts* texts = self->Row(index.row());
      if (!texts || static_cast<size_t>(index.column()) >= texts->size()) return {};
      return (*texts)[static_cast<size_t>(index.column())];
    }
    case Qt::BackgroundRole: {
      const TColumnLook* look = self->Look(index.column());
      return look && look->Color.isValid() ? QVariant(QBrush(look->Color)) : QVariant();
    }
    case Qt::ForegroundRole: {
      const TColumnLook* look = self->Look(index.column());
      return look && look->FontColor.isValid() ? QVariant(QBrush(look->FontColor)) : QVariant();
    }
    default:
      return {};
  }
}

QVariant TMxGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  auto* self = const_cast<TMxGridModel*>(this);
  if (orientation == Qt::Horizontal) {
    if (role != Qt::DisplayRole) return {};
    const TColumnLook* look = self->Look(section);
    return look ? QVariant(look->Title) : QVariant();
  }
  // the row numbers, from 1, when there are rows
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
  if (role != Qt::DisplayRole || !HasRows() || section >= shown_) return {};
  return section + 1;
}

bool TMxGridModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && HasRows() && !known_ && !failed_;
}

void TMxGridModel::fetchMore(const QModelIndex& parent) {
  if (!parent.isValid()) FetchTo(shown_ + kFetchBlock - 1);
}

}  // namespace sorbelin
