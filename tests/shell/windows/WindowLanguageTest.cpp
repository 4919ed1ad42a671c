// Both main windows read in one language show no text of the other: their captions,
// menus, commands with their hints, labels and buttons all go through the dictionary,
// which holds every text in both languages.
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

#include "admin/F_Dic.h"
#include "designer/QueryDesigner.h"
#include "drivers/sqlite/BDEIntf.h"
#include "framework/ScopeGuard.h"
#include "localisation/MxLang.h"
#include "tests/designer/dialogs/DemoTestSupport.h"
#include "tests/localisation/SourceTexts.h"

namespace sorbelin::testing {
namespace {

// The module's translation component over dictionary.tsv, in one of its two languages,
// as the dictionary library answers: a key it lacks is shown as written.
class TDictionaryLang : public TCustomLang {
 public:
  explicit TDictionaryLang(bool english) {
    for (const TDictionaryRow& row : ReadDictionary(DICTIONARY_FILE))
      texts_.emplace(row.Key, english ? row.English : row.French);
    SetActive(true);
    SetLanguage(english ? "English" : "Français");
  }
  bool LanguageExists(const std::string&) override { return true; }
  bool KeywordExists(const std::string& keyword) override { return texts_.count(keyword) > 0; }
  std::string ReadTranslation() override {
    auto found = texts_.find(CurrentKeyword());
    return found == texts_.end() ? CurrentKeyword() : found->second;
  }

 private:
  std::map<std::string, std::string> texts_;
};

struct TShownText {
  std::string Where;  // the control's name and which of its texts
  std::string Text;
};

// Every text a user reads on the window without opening anything: its caption, its menus
// and commands (with their hints), its labels, buttons, group boxes and tabs.
std::vector<TShownText> ShownTexts(QMainWindow& window) {
  std::vector<TShownText> texts;
  auto add = [&texts](const QObject& owner, const char* what, const QString& text) {
    if (!text.trimmed().isEmpty())
      texts.push_back({owner.objectName().toStdString() + " " + what, text.toStdString()});
  };
  // a window without caption of its own shows the program's name
  if (window.windowTitle() != QCoreApplication::applicationName())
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

  // The texts of both main windows built under the dictionary's language, which answers
  // the window texts and the program's own, as at the programs' start.
  std::vector<TShownText> MainWindowTexts(bool english) {
    TDictionaryLang lang(english);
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
    return texts;
  }
};

TEST_F(WindowLanguageTest, InEnglishTheMainWindowsShowNoFrench) {
  std::vector<TShownText> texts = MainWindowTexts(true);
  ASSERT_GT(texts.size(), 100u) << "the windows' texts were read";
  for (const TShownText& text : texts)
    EXPECT_EQ(Joined(FrenchSigns(text.Text)), "") << text.Where << ": \"" << text.Text << "\"";
}

TEST_F(WindowLanguageTest, InFrenchTheMainWindowsShowNoEnglish) {
  std::vector<TShownText> texts = MainWindowTexts(false);
  ASSERT_GT(texts.size(), 100u) << "the windows' texts were read";
  for (const TShownText& text : texts)
    EXPECT_EQ(Joined(EnglishWords(text.Text)), "") << text.Where << ": \"" << text.Text << "\"";
}

}  // namespace
}  // namespace sorbelin::testing
