#include "controls/DialogButtons.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

#include "controls/WindowTexts.h"

namespace sorbelin {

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
