#include "admin/ListWindows.h"

#include <QApplication>
#include <QToolButton>

#include "controls/WindowTexts.h"

namespace sorbelin {

QMessageBox::StandardButton AskNamed(QWidget* parent, QMessageBox::Icon icon, const char* name,
                                     const std::string& text,
                                     QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, QApplication::applicationDisplayName(), ToQString(text), buttons, parent);
  box.setObjectName(QString::fromLatin1(name));
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

QToolButton* ListButton(QWidget* parent, const char* name, const char* text, const char* hint) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setText(QString::fromUtf8(text));
  button->setToolTip(QString::fromUtf8(hint));
  return button;
}

}  // namespace sorbelin
