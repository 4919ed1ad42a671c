// The login prompt: user name and password for a data model or a data source. The last
// login confirmed is kept in memory for the program's life (never written anywhere), so
// that the next prompt starts with it.
#pragma once

#include <QDialog>
#include <string>

class QLineEdit;

namespace sorbelin {

class TfmPassword : public QDialog {
  Q_OBJECT

 public:
  TfmPassword(const std::string& caption, const std::string& userName, const std::string& password,
              QWidget* parent = nullptr);
  std::string UserName() const;
  std::string Password() const;

 private:
  QLineEdit* edUser_ = nullptr;
  QLineEdit* edPassword_ = nullptr;
};

// The services' login question. The edits start with the caller's user name and password
// when it gives a user name (a data source's refused login), else with the last login;
// the typed values are returned, and on OK they become the last login. True on OK.
bool AskLogin(const std::string& caption, std::string& userName, std::string& password);

// Forgets the last login (a user closing the session).
void ForgetLastLogin();

}  // namespace sorbelin
