// The table selection window of the administration program: a database of the engine
// (an alias) and the tables of it to add to the data model. The references it answers
// are ":ALIAS:TABLE", which the data model window splits again.
#pragma once

#include <QDialog>

class QComboBox;
class QListWidget;

namespace sorbelin {

class TMxDatabaseItem;
class TStrings;

class TfmSelectTable : public QDialog {
  Q_OBJECT

 public:
  TfmSelectTable(TStrings& references, TMxDatabaseItem& database, QWidget* parent = nullptr);

  // Fills the references with the selected tables and the database entry with the
  // chosen database and its login from the engine; refuses with a warning while no
  // table is selected.
  void accept() override;

 private:
  void FillTables();

  TStrings& references_;
  TMxDatabaseItem& database_;
  QComboBox* cbDatabases_;
  QListWidget* lbTables_;
};

// The table selection entry point: true on OK with the references and the entry filled.
bool SelectTables(TStrings& references, TMxDatabaseItem& database, QWidget* parent = nullptr);

}  // namespace sorbelin
