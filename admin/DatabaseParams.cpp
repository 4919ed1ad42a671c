/*
 * Edits, for each database in a list copied from a data model, the driver name, user name and
 * password. SetDatabases copies the list and fills the list widget. Each change of row first
 * stores the visible fields into the database shown (current_) through StoreFields, and only then
 * shows the new row; a password that differs from its confirmation keeps the list on the old row.
 * accept stores once more and checks every database's driver against the engine's datasources, and
 * EditDatabaseParams writes the copy back into the model only when the window is confirmed.
 * current_ always points into databases_ and is cleared whenever that list is replaced.
 */
#include "admin/DatabaseParams.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/Config.h"
#include "controls/DialogButtons.h"
#include "controls/WindowCommands.h"
#include "controls/WindowTexts.h"
#include "datamodel/MxDm.h"
#include "drivers/MxIntf.h"
#include "framework/F_Errors.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

TfmDBParams::TfmDBParams(QWidget* parent)
    : QDialog(parent),
      databases_(std::make_unique<TMxDatabaseList>(nullptr)),
      lbDatabases_(new QListWidget(this)),
      cbDriver_(new QComboBox(this)),
      edUserName_(new QLineEdit(this)),
      edPassword_(new QLineEdit(this)),
      edConfirm_(new QLineEdit(this)),
      cbShowPassword_(new QCheckBox(QStringLiteral("|Afficher le mot de passe"), this)) {
  setObjectName(QStringLiteral("fmDBParams"));
  setWindowTitle(QStringLiteral("|Paramètres des bases de données"));
  setProperty("helpContext", 109);
  lbDatabases_->setObjectName(QStringLiteral("lbDatabases"));
  cbDriver_->setObjectName(QStringLiteral("cbDriver"));
  edUserName_->setObjectName(QStringLiteral("edUserName"));
  edPassword_->setObjectName(QStringLiteral("edPassword"));
  edConfirm_->setObjectName(QStringLiteral("edConfirm"));
  cbShowPassword_->setObjectName(QStringLiteral("cbShowPassword"));
  // The password must reach the database, so the model keeps it; the window shows it
  // only when the administrator asks.
  edPassword_->setEchoMode(QLineEdit::Password);
  edConfirm_->setEchoMode(QLineEdit::Password);

  // Called before FillDrivers, which lists the names that DbEngDatasources() returns at the moment
  // it runs.
  EnsureDriver();
  FillDrivers();

  // Each label's & letter together with its buddy lets Alt plus that letter move the focus to the
  // field beside it.
  auto* laDatabases = new QLabel(QStringLiteral("|&Bases de données utilisées :"), this);
  laDatabases->setBuddy(lbDatabases_);
  auto* fields = new QFormLayout;
  auto* laDriver = new QLabel(QStringLiteral("|&Pilote"), this);
  laDriver->setBuddy(cbDriver_);
  auto* laUserName = new QLabel(QStringLiteral("|&Nom d'utilisateur"), this);
  laUserName->setBuddy(edUserName_);
  auto* laPassword = new QLabel(QStringLiteral("|&Mot de passe"), this);
  laPassword->setBuddy(edPassword_);
  auto* laConfirm = new QLabel(QStringLiteral("|&Confirmation"), this);
  laConfirm->setBuddy(edConfirm_);
  fields->addRow(laDriver, cbDriver_);
  fields->addRow(laUserName, edUserName_);
  fields->addRow(laPassword, edPassword_);
  fields->addRow(laConfirm, edConfirm_);
  // An empty label puts the check box in the field column, under the password fields.
  fields->addRow(QString(), cbShowPassword_);

  auto* btDrivers = new QPushButton(QStringLiteral("|P&ilotes..."), this);
  btDrivers->setObjectName(QStringLiteral("btDrivers"));
  TOkCancelButtons footer = AddOkCancelButtons(*this);
  QPushButton* btHelp = footer.Box->addButton(QStringLiteral("|Aide"), QDialogButtonBox::HelpRole);
  btHelp->setObjectName(QStringLiteral("btHelp"));

  auto* right = new QVBoxLayout;
  right->addLayout(fields);
  auto* driversRow = new QHBoxLayout;
  driversRow->addStretch(1);
  driversRow->addWidget(btDrivers);
  right->addLayout(driversRow);
  right->addStretch(1);
  auto* left = new QVBoxLayout;
  left->addWidget(laDatabases);
  left->addWidget(lbDatabases_, 1);
  auto* body = new QHBoxLayout;
  body->addLayout(left, 1);
  body->addLayout(right, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body, 1);
  layout->addWidget(footer.Box);

  // Each change of row goes through SelectDatabase, which may refuse it and put the row back.
  connect(lbDatabases_, &QListWidget::currentRowChanged, this,
          HandledCommand(lbDatabases_, [this] { SelectDatabase(lbDatabases_->currentRow()); }));
  connect(btDrivers, &QPushButton::clicked, this,
          HandledCommand(btDrivers, [this] { EditDrivers(); }));
  connect(cbShowPassword_, &QCheckBox::toggled, this, [this](bool shown) { ShowPasswords(shown); });

  // The size follows the font: 80 average characters wide and 18 lines high.
  resize(fontMetrics().averageCharWidth() * 80, fontMetrics().height() * 18);
  TranslateWidgetTexts(*this);
}

