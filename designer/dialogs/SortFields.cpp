/*
 * Edits the sort of a query's fields in two lists. TSortFieldsState keeps the unsorted fields by
 * full name and the sorted fields in their range order, and saves each field's range and
 * direction. Include and Exclude move fields between the lists and answer the row to select next.
 * ToggleDirection alone writes into a field at once. Apply numbers the ranges from the order list
 * and marks changed fields, while Restore writes the saved values back. TfmSortFields rebuilds
 * both list widgets from the state after every move; OK applies, any other end restores.
 */
#include "designer/dialogs/SortFields.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "controls/DialogButtons.h"
#include "controls/WindowTexts.h"
#include "framework/MxText.h"
#include "query/MxQuery.h"

namespace sorbelin {

// ---------------------------------------------------------------- the state

namespace {

// This is the single ordering of the available list, used both to sort it and to find insertion
// points, so the list stays in one order.
bool ByFullName(const TMxQueryField* a, const TMxQueryField* b) {
  return AnsiCompareText(a->FullName(), b->FullName()) < 0;
}

}  // namespace

// A negative SortRange puts a field among the available fields, any other value in the order list.
// Stable sorting keeps the field list's order among equal keys.
TSortFieldsState::TSortFieldsState(TMxQueryFieldList& fields) {
  for (TMxQueryField* field : fields) {
    saved_.push_back({field, field->SortRange, field->SortOrder});
    (field->SortRange < 0 ? available_ : order_).push_back(field);
  }
  std::stable_sort(available_.begin(), available_.end(), ByFullName);
  std::stable_sort(
      order_.begin(), order_.end(),
      [](const TMxQueryField* a, const TMxQueryField* b) { return a->SortRange < b->SortRange; });
}

// Clamps the first moved position to the shortened list. For example, moving rows 3 and 4 out of
// five leaves three, so row 2 is selected. An empty list gives 0, which Fill ignores as out of
// range.
int TSortFieldsState::SelectAfterMove(int firstMoved, int count) {
  if (firstMoved < 0 || count <= 0) return 0;
  return std::min(firstMoved, count - 1);
}

// upper_bound places the field after any with an equal name, so the available list stays sorted.
void TSortFieldsState::InsertAvailable(TMxQueryField* field) {
  available_.insert(std::upper_bound(available_.begin(), available_.end(), field, ByFullName),
                    field);
}

namespace {

// The valid positions of the selection, in increasing order, each once.
std::vector<int> Positions(std::vector<int> selected, size_t count) {
  // Out-of-range positions are dropped, then the rest are sorted and duplicates removed. For
  // example, {4, 1, 1, 9} with five fields gives {1, 4}.
  std::erase_if(selected, [count](int p) { return p < 0 || static_cast<size_t>(p) >= count; });
  std::sort(selected.begin(), selected.end());
  selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
  return selected;
}

}  // namespace

int TSortFieldsState::Include(std::vector<int> selected) {
  selected = Positions(std::move(selected), available_.size());
  for (auto it = selected.rbegin(); it != selected.rend(); ++it)
    order_.push_back(available_[static_cast<size_t>(*it)]);
  // Erasing from the highest position down keeps the lower positions still to be erased valid.
  for (auto it = selected.rbegin(); it != selected.rend(); ++it)
    available_.erase(available_.begin() + *it);
  return SelectAfterMove(selected.empty() ? -1 : selected.front(),
                         static_cast<int>(available_.size()));
}

int TSortFieldsState::IncludeAll() {
  // Appends in the available list's name order. The first row is then selected.
  order_.insert(order_.end(), available_.begin(), available_.end());
  available_.clear();
  return 0;
}

int TSortFieldsState::Exclude(std::vector<int> selected) {
  selected = Positions(std::move(selected), order_.size());
  // Each field goes back to its place by name, whatever its position was. The erasing then runs
  // from the back, so positions stay valid.
  for (int position : selected) InsertAvailable(order_[static_cast<size_t>(position)]);
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) order_.erase(order_.begin() + *it);
  return SelectAfterMove(selected.empty() ? -1 : selected.front(), static_cast<int>(order_.size()));
}

int TSortFieldsState::ExcludeAll() {
  // The order list empties into the available list, each field at its place by name.
  for (TMxQueryField* field : order_) InsertAvailable(field);
  order_.clear();
  return 0;
}

// Answers the position unchanged for the first row or one out of range. Otherwise the field swaps
// with the one above and its new row is answered, which the dialog selects.
int TSortFieldsState::MoveUp(int position) {
  if (position <= 0 || position >= static_cast<int>(order_.size())) return position;
  std::swap(order_[static_cast<size_t>(position)], order_[static_cast<size_t>(position - 1)]);
  return position - 1;
}

