// The sort order of a step's result: which fields the ORDER BY names, in which order and
// direction. TSortFieldsState is what the dialog does to the fields, without a window:
// the two lists, the moves between them and the answers OK and Cancel give.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "datamodel/MxQueryFields.h"

class QListWidget;
class QPushButton;

namespace sorbelin {

class TMxQueryStep;

class TSortFieldsState {
 public:
  // Keeps the SortRange and SortOrder of every field of the list (the step's fields) for
  // Cancel; the fields without rank go to the available list in order of FullName
  // (without regard to case), the others to the sort order by increasing SortRange, equal
  // ranks in list order.
  explicit TSortFieldsState(TMxQueryFieldList& fields);

  // The left list: fields not sorted on, in order of FullName.
  const std::vector<TMxQueryField*>& Available() const { return available_; }
  // The right list: the sort order.
  const std::vector<TMxQueryField*>& Order() const { return order_; }

  // The moves answer the line to select in the list they took from afterwards: the
  // position of the first moved line, kept within the list (0 when nothing was selected
  // or the list is empty).
  // Appends the selected available fields to the order, the last selected first (so
  // that a multi-selection arrives in reverse order).
  int Include(std::vector<int> selected);
  int IncludeAll();
  // Puts the selected fields of the order back among the available ones (in their
  // place by FullName).
  int Exclude(std::vector<int> selected);
  int ExcludeAll();
  // Moves the field at the position one place up or down in the order; answers its new
  // position (the same at either end).
  int MoveUp(int position);
  int MoveDown(int position);
  // Switches the direction of the field at the position of the order at once.
  void ToggleDirection(int position);

  bool CanInclude() const { return !available_.empty(); }
  bool CanExclude() const { return !order_.empty(); }

  // OK: every field's SortRange becomes the position of the first line of the order with
  // its FullName (-1 without one), so fields of the same FullName share a rank. Fields
  // whose rank or direction differ from what they had are notified.
  void Apply();
  // Cancel: every field gets back the SortRange and SortOrder it had, directions changed
  // meanwhile included.
  void Restore();

  // The line the order shows for a field: "Montant (-)", "+" ascending, "-" descending.
  static std::string OrderLine(const TMxQueryField& field);

 private:
  struct TSaved {
    TMxQueryField* Field;
    int SortRange;
    TSortType SortOrder;
  };
  void InsertAvailable(TMxQueryField* field);
  static int SelectAfterMove(int firstMoved, int count);

  std::vector<TSaved> saved_;
  std::vector<TMxQueryField*> available_, order_;
};

// The dialog "Tri de la réponse" over a step's fields; OK applies, Cancel restores.
class TfmSortFields : public QDialog {
  Q_OBJECT

 public:
  explicit TfmSortFields(TMxQueryFieldList& fields, QWidget* parent = nullptr);

  TSortFieldsState& State() { return state_; }
  void accept() override;
  void reject() override;

 private:
  void Fill(int selectLeft, int selectRight);
  void UpdateButtons();
  static std::vector<int> SelectedRows(const QListWidget& list);
  void AfterMove(QListWidget* source, int select);

  TSortFieldsState state_;
  QListWidget* lbFields_ = nullptr;
  QListWidget* lbOrder_ = nullptr;
  QPushButton *btInclude_ = nullptr, *btIncludeAll_ = nullptr, *btExclude_ = nullptr,
              *btExcludeAll_ = nullptr, *btUp_ = nullptr, *btDown_ = nullptr,
              *btChangeSort_ = nullptr;
};

// The sort dialog of the step's fields; true when confirmed.
bool EditStepSort(TMxQueryStep& step, QWidget* parent = nullptr);

}  // namespace sorbelin
