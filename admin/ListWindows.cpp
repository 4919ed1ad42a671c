/*
 * Builds the small tool buttons beside the administration list windows: object name taken as
 * Latin-1, text and hint as UTF-8.
 */
#include "admin/ListWindows.h"

#include <QToolButton>

#include "controls/WindowTexts.h"

namespace sorbelin {

QToolButton* ListButton(QWidget* parent, const char* name, const char* text, const char* hint) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setText(QString::fromUtf8(text));
  button->setToolTip(QString::fromUtf8(hint));
  return button;
}

}  // namespace sorbelin
