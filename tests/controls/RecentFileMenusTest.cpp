// Recent-file menus: one entry per file of the list, in list order before the menu's own
// items, following the list's changes, and choosing one opens its file.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "controls/RecentFileMenus.h"
#include "framework/Tricks.h"
#include "tests/framework/SettingsTestSupport.h"

namespace sorbelin::testing {
namespace {

struct TEntry {
  std::string caption, path, name;
  bool operator==(const TEntry&) const = default;
};

void PrintTo(const TEntry& entry, std::ostream* out) {
  *out << "{" << entry.caption << ", " << entry.path << ", " << entry.name << "}";
}

// The menu as a user sees it: every item's caption, its hint and its object name; the
// menu's own items have no hint.
std::vector<TEntry> Shown(const QMenu& menu) {
  std::vector<TEntry> shown;
  for (const QAction* action : menu.actions())
    shown.push_back({action->text().toStdString(), action->data().toString().toStdString(),
                     action->objectName().toStdString()});
  return shown;
}

// A list of its own (no settings file) and a menu with one item of its own.
class RecentFileMenuTest : public ::testing::Test {
 protected:
  RecentFileMenuTest() {
    menu_.addAction("Sélectionner un modèle de données")->setObjectName("miSelectModel");
  }

  TMRUs lists_;
  TMRU& list_ = lists_.Get("History_10");
  QMenu menu_;
  std::vector<std::string> opened_;
  TRecentFileMenu recent_{menu_, list_,
                          [this](const std::string& path) { opened_.push_back(path); }};
  const TEntry fixed_{"Sélectionner un modèle de données", "", "miSelectModel"};
};

TEST_F(RecentFileMenuTest, EntriesInListOrderBeforeTheMenusOwnItems) {
  recent_.Bind();
  EXPECT_EQ(Shown(menu_), std::vector<TEntry>{fixed_});
  list_.Add("/data/ventes.mqr");
  list_.Add("/data/STOCK.MQR");
  list_.Add("/home/u/a&b.mqr");
  EXPECT_EQ(Shown(menu_), (std::vector<TEntry>{{"&1. A&&b", "/home/u/a&b.mqr", "miRecent1"},
                                               {"&2. Stock", "/data/STOCK.MQR", "miRecent2"},
                                               {"&3. Ventes", "/data/ventes.mqr", "miRecent3"},
                                               fixed_}))
      << "a bound menu follows at once; an \"&\" of a file name shows";
  EXPECT_EQ(recent_.Entries().size(), 3);
  EXPECT_EQ(recent_.Entries().first()->toolTip(), "/home/u/a&b.mqr");
  EXPECT_EQ(recent_.Entries().first()->statusTip(), "/home/u/a&b.mqr");

  // a file opened again, named in another case, moves to the top without a second entry
  list_.Add("/data/VENTES.mqr");
  EXPECT_EQ(Shown(menu_), (std::vector<TEntry>{{"&1. Ventes", "/data/VENTES.mqr", "miRecent1"},
                                               {"&2. A&&b", "/home/u/a&b.mqr", "miRecent2"},
                                               {"&3. Stock", "/data/STOCK.MQR", "miRecent3"},
                                               fixed_}));
}

TEST_F(RecentFileMenuTest, TheMaximumLimitsTheEntries) {
  recent_.Bind();
  for (const char* name : {"/q/a.mqr", "/q/b.mqr", "/q/c.mqr", "/q/d.mqr", "/q/e.mqr", "/q/f.mqr"})
    list_.Add(name);
  ASSERT_EQ(list_.Count(), 5) << "five at most unless the settings say otherwise";
  EXPECT_EQ(recent_.Entries().size(), 5);
  EXPECT_EQ(recent_.Entries().last()->data().toString(), "/q/b.mqr") << "the oldest dropped";

  struct Case {
    int max;
    size_t entries;
  };
  for (Case test : {Case{2, 2}, Case{7, 2}, Case{0, 0}}) {
    lists_.SetMaxCount(test.max);
    EXPECT_EQ(recent_.Entries().size(), static_cast<qsizetype>(test.entries))
        << "maximum " << test.max;
    EXPECT_EQ(menu_.actions().size(), static_cast<qsizetype>(test.entries) + 1);
    EXPECT_TRUE(menu_.menuAction()->isEnabled()) << "its own item stays usable";
  }

  // a list without entries and a menu without items of its own: nothing to choose
  QMenu empty;
  TRecentFileMenu alone(empty, list_, {});
  EXPECT_TRUE(empty.actions().isEmpty());
  EXPECT_FALSE(empty.menuAction()->isEnabled());
}

TEST_F(RecentFileMenuTest, FilesThatAreGoneStayListedAndTheOpenerIsAskedAllTheSame) {
  recent_.Bind();
  list_.Add("/nowhere/gone.mqr");
  list_.Add("/nowhere/.mqr");  // no name to show: left out, its number kept
  list_.Add("/nowhere/also-gone.MDD");
  EXPECT_EQ(Shown(menu_),
            (std::vector<TEntry>{{"&1. Also-gone", "/nowhere/also-gone.MDD", "miRecent1"},
                                 {"&3. Gone", "/nowhere/gone.mqr", "miRecent3"},
                                 fixed_}));
  recent_.Entries().at(1)->trigger();
  recent_.Entries().at(0)->trigger();
  EXPECT_EQ(opened_, (std::vector<std::string>{"/nowhere/gone.mqr", "/nowhere/also-gone.MDD"}));
}

TEST_F(RecentFileMenuTest, AnOpenThatFailsReachesTheErrorHandler) {
  RecordingHandler messages;
  QMenu menu;
  TRecentFileMenu failing(menu, list_, [](const std::string& path) {
    if (path.ends_with(".mdd")) throw EMxFileNotFound("Le fichier requis est introuvable.");
    throw std::runtime_error("lecture impossible");
  });
  list_.Add("/q/a.mqr");
  list_.Add("/q/b.mdd");
  failing.Rebuild();
  failing.Entries().at(0)->trigger();
  failing.Entries().at(1)->trigger();
  EXPECT_EQ(messages.warnings, std::vector<std::string>{"Le fichier requis est introuvable."})
      << "the system's own error is a warning";
  ASSERT_EQ(messages.errors.size(), 1u);
  EXPECT_NE(messages.errors[0].find("QAction"), std::string::npos) << messages.errors[0];
  EXPECT_NE(messages.errors[0].find("lecture impossible"), std::string::npos) << messages.errors[0];
}

TEST_F(RecentFileMenuTest, UnboundMenusFollowWhenTheyShow) {
  recent_.Bind();
  list_.Add("/q/a.mqr");
  ASSERT_EQ(recent_.Entries().size(), 1);
  QMenu other;
  auto second = std::make_unique<TRecentFileMenu>(other, list_, [](const std::string&) {});
  second->Bind();  // the other window was active last
  list_.Add("/q/b.mqr");
  EXPECT_EQ(recent_.Entries().size(), 1) << "not bound: not rebuilt yet";
  EXPECT_EQ(second->Entries().size(), 2);
  emit menu_.aboutToShow();
  EXPECT_EQ(recent_.Entries().size(), 2);

  // the bound menu's window closes; the list goes on without it
  second.reset();
  list_.Add("/q/c.mqr");
  EXPECT_EQ(list_.Count(), 3);
  recent_.Bind();
  EXPECT_EQ(recent_.Entries().size(), 3);
}

TEST_F(RecentFileMenuTest, TheCurrentDocumentIsChecked) {
  list_.Add("/q/a.mqr");
  list_.Add("/q/b.mqr");
  std::string current = "/Q/A.MQR";
  recent_.CurrentFile = [&current] { return current; };
  recent_.Rebuild();
  ASSERT_EQ(recent_.Entries().size(), 2);
  EXPECT_FALSE(recent_.Entries().at(0)->isChecked());
  EXPECT_TRUE(recent_.Entries().at(1)->isChecked()) << "compared without regard to case";
  current.clear();  // no document: no check marks at all
  recent_.Rebuild();
  EXPECT_FALSE(recent_.Entries().at(0)->isCheckable());
  EXPECT_FALSE(recent_.Entries().at(1)->isCheckable());
}

}  // namespace
}  // namespace sorbelin::testing