TfmDBParams::~TfmDBParams() {
  // The controls go after this part of the window: their last signals must not reach
  // the handlers.
  for (QObject* control : findChildren<QObject*>()) control->disconnect(this);
}

// Rebuilds the names from scratch; index -1 leaves no driver chosen until ShowDatabase picks the
// one of the database shown.
void TfmDBParams::FillDrivers() {
  cbDriver_->clear();
  for (TDbEngDatasource* datasource : DbEngDatasources())
    cbDriver_->addItem(ToQString(datasource->GetName()));
  cbDriver_->setCurrentIndex(-1);
}

void TfmDBParams::SetDatabases(const TMxDatabaseList& databases) {
  // Cleared before the assignment so that no later StoreFields writes into an item from before it.
  current_ = nullptr;
  databases_->Assign(&databases);
  // Blocked so that clear, addItem and setCurrentRow do not reach SelectDatabase; ShowDatabase is
  // called explicitly below instead.
  const QSignalBlocker quiet(lbDatabases_);
  lbDatabases_->clear();
  for (TMxDatabaseItem* database : *databases_)
    lbDatabases_->addItem(ToQString(database->GetName()));
  // An empty list gives row -1, which ShowDatabase answers by clearing and disabling the fields.
  lbDatabases_->setCurrentRow(databases_->Count() ? 0 : -1);
  ShowDatabase(lbDatabases_->currentRow());
}

void TfmDBParams::SelectDatabase(int row) {
  // On a refusal the list goes back to current_'s row with its signals blocked, so no second
  // SelectDatabase runs; the fields keep the text that was typed.
  if (current_ && !StoreFields()) {
    const QSignalBlocker quiet(lbDatabases_);
    lbDatabases_->setCurrentRow(databases_->IndexOf(current_));
    return;
  }
  ShowDatabase(row);
}

void TfmDBParams::ShowDatabase(int row) {
  // Any row outside 0 to Count()-1, such as the -1 of an empty list, counts as no database.
  const bool shown = row >= 0 && row < databases_->Count();
  if (!shown) {
    cbDriver_->setCurrentIndex(-1);
    edUserName_->clear();
    edPassword_->clear();
  } else {
    current_ = databases_->Items(row);
    cbDriver_->setCurrentIndex(
        cbDriver_->findText(ToQString(current_->DriverName), Qt::MatchFixedString));
    edUserName_->setText(ToQString(current_->UserName));
    edPassword_->setText(ToQString(current_->Password));
    edConfirm_->setText(ToQString(current_->Password));
  }
  for (QWidget* field : {static_cast<QWidget*>(cbDriver_), static_cast<QWidget*>(edUserName_),
                         static_cast<QWidget*>(edPassword_)})
    field->setEnabled(shown);
}

bool TfmDBParams::StoreFields() {
  if (!current_) return true;
  // The user name and driver are stored even when the password check below fails; only the
  // password keeps its old value.
  current_->UserName = ToStdString(edUserName_->text());
  current_->DriverName = ToStdString(cbDriver_->currentText());
  if (edPassword_->text() != edConfirm_->text()) {
    Messages().ShowInformation(
        Translate("Les mots de passe ne correspondent pas. Le mot de passe n'a pas été modifié."));
    return false;
  }
  current_->Password = ToStdString(edPassword_->text());
  return true;
}

void TfmDBParams::accept() {
  if (!StoreFields()) return;
  // Every database is checked, not only the one shown; the first bad one is named and the window
  // stays open.
  for (TMxDatabaseItem* database : *databases_) {
    if (database->DriverName.empty() || !DbEngDatasources().FindDatasource(database->DriverName)) {
      Messages().ShowError(TranslateFormat(
          "Attention, le pilote de la base de données %s n'est pas valide.", database->GetName()));
      return;
    }
  }
  QDialog::accept();
}

void TfmDBParams::EditDrivers() {
  // The fields are stored first because FillDrivers clears the combo box, which would lose the
  // driver chosen on screen.
  if (!StoreFields()) return;
  // Nothing is refilled when ShowConfiguration returns false.
  if (!ShowConfiguration(this)) return;
  FillDrivers();
  // the database shown keeps its driver when the new descriptions still have it
  if (current_)
    cbDriver_->setCurrentIndex(
        cbDriver_->findText(ToQString(current_->DriverName), Qt::MatchFixedString));
}

void TfmDBParams::ShowPasswords(bool shown) {
  const QLineEdit::EchoMode mode = shown ? QLineEdit::Normal : QLineEdit::Password;
  edPassword_->setEchoMode(mode);
  edConfirm_->setEchoMode(mode);
}

bool EditDatabaseParams(TMxDataModel& model, QWidget* parent) {
  TfmDBParams window(parent);
  model.CreateMissingDatabases();
  window.SetDatabases(*model.Databases);
  if (window.exec() != QDialog::Accepted) return false;
  // The model takes the window's copy only on acceptance; a cancel leaves its list as
  // CreateMissingDatabases left it.
  model.Databases->Assign(&window.Databases());
  return true;
}

}  // namespace sorbelin
