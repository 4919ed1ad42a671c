#include "controls/WindowCommands.h"

#include <QApplication>
#include <QMetaObject>
#include <string_view>

#include "controls/WindowTexts.h"
#include "framework/MxExceptions.h"

namespace sorbelin {

QMessageBox::StandardButton AskQuestion(QWidget* parent, QMessageBox::Icon icon, const char* name,
                                        const std::string& text,
                                        QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, QApplication::applicationDisplayName(), ToQString(text), buttons, parent);
  box.setObjectName(QString::fromLatin1(name));
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

bool SilentAbort(const std::exception& error) {
  return dynamic_cast<const EMxAbort*>(&error) && ExceptionMessage(error).empty();
}

void CommitOpenEditor(QAbstractItemView& view) {
  // the open editor of the current cell, if any, is the view's index widget there
  const QModelIndex index = view.currentIndex();
  if (QWidget* editor = view.indexWidget(index)) {
    QAbstractItemDelegate* delegate = view.itemDelegateForIndex(index);
    emit delegate->commitData(editor);
    emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
}

std::string SenderClassName(const QObject* sender) {
  if (!sender) return {};
  // the class as the user knows it: our own controls without the code's namespace
  std::string_view name = sender->metaObject()->className();
  size_t scope = name.rfind("::");
  if (scope != std::string_view::npos) name.remove_prefix(scope + 2);
  return std::string(name);
}

}  // namespace sorbelin
