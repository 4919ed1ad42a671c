/*
 * Keeps a menu's generated recent-file actions in step with a list. Each Rebuild runs when the
 * menu is about to show, or after Bind on any change of the list. It drops the previous actions
 * and inserts fresh ones before the menu's own items, each passing its path to the open callback.
 */
#include "controls/RecentFileMenus.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include "controls/WindowCommands.h"
#include "framework/MxText.h"
#include "framework/Tricks.h"

namespace sorbelin {
namespace {

// "&1. Orders": the number's "&" marks the mnemonic; one in the file name must show.
QString EntryCaption(const TMRUMenuEntry& entry) {
  QString caption = QString::fromStdString(entry.Caption);
  qsizetype name = caption.indexOf(QStringLiteral(". "));
  if (name < 0) return caption;
  // Skip past ". ": for "&1. A&B" the name starts at 4, giving "&1. A&&B", so the file name's
  // ampersand shows instead of marking a mnemonic.
  name += 2;
  return caption.left(name) + caption.mid(name).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

TRecentFileMenu::TRecentFileMenu(QMenu& menu, TMRU& list,
                                 std::function<void(const std::string&)> open)
    : QObject(&menu), menu_(menu), list_(list), open_(std::move(open)) {
  connect(&menu_, &QMenu::aboutToShow, this, &TRecentFileMenu::Rebuild);
  Rebuild();
}

void TRecentFileMenu::Bind() {
  QPointer<TRecentFileMenu> self(this);
  list_.OnMRUChange = [self](TMRU&) {
    if (self) self->Rebuild();
  };
  Rebuild();
}

void TRecentFileMenu::Rebuild() {
  for (QAction* entry : entries_) {
    menu_.removeAction(entry);
    // Deleted later, not at once, because Rebuild can run inside an entry's own triggered handler
    // when opening the file changes the list.
    entry->deleteLater();
  }
  entries_.clear();
  QList<QAction*> fixed = menu_.actions();
  TMRUMenu shown = list_.MenuEntries(static_cast<int>(fixed.size()));
  // Inserting each entry before the same first fixed item keeps list order; with no fixed item,
  // nullptr appends.
  QAction* before = fixed.isEmpty() ? nullptr : fixed.first();
  std::string current = CurrentFile ? CurrentFile() : std::string();
  for (const TMRUMenuEntry& entry : shown.Entries) {
    auto* action = new QAction(EntryCaption(entry), &menu_);
    QString path = QString::fromStdString(entry.Hint);
    action->setObjectName(QStringLiteral("miRecent%1").arg(entry.Index + 1));
    action->setToolTip(path);
    action->setStatusTip(path);
    action->setData(path);
    if (!current.empty()) {
      action->setCheckable(true);
      action->setChecked(SameText(current, entry.Hint));
    }
    connect(action, &QAction::triggered, this, HandledCommand(action, [this, hint = entry.Hint] {
              if (open_) open_(hint);
            }));
    menu_.insertAction(before, action);
    entries_.append(action);
  }
  menu_.menuAction()->setEnabled(shown.Enabled);
}

}  // namespace sorbelin
