// The table selection window of the administration program: the tables to add to the
// data model, either of a database of the engine (an alias: references ":ALIAS:TABLE")
// or table files of a directory (dBASE, Paradox: references "DIRECTORY/FILE"), which the
// data model window splits again.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTreeView;

namespace sorbelin {

class TMxDatabaseItem;
class TStrings;

class TfmSelectTable : public QDialog {
  Q_OBJECT

 public:
  TfmSelectTable(TStrings& references, TMxDatabaseItem& database, QWidget* parent = nullptr);

  // Fills the references with the selected tables and the database entry with the chosen
  // database (with its login from the engine) or directory; refuses with a warning while
  // nothing is selected. On the file page a directory typed into the file name is opened
  // instead.
  void accept() override;

  // The databases page or the file page, as the page button switches them.
  bool FilePageShown() const;
  void SwitchPage();
  // The file page's directory, whose table files it lists.
  QString Directory() const { return directory_; }
  void SetDirectory(const QString& path);

 private:
  void FillTables();
  void FillFiles();
  void UpdateOk();
  void AcceptFiles();

  TStrings& references_;
  TMxDatabaseItem& database_;
  QStackedWidget* pages_;
  QPushButton* btPage_;
  QPushButton* btOk_ = nullptr;
  QCheckBox* cbReadableNames_ = nullptr;
  // the databases page
  QComboBox* cbDatabases_;
  QListWidget* lbTables_;
  // the file page
  QLineEdit* edFileName_;
  QListWidget* lbFiles_;
  QLabel* laDirectory_;
  QTreeView* tvDirectories_;
  QFileSystemModel* directories_;
  QComboBox* cbFileTypes_;
  QStringList patterns_;  // of the file types, in their order
  QString directory_;
};

// The table selection entry point: true on OK with the references and the entry filled.
bool SelectTables(TStrings& references, TMxDatabaseItem& database, QWidget* parent = nullptr);

}  // namespace sorbelin
