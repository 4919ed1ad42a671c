/*
 * Builds the push buttons of dialogs: named buttons for a dialog's own commands that Enter never
 * presses, and the Ok/Cancel box whose accepted and rejected signals close the dialog through
 * accept and reject.
 */
#include "controls/DialogButtons.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

#include "controls/WindowTexts.h"

namespace sorbelin {

QPushButton* AddPushButton(QWidget* parent, const char* name, const char* text) {
  auto* button = new QPushButton(QString::fromUtf8(text), parent);
  button->setObjectName(QString::fromLatin1(name));
  // With auto-default off, focusing this button does not make it Enter's target, so Enter stays
  // with the dialog's default Ok button.
  button->setAutoDefault(false);
  return button;
}

TOkCancelButtons AddOkCancelButtons(QDialog& dialog) {
  auto* buttons = new QDialogButtonBox(&dialog);
  buttons->setObjectName("buttons");
  QPushButton* ok = buttons->addButton(WindowText("|Ok"), QDialogButtonBox::AcceptRole);
  ok->setObjectName("btOk");
  ok->setDefault(true);
  buttons->addButton(WindowText("|Annuler"), QDialogButtonBox::RejectRole)
      ->setObjectName("btCancel");
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  return {buttons, ok};
}

}  // namespace sorbelin
