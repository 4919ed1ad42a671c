// The table properties window of the administration program: the names of the model's
// tables and the display names of their fields, edited on a copy of the tables that is
// put back in place on OK, so that the diagram's boxes keep their tables. Display names
// two fields share are marked at once and refused on OK.
#pragma once

#include <QDialog>
#include <memory>

class QLineEdit;
class QListWidget;
class QTableWidget;

namespace sorbelin {

class TMxDataModel;
class TMxTable;
class TMxTableList;

class TfmTableProperties : public QDialog {
  Q_OBJECT

 public:
  // Shows the copy of `table` first (the first table when none).
  TfmTableProperties(const TMxTableList& tables, const TMxTable* table, QWidget* parent = nullptr);
  ~TfmTableProperties() override;

  // The edited copy.
  TMxTableList& Copy() const { return *copy_; }
  // The display names of the grid into the shown table, then the duplicate marks anew.
  void StoreGrid();
  // Stores the grid and refuses, with the data model's message, while two fields share
  // a display name.
  void accept() override;

 protected:
  // Escape, Ctrl+Up and Ctrl+Down reach the window before its controls; Tab, Up and
  // Down store the grid once the control has handled them.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowTable(int index);
  void PaintMarks();
  void FinishEditing();

  std::unique_ptr<TMxTableList> copy_;
  int shown_ = -1;  // the copy's table in the grid
  bool filling_ = false;
  QListWidget* lbTables_;
  QTableWidget* sgFields_;
  QLineEdit *edName_, *edAlias_, *edFullName_;
};

// The table properties entry point: false at once for a model without tables; on OK the
// copy is assigned to the model's tables in place.
bool EditTableProperties(TMxDataModel& model, TMxTable* table, QWidget* parent = nullptr);

// Puts an edited copy of the model's tables in their place: the table and field objects
// stay (the diagram's boxes show them), the sets follow the renamed fields, and the main
// set and the list of all fields are rebuilt.
void AssignTablesInPlace(TMxDataModel& model, const TMxTableList& copy);

}  // namespace sorbelin
