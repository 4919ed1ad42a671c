// The entities window of the administration program: the entities of each table, their
// fields and their criteria, edited on a copy of the model's tables whose entities
// replace the model's on OK.
#pragma once

#include <QDialog>
#include <memory>

class QComboBox;
class QListWidget;
class QPushButton;

namespace sorbelin {

class TMxDataModel;
class TMxEntity;
class TMxEntityCriteria;
class TMxTable;
class TMxTableList;

class TfmEntities : public QDialog {
  Q_OBJECT

 public:
  // Shows the copy of `table` first (the first table when none).
  TfmEntities(TMxDataModel& model, const TMxTable* table, QWidget* parent = nullptr);
  ~TfmEntities() override;

  TMxTableList& Copy() const { return *copy_; }

  // The commands, as their buttons and double clicks run them.
  void AddEntity();
  void RenameEntity();
  void RemoveEntity();
  void SelectFields();
  void AddCriterion();
  void RenameCriterion();
  void RemoveCriterion();
  void EditCriterion();

 private:
  TMxTable* ShownTable() const;
  TMxEntity* SelectedEntity() const;
  TMxEntityCriteria* SelectedCriterion() const;
  // Lists the shown table's entities and selects the one at `row` (the first when out of
  // range).
  void ListEntities(int row);
  // Lists the selected entity's fields and criteria and selects the criterion at `row`.
  void ListEntity(int criterion);
  void UpdateButtons();

  TMxDataModel& model_;
  std::unique_ptr<TMxTableList> copy_;
  QComboBox* cbTables_;
  QListWidget* lbEntities_;
  QListWidget* lbFields_;
  QListWidget* lbCriterias_;
  QPushButton *btRemoveEntity_, *btFields_, *btRemoveCriterion_, *btCriteria_, *btAddCriterion_;
};

// The entities window on the model: on OK every table's entities are replaced by the
// edited ones, and the answer is true.
bool EditEntities(TMxDataModel& model, TMxTable* table, QWidget* parent = nullptr);

}  // namespace sorbelin