int TSortFieldsState::MoveDown(int position) {
  // Answers the position unchanged for the last row or one out of range. Otherwise the field swaps
  // with the one below.
  if (position < 0 || position + 1 >= static_cast<int>(order_.size())) return position;
  std::swap(order_[static_cast<size_t>(position)], order_[static_cast<size_t>(position) + 1]);
  return position + 1;
}

// Unlike the moves, this writes into the field at once, so Restore is what undoes it on cancel.
void TSortFieldsState::ToggleDirection(int position) {
  if (position < 0 || position >= static_cast<int>(order_.size())) return;
  TMxQueryField* field = order_[static_cast<size_t>(position)];
  field->SortOrder = field->SortOrder == sfAscending ? sfDescending : sfAscending;
}

// Each saved field is found in the order list by its full name, compared with SameText. Its range
// becomes its row, so ranges run from 0 without gaps, and a field not found gets -1. Changed is
// called only when range or direction differ from the saved values, so toggling a direction twice
// marks nothing.
void TSortFieldsState::Apply() {
  for (const TSaved& saved : saved_) {
    TMxQueryField* field = saved.Field;
    auto line = std::find_if(order_.begin(), order_.end(), [field](const TMxQueryField* entry) {
      return SameText(entry->FullName(), field->FullName());
    });
    field->SortRange = line == order_.end() ? -1 : static_cast<int>(line - order_.begin());
    if (field->SortRange != saved.SortRange || field->SortOrder != saved.SortOrder)
      field->Changed();
  }
}

void TSortFieldsState::Restore() {
  for (const TSaved& saved : saved_) {
    saved.Field->SortRange = saved.SortRange;
    saved.Field->SortOrder = saved.SortOrder;
  }
}

// Shows the full name followed by "(+)" for ascending or "(-)" for descending.
std::string TSortFieldsState::OrderLine(const TMxQueryField& field) {
  return Format("%s (%s)", field.FullName(), field.SortOrder == sfAscending ? "+" : "-");
}

// ---------------------------------------------------------------- the dialog

TfmSortFields::TfmSortFields(TMxQueryFieldList& fields, QWidget* parent)
    : QDialog(parent), state_(fields) {
  setObjectName("fmSortFields");
  setWindowTitle(WindowText("|Tri de la réponse"));
  setProperty("helpContext", 6);

  auto makeList = [this](const char* name) {
    auto* list = new QListWidget(this);
    list->setObjectName(name);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setMinimumWidth(list->fontMetrics().averageCharWidth() * 28);
    return list;
  };
  lbFields_ = makeList("lbFields");
  lbOrder_ = makeList("lbOrder");
  auto* laFields = new QLabel(WindowText("|Liste des champs :"), this);
  laFields->setObjectName("laFields");
  laFields->setBuddy(lbFields_);
  auto* laOrder = new QLabel(WindowText("|Ordre des champs :"), this);
  laOrder->setObjectName("laOrder");
  laOrder->setBuddy(lbOrder_);

  auto makeButton = [this](const char* name, const QString& text) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(name);
    // Without auto-default, a move button that has had focus does not take Enter from the dialog's
    // default button.
    button->setAutoDefault(false);
    return button;
  };
  btInclude_ = makeButton("btInclude", ">");
  btIncludeAll_ = makeButton("btIncludeAll", ">>");
  btExclude_ = makeButton("btExclude", "<");
  btExcludeAll_ = makeButton("btExcludeAll", "<<");
  btUp_ = makeButton("btUp", {});
  btUp_->setIcon(style()->standardIcon(QStyle::SP_ArrowUp, nullptr, this));
  btDown_ = makeButton("btDown", {});
  btDown_->setIcon(style()->standardIcon(QStyle::SP_ArrowDown, nullptr, this));
  btChangeSort_ = makeButton("btChangeSort", WindowText("|Changer tri"));

  QDialogButtonBox* buttons = AddOkCancelButtons(*this).Box;

  auto* moves = new QVBoxLayout;
  moves->addStretch();
  for (QPushButton* button : {btInclude_, btIncludeAll_, btExclude_, btExcludeAll_})
    moves->addWidget(button);
  moves->addStretch();
  auto* orderButtons = new QVBoxLayout;
  orderButtons->addStretch();
  for (QPushButton* button : {btUp_, btDown_, btChangeSort_}) orderButtons->addWidget(button);
  orderButtons->addStretch();

  auto* grid = new QGridLayout;
  grid->addWidget(laFields, 0, 0);
  grid->addWidget(laOrder, 0, 2);
  grid->addWidget(lbFields_, 1, 0);
  grid->addLayout(moves, 1, 1);
  grid->addWidget(lbOrder_, 1, 2);
  grid->addLayout(orderButtons, 1, 3);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid, 1);
  layout->addWidget(buttons);

  setTabOrder(lbFields_, btInclude_);
  setTabOrder(btInclude_, btIncludeAll_);
  setTabOrder(btIncludeAll_, btExclude_);
  setTabOrder(btExclude_, btExcludeAll_);
  setTabOrder(btExcludeAll_, lbOrder_);
  setTabOrder(lbOrder_, btUp_);
  setTabOrder(btUp_, btDown_);
  setTabOrder(btDown_, btChangeSort_);
  setTabOrder(btChangeSort_, buttons);

  // Reads the selected rows, moves them in the state, rebuilds both lists with the answered row
  // selected in the source list, and gives that list the focus back.
  auto include = [this] { AfterMove(lbFields_, state_.Include(SelectedRows(*lbFields_))); };
  auto exclude = [this] { AfterMove(lbOrder_, state_.Exclude(SelectedRows(*lbOrder_))); };
  connect(btInclude_, &QPushButton::clicked, this, include);
  connect(lbFields_, &QListWidget::itemDoubleClicked, this, include);
  connect(btIncludeAll_, &QPushButton::clicked, this,
          [this] { AfterMove(lbFields_, state_.IncludeAll()); });
  connect(btExclude_, &QPushButton::clicked, this, exclude);
  connect(lbOrder_, &QListWidget::itemDoubleClicked, this, exclude);
  connect(btExcludeAll_, &QPushButton::clicked, this,
          [this] { AfterMove(lbOrder_, state_.ExcludeAll()); });
  // Only the first selected row moves. The rebuild selects it at its new position.
  auto moveInOrder = [this](int (TSortFieldsState::*step)(int)) {
    std::vector<int> selected = SelectedRows(*lbOrder_);
    if (selected.empty()) return;
    int position = (state_.*step)(selected.front());
    Fill(-1, position);
    lbOrder_->setFocus();
  };
  connect(btUp_, &QPushButton::clicked, this,
          [moveInOrder] { moveInOrder(&TSortFieldsState::MoveUp); });
  connect(btDown_, &QPushButton::clicked, this,
          [moveInOrder] { moveInOrder(&TSortFieldsState::MoveDown); });
  connect(btChangeSort_, &QPushButton::clicked, this, [this] {
    // Uses the current row, and its text is replaced in place without rebuilding, so the selection
    // stays.
    int row = lbOrder_->currentRow();
    if (row < 0) return;
    state_.ToggleDirection(row);
    lbOrder_->item(row)->setText(
        ToQString(TSortFieldsState::OrderLine(*state_.Order()[static_cast<size_t>(row)])));
  });
  connect(lbOrder_, &QListWidget::itemSelectionChanged, this, &TfmSortFields::UpdateButtons);
  connect(lbFields_, &QListWidget::itemSelectionChanged, this, &TfmSortFields::UpdateButtons);

  // The first available field is selected when there is one.
  Fill(state_.Available().empty() ? -1 : 0, -1);
}

