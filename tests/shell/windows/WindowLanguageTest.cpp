// The windows read in one language show no text of the other: both main windows and the
// dialogs that open on the demo model; their captions, menus, commands with their hints,
// labels, buttons and tabs all go through the dictionary, which holds every text in both
// languages.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QTabBar>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "admin/Config.h"
#include "admin/DataModelWindow.h"
#include "admin/DatabaseParams.h"
#include "admin/Entities.h"
#include "admin/ReadableNames.h"
#include "admin/SelectTable.h"
#include "admin/Sets.h"
#include "admin/TableProperties.h"
#include "admin/Users.h"
#include "admin/ViewStrings.h"
#include "datamodel/MxDm.h"
#include "designer/QueryDesigner.h"
#include "designer/dialogs/About.h"
#include "designer/dialogs/Options.h"
#include "drivers/sqlite/SqliteEngine.h"
#include "framework/ScopeGuard.h"
#include "localisation/MxLang.h"
#include "tests/controls/MemoryLang.h"
#include "tests/designer/dialogs/DemoTestSupport.h"
#include "tests/localisation/SourceTexts.h"

namespace sorbelin::testing {
namespace {

// The dictionary.tsv's texts in one of its two languages.
std::map<std::string, std::string> DictionaryTexts(bool english) {
  std::map<std::string, std::string> texts;
  for (const TDictionaryRow& row : ReadDictionary(DICTIONARY_FILE))
    texts.emplace(row.Key, english ? row.English : row.French);
  return texts;
}

struct TShownText {
  std::string Where;  // the control's name and which of its texts
  std::string Text;
};

// Every text a user reads on the window without opening anything: its caption, its menus
// and commands (with their hints), its labels, buttons, group boxes and tabs.
std::vector<TShownText> ShownTexts(QWidget& window) {
  std::vector<TShownText> texts;
  // the program's name (a caption of its own, the About window's title) is no text to
  // translate
  auto add = [&texts](const QObject& owner, const char* what, const QString& text) {
    if (!text.trimmed().isEmpty() && text != QCoreApplication::applicationName())
      texts.push_back({owner.objectName().toStdString() + " " + what, text.toStdString()});
  };
  add(window, "caption", window.windowTitle());
  for (const QAction* action : window.findChildren<QAction*>()) {
    add(*action, "text", action->text());
    add(*action, "hint", action->toolTip());
    add(*action, "status hint", action->statusTip());
  }
  for (const QMenu* menu : window.findChildren<QMenu*>()) add(*menu, "title", menu->title());
  for (const QLabel* label : window.findChildren<QLabel*>()) add(*label, "text", label->text());
  for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    add(*button, "text", button->text());
    add(*button, "hint", button->toolTip());
  }
  for (const QGroupBox* box : window.findChildren<QGroupBox*>()) add(*box, "title", box->title());
  for (const QTabBar* tabs : window.findChildren<QTabBar*>())
    for (int i = 0; i < tabs->count(); ++i) add(*tabs, "tab", tabs->tabText(i));
  return texts;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& word : words) joined += (joined.empty() ? "" : ", ") + word;
  return joined;
}

class WindowLanguageTest : public DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    RegisterBdeDriver();
    LoadQueryReferenceTables();
    StartSettings();
  }
  void TearDown() override {
    SetQueryGlobal(nullptr);
    DemoTest::TearDown();
  }

  // The texts of the windows built under the dictionary's language, which answers the
  // window texts and the program's own, as at the programs' start.
  std::vector<TShownText> WindowTexts(bool english) {
    TMemoryLang lang(DictionaryTexts(english), english ? "English" : "Français");
    EXPECT_EQ(TCustomLang::ModuleInstance(), &lang);
    services_->Translator = [&lang](std::string_view key) { return lang.TranslateText(key); };
    TScopeExit noTranslator([this] { services_->Translator = nullptr; });
    std::vector<TShownText> texts;
    {
      TfmQueryDesigner designer;
      for (TShownText& text : ShownTexts(designer))
        texts.push_back({"query designer: " + text.Where, text.Text});
    }
    {
      TfmDataModel model;
      for (TShownText& text : ShownTexts(model))
        texts.push_back({"data model window: " + text.Where, text.Text});
    }
    TMxDataModel model;
    model.LoadFromFileAs(InstallDir() + "/DEMO.MDD", "Admin", "admin");
    auto read = [&texts](QWidget& window) {
      for (TShownText& text : ShownTexts(window))
        texts.push_back({window.objectName().toStdString() + ": " + text.Where, text.Text});
    };
    TStringList references;
    TMxDatabaseItem database(nullptr);
    TMxTableList tables(nullptr);
    tables.Assign(model.Tables.get());
    TStringList report{"Analyse"};
    {
      TfmSelectTable window(references, database);
      read(window);
    }
    {
      TfmTableProperties window(*model.Tables, nullptr);
      read(window);
    }
    {
      TfmReadableNames window(tables);
      read(window);
    }
    {
      TfmEntities window(model, model.Tables->Items(0));
      read(window);
    }
    {
      TfmSets window(*model.Domains, model);
      read(window);
    }
    {
      TfmUserList window(*model.Users, *model.Groups);
      read(window);
    }
    {
      TfmViewStrings window("Rapport", report, nullptr, {report});
      read(window);
    }
    {
      TfmConfig window;
      read(window);
    }
    {
      TfmDBParams window;
      read(window);
    }
    {
      TfmOptions window;
      read(window);
    }
    {
      TfmAbout window;
      read(window);
    }
    return texts;
  }
};

TEST_F(WindowLanguageTest, InEnglishTheWindowsShowNoFrench) {
  std::vector<TShownText> texts = WindowTexts(true);
  ASSERT_GT(texts.size(), 100u) << "the windows' texts were read";
  for (const TShownText& text : texts)
    EXPECT_EQ(Joined(FrenchSigns(text.Text)), "") << text.Where << ": \"" << text.Text << "\"";
}

TEST_F(WindowLanguageTest, InFrenchTheWindowsShowNoEnglish) {
  std::vector<TShownText> texts = WindowTexts(false);
  ASSERT_GT(texts.size(), 100u) << "the windows' texts were read";
  for (const TShownText& text : texts)
    EXPECT_EQ(Joined(EnglishWords(text.Text)), "") << text.Where << ": \"" << text.Text << "\"";
}

}  // namespace
}  // namespace sorbelin::testing
