// What the administration windows that edit lists of names share (sets, users, groups):
// the questions asked before something is removed, named so that tests can answer them,
// and the small "+" and "-" buttons beside the lists.
#pragma once

#include <QMessageBox>
#include <string>

class QToolButton;
class QWidget;

namespace sorbelin {

// Shows `text` with `buttons` and answers the button clicked (the escape button when the
// box was closed otherwise).
QMessageBox::StandardButton AskNamed(QWidget* parent, QMessageBox::Icon icon, const char* name,
                                     const std::string& text, QMessageBox::StandardButtons buttons);

// A small button showing `text` ("+", "-") with the hint `hint` (a window text, translated
// with the window), named `name`.
QToolButton* ListButton(QWidget* parent, const char* name, const char* text, const char* hint);

}  // namespace sorbelin
