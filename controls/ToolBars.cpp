#include "controls/ToolBars.h"

#include <QToolButton>

namespace sorbelin {

void SetToolBarIcons(QToolBar& bar, bool large, QAction* menuItem) {
  int side = bar.style()->pixelMetric(QStyle::PM_ToolBarIconSize);
  bar.setIconSize(QSize(side, side) * (large ? 3 : 2) / 2);
  Qt::ToolButtonStyle style = large ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly;
  bar.setToolButtonStyle(style);
  // buttons put on the bar as widgets (a button with a menu) are not styled by it
  for (QToolButton* button : bar.findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
    button->setToolButtonStyle(style);
  if (menuItem) {
    QSignalBlocker quiet(menuItem);
    menuItem->setChecked(!large);
  }
}

}  // namespace sorbelin
