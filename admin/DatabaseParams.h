// The database parameters window of the administration program: for each database of a
// data model, the engine driver whose SQL dialect its statements take, and the login the
// programs open it with. It works on a copy of the model's databases that OK writes back;
// Cancel leaves the model as it was.
#pragma once

#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;

namespace sorbelin {

class TMxDataModel;
class TMxDatabaseItem;
class TMxDatabaseList;

class TfmDBParams : public QDialog {
  Q_OBJECT

 public:
  // Makes sure the engine driver is loaded and offers the names of the program's dialect
  // descriptions as drivers.
  explicit TfmDBParams(QWidget* parent = nullptr);
  ~TfmDBParams() override;

  // Takes a copy of the databases and shows the first.
  void SetDatabases(const TMxDatabaseList& databases);
  const TMxDatabaseList& Databases() const { return *databases_; }

  // Stores the fields, then refuses (the window stays open) while a database has no
  // driver or one the program does not describe.
  void accept() override;

 private:
  void FillDrivers();
  // The database of the list's line, after storing the fields into the one shown; a
  // refusal puts the list back on the database shown.
  void SelectDatabase(int row);
  void ShowDatabase(int row);
  // The fields into the database shown; false (after saying why) when the password and
  // its confirmation differ, which keeps the old password.
  bool StoreFields();
  void EditDrivers();
  void ShowPasswords(bool shown);

  std::unique_ptr<TMxDatabaseList> databases_;
  TMxDatabaseItem* current_ = nullptr;
  QListWidget* lbDatabases_;
  QComboBox* cbDriver_;
  QLineEdit* edUserName_;
  QLineEdit* edPassword_;
  QLineEdit* edConfirm_;
  QCheckBox* cbShowPassword_;
};

// The window on the model's databases (the missing entries added to the model first):
// true when confirmed, the model's databases then replaced by the window's copy.
bool EditDatabaseParams(TMxDataModel& model, QWidget* parent = nullptr);

}  // namespace sorbelin