std::vector<int> TfmSortFields::SelectedRows(const QListWidget& list) {
  std::vector<int> rows;
  for (int row = 0; row < list.count(); ++row)
    if (list.item(row)->isSelected()) rows.push_back(row);
  return rows;
}

// Both lists are rebuilt from the state, which drops their selections. A negative or too-large row
// selects nothing in that list.
void TfmSortFields::Fill(int selectLeft, int selectRight) {
  lbFields_->clear();
  for (const TMxQueryField* field : state_.Available())
    lbFields_->addItem(ToQString(field->FullName()));
  lbOrder_->clear();
  for (const TMxQueryField* field : state_.Order())
    lbOrder_->addItem(ToQString(TSortFieldsState::OrderLine(*field)));
  auto select = [](QListWidget* list, int row) {
    if (row < 0 || row >= list->count()) return;
    list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
  };
  select(lbFields_, selectLeft);
  select(lbOrder_, selectRight);
  UpdateButtons();
}

void TfmSortFields::AfterMove(QListWidget* source, int select) {
  if (source == lbFields_)
    Fill(select, -1);
  else
    Fill(-1, select);
  source->setFocus();
}

// Include and Exclude follow the state. Up and Down need a selected order row, and Change needs a
// current one.
void TfmSortFields::UpdateButtons() {
  btInclude_->setEnabled(state_.CanInclude());
  btIncludeAll_->setEnabled(state_.CanInclude());
  btExclude_->setEnabled(state_.CanExclude());
  btExcludeAll_->setEnabled(state_.CanExclude());
  bool orderSelected = !lbOrder_->selectedItems().isEmpty();
  btUp_->setEnabled(orderSelected);
  btDown_->setEnabled(orderSelected);
  btChangeSort_->setEnabled(lbOrder_->currentRow() >= 0);
}

void TfmSortFields::accept() {
  state_.Apply();
  QDialog::accept();
}

void TfmSortFields::reject() {
  state_.Restore();
  QDialog::reject();
}

bool EditStepSort(TMxQueryStep& step, QWidget* parent) {
  // Edits the step's full field list. Only OK writes the new sort into the fields, and the answer
  // is true only then.
  TfmSortFields dialog(step.AllFields(), parent);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace sorbelin
