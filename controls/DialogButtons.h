// The Ok and Cancel buttons every dialog of ours shows at its foot, with the names the
// tests and the translation look for.
#pragma once

class QDialog;
class QDialogButtonBox;
class QPushButton;

namespace sorbelin {

struct TOkCancelButtons {
  QDialogButtonBox* Box;  // "buttons", owned by the dialog
  QPushButton* Ok;        // "btOk", the default button
};

// "buttons" with "btOk" (accepts the dialog) and "btCancel" (rejects it), texts translated.
TOkCancelButtons AddOkCancelButtons(QDialog& dialog);

}  // namespace sorbelin
