// The tool bars of the working windows: buttons made from a glyph of the style and a
// hint "|Long hint|*Short" (the short part is the caption under a large icon), and the
// switch between large icons with captions and small icons without.
#pragma once

#include <QAction>
#include <QStyle>
#include <QToolBar>
#include <utility>

#include "controls/WindowCommands.h"

class QToolBar;

namespace sorbelin {

// Large icons: half as large again as the style's, with their caption under them; small:
// the style's, without caption. `menuItem` (the "small icons" check item) follows.
void SetToolBarIcons(QToolBar& bar, bool large, QAction* menuItem = nullptr);

// A button of the bar named `name` running `command`, whose errors reach the error
// handler as the button's.
template <typename Command>
QAction* AddToolButton(QToolBar& bar, const char* name, QStyle::StandardPixmap glyph,
                       const char* hint, Command command) {
  QAction* action = bar.addAction(bar.style()->standardIcon(glyph), QString());
  action->setObjectName(QString::fromLatin1(name));
  action->setToolTip(QString::fromUtf8(hint));
  QObject::connect(action, &QAction::triggered, &bar, HandledCommand(action, std::move(command)));
  return action;
}

}  // namespace sorbelin
