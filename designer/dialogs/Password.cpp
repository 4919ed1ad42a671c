/*
 * Shows a login prompt with a user edit and a masked password edit, and remembers the last
 * confirmed login. A function-local static holds that pair for the program's run. AskLogin seeds
 * the dialog from the caller's values or from that pair, and records the answers on OK.
 * ForgetLastLogin empties it.
 */
#include "designer/dialogs/Password.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/DialogButtons.h"
#include "controls/WindowTexts.h"

namespace sorbelin {
namespace {

struct TLogin {
  std::string UserName;
  std::string Password;
};

// In memory only: a password is never stored in a file.
TLogin& LastLogin() {
  // A function-local static is built on the first call and keeps its value between prompts.
  static TLogin login;
  return login;
}

}  // namespace

TfmPassword::TfmPassword(const std::string& caption, const std::string& userName,
                         const std::string& password, QWidget* parent)
    : QDialog(parent) {
  setObjectName("fmPassword");
  setWindowTitle(ToQString(caption));
  setProperty("helpContext", 16);

  edUser_ = new QLineEdit(ToQString(userName), this);
  edUser_->setObjectName("edUser");
  edUser_->setMinimumWidth(edUser_->fontMetrics().averageCharWidth() * 30);
  edPassword_ = new QLineEdit(ToQString(password), this);
  edPassword_->setObjectName("edPassword");
  edPassword_->setEchoMode(QLineEdit::Password);
  auto* laUser = new QLabel(WindowText("|&Utilisateur :"), this);
  laUser->setObjectName("laUser");
  laUser->setBuddy(edUser_);
  auto* laPassword = new QLabel(WindowText("|&Mot de passe :"), this);
  laPassword->setObjectName("laPassword");
  laPassword->setBuddy(edPassword_);

  QDialogButtonBox* buttons = AddOkCancelButtons(*this).Box;

  auto* form = new QFormLayout;
  form->addRow(laUser, edUser_);
  form->addRow(laPassword, edPassword_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  // the user name is usually the same as last time: the password is what to type
  (userName.empty() ? edUser_ : edPassword_)->setFocus();
}

std::string TfmPassword::UserName() const { return ToStdString(edUser_->text()); }
std::string TfmPassword::Password() const { return ToStdString(edPassword_->text()); }

bool AskLogin(const std::string& caption, std::string& userName, std::string& password) {
  // With an empty user name, the caller's password is ignored as well. A call with ("", "x")
  // starts from the remembered pair, not from "x".
  TLogin start = userName.empty() ? LastLogin() : TLogin{userName, password};
  TfmPassword dialog(caption, start.UserName, start.Password, QApplication::activeWindow());
  bool confirmed = dialog.exec() == QDialog::Accepted;
  // The typed values reach the caller even on Cancel. Only OK replaces the remembered login.
  userName = dialog.UserName();
  password = dialog.Password();
  if (confirmed) LastLogin() = {userName, password};
  return confirmed;
}

// Both strings are emptied, so the next AskLogin called with an empty user name opens with blank
// edits.
void ForgetLastLogin() { LastLogin() = {}; }

}  // namespace sorbelin
