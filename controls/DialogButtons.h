// The Ok and Cancel buttons every dialog of ours shows at its foot, with the names the
// tests and the translation look for.
#pragma once

class QDialog;
class QDialogButtonBox;
class QPushButton;
class QWidget;

namespace sorbelin {

struct TOkCancelButtons {
  QDialogButtonBox* Box;  // "buttons", owned by the dialog
  QPushButton* Ok;        // "btOk", the default button
};

// "buttons" with "btOk" (accepts the dialog) and "btCancel" (rejects it), texts translated.
TOkCancelButtons AddOkCancelButtons(QDialog& dialog);

// A push button of a dialog's own commands ("Ajouter", "Auto"...), named `name`, showing
// `text` (UTF-8; a window text translated with the window): Enter never presses it, Enter
// belongs to the dialog's default button.
QPushButton* AddPushButton(QWidget* parent, const char* name, const char* text);

}  // namespace sorbelin
