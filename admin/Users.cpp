/*
 * Edits a model's users and groups on copies. EditUsersAndGroups copies both lists and opens the
 * list window, whose add, delete and double-click commands open one user or one group through
 * EditUser and EditUserGroup. Those in turn copy the single entry, let TfmUser or TfmUserGroup
 * check and fill that copy on OK, and only then assign it back to the entry in the copied list. On
 * OK of the list window both copied lists replace the model's, and the current user is found again
 * at its new position, or cleared when it was deleted.
 */
#include "admin/Users.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "admin/ListWindows.h"
#include "controls/DialogButtons.h"
#include "controls/WindowCommands.h"
#include "controls/WindowTexts.h"
#include "datamodel/MxDataModel.h"
#include "designer/ItemBridge.h"
#include "designer/dialogs/SelectItem.h"
#include "framework/F_Errors.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

namespace {

// The longest description a group keeps (the file format's short text).
constexpr qsizetype kGroupInformationsLimit = 256;

// Shows the names of `list` in `lines`, keeping the selected line where it can.
void ShowNames(QListWidget& lines, const TMxList& list) {
  // The row from before the clear is clamped into the new range: row 5 in a list now of 3 names
  // becomes 2, and -1 (nothing selected) becomes 0.
  int row = lines.currentRow();
  lines.clear();
  for (TMxItem* entry : list) lines.addItem(ToQString(entry->GetName()));
  if (lines.count() > 0) lines.setCurrentRow(std::clamp(row, 0, lines.count() - 1));
}

QLabel* Caption(QWidget* parent, const char* name, const char* text, QWidget* buddy = nullptr) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  if (buddy) label->setBuddy(buddy);
  return label;
}

}  // namespace

// Lines are appended with no separator, so the memo's line breaks do not reach the result. The
// first line that would bring the total to 256 characters or more ends the gathering, dropping it
// and every later line: lines of 200 and 60 characters keep only the first, since 260 reaches the
// limit. No lines give an empty text.
QString JoinGroupInformations(const QStringList& lines) {
  QString joined;
  for (const QString& line : lines) {
    if (joined.size() + line.size() >= kGroupInformationsLimit) break;
    joined += line;
  }
  return joined;
}

// ---------------------------------------------------------------- users and groups

