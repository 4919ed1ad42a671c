// What the administration windows that edit lists of names share (sets, users, groups):
// the small "+" and "-" buttons beside the lists.
#pragma once

class QToolButton;
class QWidget;

namespace sorbelin {

// A small button showing `text` ("+", "-") with the hint `hint` (a window text, translated
// with the window), named `name`.
QToolButton* ListButton(QWidget* parent, const char* name, const char* text, const char* hint);

}  // namespace sorbelin
