// The translation component on its own: its flags and failures, the keyword cache, marked
// window texts, and the start of a module whose installation has no dictionary library.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "framework/MxComponent.h"
#include "framework/MxPaths.h"
#include "framework/MxServices.h"
#include "framework/MxTranslate.h"
#include "framework/U_Global.h"
#include "localisation/DLLang.h"
#include "localisation/LangClient.h"
#include "localisation/MxLang.h"
#include "tests/framework/SettingsTestSupport.h"

namespace sorbelin::testing {
namespace {

// A dictionary in memory, counting its reads.
class TMemoryLang : public TCustomLang {
 public:
  // Maps language to key to text. The fields are public, so a test can fill them directly.
  std::map<std::string, std::map<std::string, std::string>> texts;  // language -> key -> text
  // Counts ReadTranslation calls, so a test can tell a cached answer from a fresh read.
  int reads = 0;
  bool LanguageExists(const std::string& language) override { return texts.count(language) > 0; }
  // A keyword exists if it is in any language, not only in the current one.
  bool KeywordExists(const std::string& keyword) override {
    for (auto& [language, keys] : texts)
      if (keys.count(keyword)) return true;
    return false;
  }
  // Looks the current keyword up in the current language and answers the keyword itself when that
  // language has no entry for it.
  std::string ReadTranslation() override {
    ++reads;
    auto& keys = texts[Language()];
    auto found = keys.find(CurrentKeyword());
    return found == keys.end() ? CurrentKeyword() : found->second;
  }
};

// Returns the what() text of a thrown std::exception, or "(no failure)" when nothing is thrown, so
// a missing exception shows up as a readable mismatch.
std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "(no failure)";
}

TEST(MxLangTest, OneComponentPerModule) {
  TMemoryLang lang;
  // While lang lives, it is the module's single component.
  EXPECT_EQ(TCustomLang::ModuleInstance(), &lang);
  // The second component throws from its constructor.
  EXPECT_EQ(MessageOf([] { TMemoryLang second; }),
            "Cannot create more than one Lang Component. Use Lang Clients");
}

TEST(MxLangTest, TranslatesThroughTheCacheOfTheCurrentKeyword) {
  TMemoryLang lang;
  lang.texts["English"] = {{"Annuler", "Cancel"}, {"Aide", "Help"}};
  lang.texts["Français"] = {{"Annuler", "Annuler"}};
  // Before activation and a language choice, reading a translation throws.
  EXPECT_EQ(MessageOf([&] { lang.GetTranslation(); }), "No keyword or language selected");
  lang.SetActive(true);
  lang.SetLanguage("English");
  EXPECT_EQ(lang.TranslateText("Annuler"), "Cancel");
  EXPECT_EQ(lang.TranslateText("Annuler"), "Cancel");
  // The same keyword read a second time costs no new read.
  EXPECT_EQ(lang.reads, 1);  // the same text again costs nothing
  EXPECT_EQ(lang.TranslateText("Aide"), "Help");
  EXPECT_EQ(lang.reads, 2);
  lang.SetLanguage("Français");  // a language change makes the cached text stale
  // The current keyword is still "Aide". The French map lacks it, so ReadTranslation returns the
  // keyword itself, and the read count shows the cache was bypassed.
  EXPECT_EQ(lang.GetTranslation(), "Aide");
  EXPECT_EQ(lang.reads, 3);
  // LanguageExists is false for a language with no map, so SetLanguage throws.
  EXPECT_EQ(MessageOf([&] { lang.SetLanguage("Deutsch"); }),
            "Language is not in the database: Deutsch");
}

TEST(MxLangTest, UnknownKeywordsWithoutAutoAppendFail) {
  TMemoryLang lang;
  lang.texts["English"] = {{"Annuler", "Cancel"}};
  lang.SetActive(true);
  lang.SetLanguage("English");
  lang.SetAutoAppend(false);
  // With AutoAppend off, a keyword that KeywordExists does not find throws instead of being added.
  EXPECT_EQ(MessageOf([&] { lang.TranslateText("Inconnu"); }),
            "keyword is not in the database: Inconnu");
  // Adding a keyword that already exists fails.
  EXPECT_EQ(MessageOf([&] { lang.AddKeyword("Annuler"); }), "Keyword already in base");
}

TEST(MxLangTest, MarkedTextsOnly) {
  TMemoryLang lang;
  lang.texts["English"] = {{"Annuler", "Cancel"}, {"|", "|"}};
  lang.SetActive(true);
  lang.SetLanguage("English");
  // TranslateValue strips the "|" marker and translates the rest. A text without the marker is
  // left as it is.
  EXPECT_EQ(lang.TranslateValue("|Annuler"), "Cancel");
  EXPECT_EQ(lang.TranslateValue("Annuler"), "Annuler");
  // Stripping the marker from "||" leaves "|", which the dictionary maps to "|".
  EXPECT_EQ(lang.TranslateValue("||"), "|");
  EXPECT_EQ(lang.TranslateValue("|"), "");  // the marker alone: an empty caption
  // The free function goes through the module's component, which here is lang.
  EXPECT_EQ(TranslateWindowText("|Annuler"), "Cancel");
}

TEST(MxLangTest, TranslatesAWindowAndFollowsAMarkerChange) {
  TMemoryLang lang;
  lang.texts["English"] = {{"Annuler", "Cancel"}, {"Aide", "Help"}};
  lang.SetActive(true);
  lang.SetLanguage("English");
  TComponent window;
  window.SetName("|Annuler");
  auto child = std::make_unique<TComponent>();
  child->SetName("Plain");
  window.AddChild(std::move(child));
  auto help = std::make_unique<TComponent>();
  help->SetName("|Aide");
  window.AddChild(std::move(help));

  // Marked names are translated on the window and on its children. Child 0 has no marker and keeps
  // its name.
  TranslateWindow(&window);
  EXPECT_EQ(window.Name(), "Cancel");
  EXPECT_EQ(window.Child(0)->Name(), "Plain");
  EXPECT_EQ(window.Child(1)->Name(), "Help");
  // A null window throws.
  EXPECT_EQ(MessageOf([] { TranslateWindow(nullptr); }), "No Owner assigned, cannot translate");

  // Child 0 is marked again after the translation, so the marker change below has a marked name to
  // rewrite.
  window.Child(0)->SetName("|Aide");
  lang.SetOwnerWindow(&window);
  lang.SetCookie("#");  // the window's marked texts take the new marker
  // SetCookie rewrites the old marker to the new one in the owner window's marked names, without
  // translating them.
  EXPECT_EQ(window.Child(0)->Name(), "#Aide");
  EXPECT_EQ(lang.TranslateValue("#Annuler"), "Cancel");
  // After the change, the old marker is treated as plain text.
  EXPECT_EQ(lang.TranslateValue("|Annuler"), "|Annuler");
}

TEST(MxLangTest, WindowsNeedTheModuleComponent) {
  // No component is alive in this test, so window translation throws.
  EXPECT_EQ(MessageOf([] { TranslateWindowText("|Annuler"); }),
            "There is no Lang component available to perform translation");
}

TEST(MxLangTest, DllLangRefusesWorkWhileInactive) {
  TDllLang lang;
  // While inactive, a TDllLang refuses keyword and language operations.
  EXPECT_EQ(MessageOf([&] { lang.KeywordExists("Annuler"); }),
            "Component must be active to perform operation");
  EXPECT_EQ(MessageOf([&] { lang.SetLanguage("English"); }),
            "Component must be active to perform operation");
  // DeleteLanguage reports the missing language rather than the inactive state.
  EXPECT_EQ(MessageOf([&] { lang.DeleteLanguage(); }), "No Language selected");
  int a = 1, b = 2, c = 3;
  lang.GetBaseInfo(a, b, c);
  // Even while inactive, GetBaseInfo writes its three outputs. The preset 1, 2, 3 are replaced by
  // values that sum to 0.
  EXPECT_EQ(a + b + c, 0);
}

TEST(MxLangTest, DllLangKeepsItsBaseNameWhileActive) {
  TempDir install;
  TDllLang lang;
  lang.SetBaseName(install / "LINGO32.DLL");
  EXPECT_EQ(lang.LibraryFileName(), install / "LINGO32.DLL");
  lang.SetActive(true);  // no such library: active all the same, texts as written
  EXPECT_TRUE(lang.Active());
  EXPECT_FALSE(lang.LibraryLoaded());
  // The base name cannot change while the component is active.
  EXPECT_EQ(MessageOf([&] { lang.SetBaseName("/elsewhere/LINGO32.DLL"); }),
            "Cannot change baseName while activated");
  lang.SetLanguage("English");
  // With no library loaded, a text comes back as written.
  EXPECT_EQ(lang.TranslateText("Annuler"), "Annuler");
  lang.SetActive(false);
  // Deactivating clears the selected keyword.
  EXPECT_FALSE(lang.KeywordSelected());
}

// A module whose installation lacks LINGO32: the settings object's start makes the
// component, which answers every text as written; the end takes it away.
TEST(MxLangTest, ModuleWithoutTheLibraryTranslatesNothing) {
  TempDir dir;
  std::filesystem::create_directories(dir / "install");
  std::filesystem::create_directories(dir / "config");
  WriteBytes(dir / "install/OPER.MXF", "");
  // EnvGuard points XDG_CONFIG_HOME at an empty config directory, so there is no settings file and
  // the default language applies.
  EnvGuard config("XDG_CONFIG_HOME", dir / "config");
  SetProgramDir(dir / "install");
  // TServicesScope scopes the service override below to this test.
  TServicesScope services;
  services->MakeTranslationComponent = CreateModuleLang;
  CreateGlobal();
  // CreateGlobal has made the component through MakeTranslationComponent.
  TCustomLang* lang = TCustomLang::ModuleInstance();
  ASSERT_NE(lang, nullptr);
  EXPECT_TRUE(lang->Active());
  EXPECT_EQ(lang->Language(), "English");
  EXPECT_EQ(Translate("Annuler"), "Annuler");
  EXPECT_EQ(TranslateFormat("Etape %d", 2), "Etape 2");
  EXPECT_EQ(TranslateWindowText("|Annuler"), "Annuler");
  DestroyGlobal();
  // DestroyGlobal removes the module component, yet Translate still answers texts as written.
  EXPECT_EQ(TCustomLang::ModuleInstance(), nullptr);
  EXPECT_EQ(Translate("Annuler"), "Annuler");
  // Clears the program directory so later tests do not see the temporary installation.
  SetProgramDir("");
}

}  // namespace
}  // namespace sorbelin::testing