TfmUserList::TfmUserList(TMxUserList& users, TMxUserGroupList& groups, QWidget* parent)
    : QDialog(parent),
      users_(users),
      groups_(groups),
      lbUsers_(new QListWidget(this)),
      lbGroups_(new QListWidget(this)),
      sbDeleteUser_(ListButton(this, "sbDeleteUser", "-", "|Supprimer l'utilisateur")),
      sbDeleteGroup_(ListButton(this, "sbDeleteGroup", "-", "|Supprimer un groupe")) {
  setObjectName(QStringLiteral("fmUserList"));
  setWindowTitle(QStringLiteral("|Utilisateurs, groupes et droits d'accès"));
  lbUsers_->setObjectName(QStringLiteral("lbUsers"));
  lbGroups_->setObjectName(QStringLiteral("lbGroups"));
  QToolButton* sbAddUser = ListButton(this, "sbAddUser", "+", "|Ajouter un utilisateur");
  QToolButton* sbAddGroup = ListButton(this, "sbAddGroup", "+", "|Ajouter un groupe");

  connect(sbAddUser, &QToolButton::clicked, this, HandledCommand(sbAddUser, [this] { AddUser(); }));
  connect(sbDeleteUser_, &QToolButton::clicked, this,
          HandledCommand(sbDeleteUser_, [this] { DeleteUser(); }));
  connect(sbAddGroup, &QToolButton::clicked, this,
          HandledCommand(sbAddGroup, [this] { AddGroup(); }));
  connect(sbDeleteGroup_, &QToolButton::clicked, this,
          HandledCommand(sbDeleteGroup_, [this] { DeleteGroup(); }));
  connect(lbUsers_, &QListWidget::itemDoubleClicked, this,
          HandledCommand(lbUsers_, [this] { EditSelectedUser(); }));
  connect(lbGroups_, &QListWidget::itemDoubleClicked, this,
          HandledCommand(lbGroups_, [this] { EditSelectedGroup(); }));
  connect(lbUsers_, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
  connect(lbGroups_, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
  // The lists are filtered so that eventFilter can turn the Delete key on them into a click of
  // their delete button.
  lbUsers_->installEventFilter(this);
  lbGroups_->installEventFilter(this);

  auto column = [this](const char* name, const char* text, QListWidget* list, QToolButton* add,
                       QToolButton* remove) {
    auto* layout = new QVBoxLayout;
    auto* head = new QHBoxLayout;
    head->addWidget(Caption(this, name, text, list), 1);
    head->addWidget(add);
    head->addWidget(remove);
    layout->addLayout(head);
    layout->addWidget(list, 1);
    return layout;
  };
  TOkCancelButtons footer = AddOkCancelButtons(*this);
  auto* layout = new QGridLayout(this);
  layout->addLayout(
      column("laUsers", "|Liste des utilisateurs", lbUsers_, sbAddUser, sbDeleteUser_), 0, 0);
  layout->addLayout(column("laGroups", "|Liste des groupes", lbGroups_, sbAddGroup, sbDeleteGroup_),
                    0, 1);
  layout->addWidget(footer.Box, 1, 0, 1, 2);
  resize(fontMetrics().averageCharWidth() * 70, fontMetrics().height() * 22);
  TranslateWidgetTexts(*this);

  ShowUsers();
  ShowGroups();
}

bool TfmUserList::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Delete)) {
    // Only key presses on the two lists are mapped; any other watched object goes to the base
    // filter.
    QToolButton* remove = watched == lbUsers_    ? sbDeleteUser_
                          : watched == lbGroups_ ? sbDeleteGroup_
                                                 : nullptr;
    if (remove) {
      // The key is consumed even when the button is disabled, so the enabled state set by
      // UpdateButtons alone decides whether Delete removes anything; the first user's row cannot
      // be deleted by key either.
      if (remove->isEnabled()) remove->click();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfmUserList::ShowUsers() {
  ShowNames(*lbUsers_, users_);
  UpdateButtons();
}

void TfmUserList::ShowGroups() {
  ShowNames(*lbGroups_, groups_);
  UpdateButtons();
}

void TfmUserList::UpdateButtons() {
  // the first user is the one the model keeps whatever happens to the others
  sbDeleteUser_->setEnabled(lbUsers_->currentRow() > 0);
  // Any selected group may be deleted; -1 means none is selected.
  sbDeleteGroup_->setEnabled(lbGroups_->currentRow() >= 0);
}

void TfmUserList::AddUser() {
  // The new user joins users_ before the window opens, so TfmUser finds it in the list; it is
  // freed again when not confirmed.
  TMxUser* user = users_.Add();
  user->SetId(0);  // new users are found by name
  bool confirmed = false;
  try {
    // true marks the user as just created, which keeps the name editable when it is the first
    // entry of the list.
    confirmed = EditUser(*user, users_, this, true);
  } catch (...) {
    // An exception from the window frees the half-made user before it goes on, so the list does
    // not keep it.
    user->Free();
    throw;
  }
  if (!confirmed) user->Free();
  ShowUsers();
  // The new user's position, found after ShowUsers has listed it, becomes the selected row.
  if (confirmed) lbUsers_->setCurrentRow(users_.IndexOf(user));
}

void TfmUserList::DeleteUser() {
  int row = lbUsers_->currentRow();
  // Row 0 is never deleted, as its disabled button shows, and a row beyond the list is ignored.
  if (row <= 0 || row >= users_.Count()) return;
  TMxUser* user = users_.Items(row);
  // Only an answer of No keeps the user; any other answer deletes it.
  if (AskQuestion(this, QMessageBox::Question, "mbDeleteUser",
                  TranslateFormat("Voulez-vous supprimer l'utilisateur '%s' ?", user->GetName()),
                  QMessageBox::Yes | QMessageBox::No) == QMessageBox::No)
    return;
  user->Free();
  // ShowUsers relists the names and clamps the selection into the shorter list.
  ShowUsers();
}

void TfmUserList::EditSelectedUser() {
  int row = lbUsers_->currentRow();
  if (row < 0 || row >= users_.Count()) return;
  // The list is refreshed whatever EditUser returns, since a confirmed edit may have renamed the
  // user.
  EditUser(*users_.Items(row), users_, this);
  ShowUsers();
}

void TfmUserList::AddGroup() {
  // As in AddUser, the group joins groups_ before editing and is freed again when not confirmed;
  // TfmUserGroup skips it in its name check because it is also the original.
  TMxUserGroup* group = groups_.Add();
  group->SetId(0);  // new groups are found by name
  bool confirmed = false;
  try {
    confirmed = EditUserGroup(*group, users_, groups_, this);
  } catch (...) {
    group->Free();
    throw;
  }
  if (!confirmed) group->Free();
  ShowGroups();
  if (confirmed) lbGroups_->setCurrentRow(groups_.IndexOf(group));
}

void TfmUserList::DeleteGroup() {
  int row = lbGroups_->currentRow();
  // Unlike users, any group, the first included, may be deleted.
  if (row < 0 || row >= groups_.Count()) return;
  TMxUserGroup* group = groups_.Items(row);
  if (AskQuestion(this, QMessageBox::Question, "mbDeleteGroup",
                  TranslateFormat("Voulez-vous supprimer le groupe d'utilisateurs '%s' ?",
                                  group->GetName()),
                  QMessageBox::Yes | QMessageBox::No) == QMessageBox::No)
    return;
  group->Free();
  ShowGroups();
}

void TfmUserList::EditSelectedGroup() {
  int row = lbGroups_->currentRow();
  if (row < 0 || row >= groups_.Count()) return;
  // Refreshed after editing, confirmed or not, for a possible rename.
  EditUserGroup(*groups_.Items(row), users_, groups_, this);
  ShowGroups();
}

// ---------------------------------------------------------------- one user

TfmUser::TfmUser(TMxUser& copy, const TMxUser& original, const TMxUserList& users, bool created,
                 QWidget* parent)
    : QDialog(parent),
      copy_(copy),
      original_(original),
      users_(users),
      edName_(new QLineEdit(this)),
      edPassword_(new QLineEdit(this)),
      edConfirm_(new QLineEdit(this)),
      cbLevel_(new QComboBox(this)),
      cbCreateQueries_(new QCheckBox(QStringLiteral("|Créer des requêtes"), this)),
      cbModifyDomain_(new QCheckBox(QStringLiteral("|Modifier ensembles"), this)),
      cbCreateViews_(new QCheckBox(QStringLiteral("|Créer des vues"), this)),
      edViewPrefix_(new QLineEdit(this)) {
  setObjectName(QStringLiteral("fmUser"));
  setWindowTitle(QStringLiteral("|Utilisateur"));
  edName_->setObjectName(QStringLiteral("edName"));
  edPassword_->setObjectName(QStringLiteral("edPassword"));
  edConfirm_->setObjectName(QStringLiteral("edConfirm"));
  cbLevel_->setObjectName(QStringLiteral("cbLevel"));
  cbCreateQueries_->setObjectName(QStringLiteral("cbCreateQueries"));
  cbModifyDomain_->setObjectName(QStringLiteral("cbModifyDomain"));
  cbCreateViews_->setObjectName(QStringLiteral("cbCreateViews"));
  edViewPrefix_->setObjectName(QStringLiteral("edViewPrefix"));

  edName_->setText(ToQString(copy.GetName()));
  // The stored password is a hash (or a clear password of an older file): neither is
  // shown. The fields open empty; typed twice, a new password replaces the stored one.
  for (QLineEdit* edit : {edPassword_, edConfirm_}) {
    edit->setEchoMode(QLineEdit::Password);
    // The hint appears only when a password is stored; an empty stored password leaves the fields
    // blank without it.
    if (!copy.Password().empty()) edit->setPlaceholderText(QStringLiteral("|(inchangé)"));
  }
  cbLevel_->addItems({QStringLiteral("|Administrateur"), QStringLiteral("|Utilisateur")});
  // The level is used as the combo box index: 0 is the administrator line, 1 the user line.
  cbLevel_->setCurrentIndex(copy.Level());
  cbCreateQueries_->setChecked(copy.Rights.Contains(urCreateQueries));
  cbModifyDomain_->setChecked(copy.Rights.Contains(urModifyDomain));
  cbCreateViews_->setChecked(copy.Rights.Contains(urCreateViews));
  edViewPrefix_->setText(ToQString(copy.ViewPrefix));
  edViewPrefix_->setEnabled(cbCreateViews_->isChecked());
  // The prefix edit follows the create-views box, enabled only while it is checked.
  connect(cbCreateViews_, &QCheckBox::toggled, edViewPrefix_, &QLineEdit::setEnabled);

  // The first user is the administrator the model keeps. One just created in an empty
  // list may be named (or the list could never get a user) but is an administrator.
  if (users.IndexOf(&original) == 0) {
    if (created) {
      // A first user just created is forced to the administrator level.
      cbLevel_->setCurrentIndex(0);
    } else {
      edName_->setEnabled(false);
    }
    cbLevel_->setEnabled(false);
  }

  auto* gbUser = new QGroupBox(QStringLiteral("|Informations utilisateur"), this);
  gbUser->setObjectName(QStringLiteral("gbUser"));
  auto* form = new QFormLayout(gbUser);
  form->addRow(Caption(gbUser, "laName", "|&Nom :", edName_), edName_);
  form->addRow(Caption(gbUser, "laPassword", "|&Mot de passe", edPassword_), edPassword_);
  form->addRow(Caption(gbUser, "laConfirm", "|&Confirmation", edConfirm_), edConfirm_);
  form->addRow(Caption(gbUser, "laLevel", "|Ni&veau", cbLevel_), cbLevel_);
  form->addRow(cbCreateQueries_);
  // kept for what files hold, not offered: no part of the programs consults them but
  // the view prefix, which needs the right to create views
  QLabel* laViewPrefix = Caption(gbUser, "laViewPrefix", "|Préfixe nom vues :", edViewPrefix_);
  form->addRow(cbModifyDomain_);
  form->addRow(cbCreateViews_);
  form->addRow(laViewPrefix, edViewPrefix_);
  for (QWidget* hidden : std::initializer_list<QWidget*>{cbModifyDomain_, cbCreateViews_,
                                                         laViewPrefix, edViewPrefix_})
    hidden->setVisible(false);

  TOkCancelButtons footer = AddOkCancelButtons(*this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(gbUser);
  layout->addWidget(footer.Box);
  TranslateWidgetTexts(*this);
  setMinimumWidth(fontMetrics().averageCharWidth() * 45);
}

bool TfmUser::Validate() {
  const std::string name = ToStdString(edName_->text());
  if (Trim(name).empty()) {  // a name of spaces only is no name either
    edName_->setFocus();
    // An empty name goes through HandleException with the window's class name, while the other two
    // refusals show a plain warning; focus is set first.
    HandleException(SenderClassName(this), EMxException(Translate("Le nom ne peut être vide.")));
    return false;
  }
  // The login finds users without regard to case: two names differing only in case
  // would leave the second one unable to log in.
  for (TMxUser* other : users_)
    if (other != &original_ && SameText(other->GetName(), name)) {
      // The loop skips original_, the entry being edited, so keeping one's own name is no clash.
      Messages().ShowWarning(Translate("Ce nom appartient déjà à un autre utilisateur."));
      edName_->setFocus();
      return false;
    }
  // Both fields empty compare equal, which then keeps the stored password in WriteCopy.
  if (edPassword_->text() != edConfirm_->text()) {
    Messages().ShowWarning(Translate("Les mots de passe ne correspondent pas."));
    edPassword_->setFocus();
    return false;
  }
  return true;
}

void TfmUser::WriteCopy() {
  copy_.SetName(ToStdString(edName_->text()));
  // both fields empty keep the stored password
  if (!edPassword_->text().isEmpty()) copy_.SetPassword(ToStdString(edPassword_->text()));
  // The combo index is stored as the level, the same 0/1 mapping the constructor reads.
  copy_.SetLevel(cbLevel_->currentIndex());
  copy_.ViewPrefix = ToStdString(edViewPrefix_->text());
  // The rights are built afresh from the boxes, so a right whose box is unchecked is dropped; the
  // hidden boxes keep the state read at opening, so their rights pass through unchanged.
  TUserRights rights;
  if (cbModifyDomain_->isChecked()) rights.Include(urModifyDomain);
  if (cbCreateQueries_->isChecked()) rights.Include(urCreateQueries);
  if (cbCreateViews_->isChecked()) rights.Include(urCreateViews);
  copy_.Rights = rights;
}

void TfmUser::accept() {
  try {
    // Validate runs before WriteCopy, so a refused entry leaves the copy untouched; an exception
    // from either is reported and keeps the window open.
    if (!Validate()) return;
    WriteCopy();
  } catch (const std::exception& error) {
    HandleException(SenderClassName(this), error);
    return;
  }
  // Accepting only now lets EditUser assign the filled copy back.
  QDialog::accept();
}

// ---------------------------------------------------------------- one group

TfmUserGroup::TfmUserGroup(TMxUserGroup& copy, const TMxUserGroup& original,
                           const TMxUserList& users, const TMxUserGroupList& groups,
                           QWidget* parent)
    : QDialog(parent),
      copy_(copy),
      original_(original),
      users_(users),
      groups_(groups),
      edName_(new QLineEdit(this)),
      mmInformations_(new QPlainTextEdit(this)),
      lbUsers_(new QListWidget(this)),
      btRemove_(new QPushButton(QStringLiteral("|&Retirer"), this)) {
  setObjectName(QStringLiteral("fmUserGroup"));
  setWindowTitle(QStringLiteral("|Groupe d'utilisateurs"));
  edName_->setObjectName(QStringLiteral("edName"));
  mmInformations_->setObjectName(QStringLiteral("mmInformations"));
  lbUsers_->setObjectName(QStringLiteral("lbUsers"));
  // Several members may be selected and removed at once.
  lbUsers_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  btRemove_->setObjectName(QStringLiteral("btRemove"));
  auto* btAdd = new QPushButton(QStringLiteral("|Ajo&uter"), this);
  btAdd->setObjectName(QStringLiteral("btAdd"));

  edName_->setText(ToQString(copy.GetName()));
  mmInformations_->setPlainText(ToQString(copy.Informations));
  // Members are shown by name only; accept rebuilds the member list from these names.
  for (TMxItem* member : *copy.Users) lbUsers_->addItem(ToQString(member->GetName()));
  connect(btAdd, &QPushButton::clicked, this, HandledCommand(btAdd, [this] { AddUsers(); }));
  connect(btRemove_, &QPushButton::clicked, this,
          HandledCommand(btRemove_, [this] { RemoveUsers(); }));
  connect(lbUsers_, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });

  auto* gbDescription = new QGroupBox(QStringLiteral("|Description"), this);
  gbDescription->setObjectName(QStringLiteral("gbDescription"));
  auto* form = new QFormLayout(gbDescription);
  form->addRow(Caption(gbDescription, "laName", "|Nom :", edName_), edName_);
  form->addRow(Caption(gbDescription, "laInformations", "|Informations :", mmInformations_),
               mmInformations_);
  // The description memo is kept to four lines of the window's font.
  mmInformations_->setMaximumHeight(fontMetrics().height() * 4);

  auto* gbUsers = new QGroupBox(QStringLiteral("|&Utilisateurs"), this);
  gbUsers->setObjectName(QStringLiteral("gbUsers"));
  auto* members = new QHBoxLayout(gbUsers);
  members->addWidget(lbUsers_, 1);
  auto* memberButtons = new QVBoxLayout;
  memberButtons->addWidget(btAdd);
  memberButtons->addWidget(btRemove_);
  memberButtons->addStretch(1);
  members->addLayout(memberButtons);

  TOkCancelButtons footer = AddOkCancelButtons(*this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(gbDescription);
  layout->addWidget(gbUsers, 1);
  layout->addWidget(footer.Box);
  resize(fontMetrics().averageCharWidth() * 55, fontMetrics().height() * 24);
  TranslateWidgetTexts(*this);
  UpdateButtons();
}

// Remove is enabled only while at least one member is selected.
void TfmUserGroup::UpdateButtons() { btRemove_->setEnabled(!lbUsers_->selectedItems().isEmpty()); }

void TfmUserGroup::AddUsers() {
  // Each chosen user is added unless its name is already shown, compared without regard to case;
  // the list is then sorted, so added names do not keep the order chosen.
  std::vector<TMxItem*> chosen = SelectItems(Translate("Utilisateurs"), users_, this);
  for (TMxItem* user : chosen) {
    const QString name = ToQString(user->GetName());
    bool shown = false;
    for (int row = 0; row < lbUsers_->count() && !shown; ++row)
      shown = lbUsers_->item(row)->text().compare(name, Qt::CaseInsensitive) == 0;
    if (!shown) lbUsers_->addItem(name);
  }
  lbUsers_->sortItems();
  UpdateButtons();
}

void TfmUserGroup::RemoveUsers() {
  // Nothing is asked when no member is selected.
  if (lbUsers_->selectedItems().isEmpty()) return;
  if (AskQuestion(this, QMessageBox::Question, "mbRemoveMembers",
                  Translate("Voulez-vous retirer les utilisateurs de ce groupe ?"),
                  QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  // Deleting a QListWidgetItem takes it out of its list, so this drops the selected members from
  // lbUsers_.
  qDeleteAll(lbUsers_->selectedItems());
  UpdateButtons();
}

void TfmUserGroup::accept() {
  const std::string name = ToStdString(edName_->text());
  if (Trim(name).empty()) {  // a name of spaces only is no name either
    Messages().ShowWarning(Translate("Le nom ne peut être vide."));
    edName_->setFocus();
    return;
  }
  // Group names are compared exactly, case included, unlike user names in TfmUser::Validate; the
  // group being edited is skipped through original_.
  for (TMxUserGroup* other : groups_)
    if (other != &original_ && other->GetName() == name) {
      Messages().ShowWarning(Translate("Ce nom appartient déjà à un autre groupe d'utilisateurs."));
      edName_->setFocus();
      return;
    }
  copy_.SetName(name);
  // The memo is split at line feeds and gathered by JoinGroupInformations, which keeps at most 255
  // characters.
  copy_.Informations =
      ToStdString(JoinGroupInformations(mmInformations_->toPlainText().split(QLatin1Char('\n'))));
  // The member list is replaced as a whole by the shown names, in their shown order.
  copy_.Users->Clear();
  for (int row = 0; row < lbUsers_->count(); ++row)
    copy_.Users->Add()->SetName(ToStdString(lbUsers_->item(row)->text()));
  QDialog::accept();
}

// ---------------------------------------------------------------- entry points

bool EditUser(TMxUser& user, const TMxUserList& users, QWidget* parent, bool created) {
  // The copy has no owner (nullptr) and is a separate object from `user`; TfmUser gets both, the
  // copy to fill and the original to recognise in users.
  TMxUser copy(nullptr);
  copy.Assign(&user);
  TfmUser window(copy, user, users, created, parent);
  if (window.exec() != QDialog::Accepted) return false;
  // Assigned only on OK; on Cancel `user` is left as it was.
  user.Assign(&copy);
  return true;
}

bool EditUserGroup(TMxUserGroup& group, const TMxUserList& users, const TMxUserGroupList& groups,
                   QWidget* parent) {
  TMxUserGroup copy(nullptr);
  copy.Assign(&group);
  TfmUserGroup window(copy, group, users, groups, parent);
  if (window.exec() != QDialog::Accepted) return false;
  group.Assign(&copy);
  return true;
}

bool EditUsersAndGroups(TMxDataModel& model, QWidget* parent) {
  // Both lists are copied without owners; the window edits only these copies.
  TMxUserList users(nullptr);
  users.Assign(model.Users.get());
  TMxUserGroupList groups(nullptr);
  groups.Assign(model.Groups.get());
  // The model's current user is replaced with the list: its copy is followed through the
  // window (forgotten when deleted) to find the entry that takes its place.
  TMxUser* current = nullptr;
  // The current user is found in the model's list by position and its copy taken at the same
  // position in the copied list; a current user missing from the list leaves current at nullptr.
  if (TMxUser* user = model.CurrentUser(); user && model.Users->IndexOf(user) >= 0)
    current = users.Items(model.Users->IndexOf(user));
  TItemBridge usersWatch;
  // Every entry removed from the copied list is checked; when it is the tracked copy, the pointer
  // is dropped so that it never names a freed user.
  QObject::connect(&usersWatch, &TItemBridge::Removed, &usersWatch, [&current](TMxItem* removed) {
    if (removed == current) current = nullptr;
  });
  usersWatch.Watch(&users);
  TfmUserList window(users, groups, parent);
  const bool confirmed = window.exec() == QDialog::Accepted;
  // taken before the watch goes: letting go of the list reports every entry as removed
  const int currentIndex = current ? users.IndexOf(current) : -1;
  usersWatch.Release();
  // On Cancel the model's lists are left untouched.
  if (!confirmed) return false;
  model.Users->Assign(&users);
  model.Groups->Assign(&groups);
  // The current user becomes the entry at the tracked copy's final position in the newly assigned
  // list, or none when that copy was deleted: a current user at row 3 whose row 1 was deleted ends
  // at row 2 and is taken from row 2 of the model's list.
  model.SetCurrentUser(currentIndex >= 0 ? model.Users->Items(currentIndex) : nullptr);
  return true;
}

}  // namespace sorbelin
