// The users and groups of a data model as the administration program edits them: the
// list window of both (TfmUserList), the window of one user (TfmUser) and of one group
// (TfmUserGroup). Each works on copies and writes them back only on OK, so that Cancel
// leaves the model as it was. The data model window reaches them through
// EditUsersAndGroups.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace sorbelin {

class TMxDataModel;
class TMxUser;
class TMxUserGroup;
class TMxUserGroupList;
class TMxUserList;

// The users and groups window over two lists it changes at once (the copies
// EditUsersAndGroups makes).
class TfmUserList : public QDialog {
  Q_OBJECT

 public:
  TfmUserList(TMxUserList& users, TMxUserGroupList& groups, QWidget* parent = nullptr);

 protected:
  // The Delete key in a list does what that list's "-" does while it is enabled.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowUsers();
  void ShowGroups();
  void UpdateButtons();
  void AddUser();
  void DeleteUser();
  void EditSelectedUser();
  void AddGroup();
  void DeleteGroup();
  void EditSelectedGroup();

  TMxUserList& users_;
  TMxUserGroupList& groups_;
  QListWidget* lbUsers_;
  QListWidget* lbGroups_;
  QToolButton* sbDeleteUser_;
  QToolButton* sbDeleteGroup_;
};

// The window of one user, over a copy it fills on OK. The first user of the list keeps
// its name and level; a user created as the first of an empty list may be named and is
// an administrator.
class TfmUser : public QDialog {
  Q_OBJECT

 public:
  // `copy` is the window's own copy of `original`, an entry of `users`.
  TfmUser(TMxUser& copy, const TMxUser& original, const TMxUserList& users, bool created,
          QWidget* parent = nullptr);
  // Validates (name, uniqueness, the two passwords) and keeps the window open on a
  // failure; otherwise writes the controls into the copy and closes.
  void accept() override;

 private:
  bool Validate();
  void WriteCopy();

  TMxUser& copy_;
  const TMxUser& original_;
  const TMxUserList& users_;
  QLineEdit* edName_;
  QLineEdit* edPassword_;
  QLineEdit* edConfirm_;
  QComboBox* cbLevel_;
  QCheckBox* cbCreateQueries_;
  QCheckBox* cbModifyDomain_;
  QCheckBox* cbCreateViews_;
  QLineEdit* edViewPrefix_;
};

// The window of one group, over a copy it fills on OK.
class TfmUserGroup : public QDialog {
  Q_OBJECT

 public:
  // `copy` is the window's own copy of `original`, an entry of `groups`; `users` offers
  // the members.
  TfmUserGroup(TMxUserGroup& copy, const TMxUserGroup& original, const TMxUserList& users,
               const TMxUserGroupList& groups, QWidget* parent = nullptr);
  void accept() override;

 private:
  void AddUsers();
  void RemoveUsers();
  void UpdateButtons();

  TMxUserGroup& copy_;
  const TMxUserGroup& original_;
  const TMxUserList& users_;
  const TMxUserGroupList& groups_;
  QLineEdit* edName_;
  QPlainTextEdit* mmInformations_;
  QListWidget* lbUsers_;
  QPushButton* btRemove_;
};

// The users and groups window over copies of the model's lists; on OK both lists are
// replaced by the copies. True when confirmed.
bool EditUsersAndGroups(TMxDataModel& model, QWidget* parent = nullptr);
// One user of `users`; true when confirmed (the user is then assigned from the copy).
// `created` tells a user just added by the list window.
bool EditUser(TMxUser& user, const TMxUserList& users, QWidget* parent = nullptr,
              bool created = false);
// One group of `groups`, its members taken from `users`; true when confirmed.
bool EditUserGroup(TMxUserGroup& group, const TMxUserList& users, const TMxUserGroupList& groups,
                   QWidget* parent = nullptr);

// A group's description from the lines of its memo: joined without separator, up to the
// first line that would make it reach 256 characters.
QString JoinGroupInformations(const QStringList& lines);

}  // namespace sorbelin
