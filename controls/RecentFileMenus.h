// A recent-file list (framework/Tricks.h: TMRU, Global().History(kRecentQueries) or
// kRecentDataModels) shown in a menu: one generated entry per file, placed before the menu's own
// items, captioned "&1. Orders" with the full path as its hint; choosing one opens the file.
#pragma once

#include <QList>
#include <QObject>
#include <functional>
#include <string>

class QAction;
class QMenu;

namespace sorbelin {

class TMRU;

class TRecentFileMenu : public QObject {
  Q_OBJECT

 public:
  // `open` gets the path of the chosen entry. The menu is filled now and again each time
  // it is about to show.
  TRecentFileMenu(QMenu& menu, TMRU& list, std::function<void(const std::string&)> open);

  // Makes every change of the list rebuild this menu at once (a changed maximum
  // included): the active window binds its menus; one menu per list is bound at a time.
  void Bind();
  void Rebuild();

  // The entry of the current document gets a check mark when the menu is rebuilt.
  std::function<std::string()> CurrentFile;

  QMenu& Menu() const { return menu_; }
  // The generated entries, in list order.
  const QList<QAction*>& Entries() const { return entries_; }

 private:
  QMenu& menu_;
  TMRU& list_;
  std::function<void(const std::string&)> open_;
  QList<QAction*> entries_;
};

}  // namespace sorbelin
