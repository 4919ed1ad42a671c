// The prompt for one value (a new name, a constant): the caller's caption and prompt, an
// edit of limited length whose text must read as the type letter says ("D" a date, "N" a
// number) before OK closes the window.
#pragma once

#include <QDialog>
#include <string>

class QLineEdit;
class QPushButton;

namespace sorbelin {

class TStrings;

class TfmPromptString : public QDialog {
  Q_OBJECT

 public:
  TfmPromptString(const std::string& caption, const std::string& prompt, char typeLetter,
                  int maxLength, const std::string& value, QWidget* parent = nullptr);

  std::string Value() const;
  // A text that does not read as the type ("La valeur %s doit être %s") is shown as an
  // error and the window stays open.
  void accept() override;

 protected:
  // Only OK and Cancel close the window.
  void closeEvent(QCloseEvent* event) override;

 private:
  char typeLetter_;
  QLineEdit* edValue_ = nullptr;
  QPushButton* btOk_ = nullptr;
};

// The simple form: a text of at most 255 characters. True on OK, with `value` changed.
bool PromptString(const std::string& caption, const std::string& prompt, std::string& value,
                  QWidget* parent = nullptr);
// The full form: on OK `value` receives the text, which is also added to `list` when one
// is given.
bool PromptString(const std::string& caption, const std::string& prompt, char typeLetter,
                  TStrings* list, int maxLength, std::string& value, QWidget* parent = nullptr);

}  // namespace sorbelin
