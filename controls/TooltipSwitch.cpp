/*
 * Keeps one process-wide tooltip flag in an object owned by the application. It filters every
 * event of the application and swallows tooltip events while the flag is off.
 */
#include "controls/TooltipSwitch.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>

namespace sorbelin {

TTooltipSwitch& TTooltipSwitch::Instance() {
  static auto* instance = new TTooltipSwitch(QCoreApplication::instance());
  return *instance;
}

TTooltipSwitch::TTooltipSwitch(QObject* parent) : QObject(parent) {
  QCoreApplication::instance()->installEventFilter(this);
}

bool TTooltipSwitch::eventFilter(QObject* watched, QEvent* event) {
  // Answering true drops the event, so no tooltip opens.
  if (!shown_ && event->type() == QEvent::ToolTip) return true;
  return QObject::eventFilter(watched, event);
}

void TTooltipSwitch::Attach(QAction& action) {
  action.setCheckable(true);
  action.setChecked(Instance().Shown());
  QObject::connect(&action, &QAction::triggered, &action,
                   [](bool checked) { Instance().SetShown(checked); });
  // every window's check mark follows the one switch of the program
  for (QObject* parent = action.parent(); parent; parent = parent->parent())
    if (auto* menu = qobject_cast<QMenu*>(parent)) {
      // Resynced on each opening, since another window's item may have changed the switch.
      QObject::connect(menu, &QMenu::aboutToShow, &action,
                       [&action] { action.setChecked(Instance().Shown()); });
      break;
    }
}

}  // namespace sorbelin
