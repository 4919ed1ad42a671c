// The dictionary against the sources: every literal text the code passes to Translate or
// TranslateFormat, and every marked window text, must be a key; every French and English
// text must keep its key's placeholders in order, and each language shows its own texts.
// Also the walker's own reading of C++.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tests/localisation/SourceTexts.h"

namespace sorbelin::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

const std::vector<TDictionaryRow>& Dictionary() {
  static const std::vector<TDictionaryRow> rows = ReadDictionary(DICTIONARY_FILE);
  return rows;
}

const std::map<std::string, const TDictionaryRow*>& Keys() {
  static const std::map<std::string, const TDictionaryRow*> keys = [] {
    std::map<std::string, const TDictionaryRow*> map;
    for (const TDictionaryRow& row : Dictionary()) map.emplace(row.Key, &row);  // first wins
    return map;
  }();
  return keys;
}

// --- the walker ---

TEST(SourceTextsTest, ReadsLiteralArgumentsOfBothFunctions) {
  struct Case {
    const char* source;
    std::vector<std::string> texts;
  } cases[] = {
      {R"(Translate("Annuler");)", {"Annuler"}},
      {R"(x = TranslateFormat("Etape %d", n);)", {"Etape %d"}},
      {"TranslateFormat(\n    \"Codes : \"\n    \"suite\", a);", {"Codes : suite"}},
      {R"(Translate("a\tb\\c\"d\x41\101\u00e9");)", {"a\tb\\c\"dAA\xC3\xA9"}},
      {R"(Translate(u8"é");)", {"\xC3\xA9"}},
      {"Translate(R\"(raw \\n)\");", {"raw \\n"}},
      {R"(Translate(name); Translate("a" + b); MyTranslate("x"); TranslateText("y");)", {}},
      {"// Translate(\"commented\")\n/* TranslateFormat(\"too\") */ Translate(\"kept\");",
       {"kept"}},
      {R"(s = "// not a comment"; Translate("after");)", {"after"}},
      {R"(c = '"'; Translate("quote");)", {"quote"}},
      // each branch of a conditional
      {R"(Translate(files ? "Bases..." : pairs == 0 ? "Lien" : name);)", {"Bases...", "Lien"}},
      {R"(Translate(c == ':' ? "jj" : std::string("x")); Translate(a::b ? "mm" : "aaaa");)",
       {"jj", "mm", "aaaa"}},
      // a variable: what the function assigns to it before the call, or the list or table
      // a loop takes it from
      {R"(void F() { const char* key = "Clé %s"; TranslateFormat(key, x); })", {"Clé %s"}},
      {R"(void F(bool b) { const char* w = nullptr; if (b) w = "un"; else w = b ? "deux" : "trois";
           Translate(w); })",
       {"un", "deux", "trois"}},
      {R"(void F() { for (const char* line : {"Ligne 1", "Ligne 2"}) Translate(line); })",
       {"Ligne 1", "Ligne 2"}},
      {R"(constexpr std::array<const char*, 2> kKeys = {"Un", "Deux"};
          void F() { for (const char* key : kKeys) Translate(key); }
          std::string G(int i) { return Translate(kKeys[i]); })",
       {"Un", "Deux", "Un", "Deux"}},
      // a function that passes its parameter on: the texts its callers give
      {R"([[noreturn]] void ReadErrorText(const char* text) { throw E(Translate(text)); }
          void TReader::Tag() { if (x) ReadErrorText("Flux incorrect"); })",
       {"Flux incorrect"}},
      {R"(void T::Fail(int code, const char* why) const { Say(code, why); }
          void Say(int code, std::string_view text) { Messages(TranslateFormat(text, code)); }
          void Run() { Fail(2, "Arrêt %d"); })",
       {"Arrêt %d"}},
      {R"(auto fail = [&](const std::string& why) { throw E(TranslateFormat(why, file)); };
          fail("Fichier %s abîmé");)",
       {"Fichier %s abîmé"}},
      // nothing the walker cannot name
      {R"(void F(const std::string& name) { Translate(name); } G(name, "not a text");)", {}},
  };
  for (const Case& test : cases) {
    std::vector<std::string> texts;
    for (const TSourceText& text : TranslatedTexts(test.source)) texts.push_back(text.Text);
    EXPECT_EQ(texts, test.texts) << test.source;
  }
}

TEST(SourceTextsTest, GivesTheLineOfEachText) {
  std::vector<TSourceText> texts = TranslatedTexts("int a;\n\nauto t = Translate(\n  \"x\");\n");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].Line, 4);
}

TEST(SourceTextsTest, FindsMarkedWindowTexts) {
  std::vector<std::string> code;
  for (const TSourceText& text :
       MarkedTextsOfCode(R"(button->setText("|Annuler"); Split(t, "|"); label("||"); x("a|b");)"))
    code.push_back(text.Text);
  EXPECT_EQ(code, (std::vector<std::string>{"Annuler", "|"}));

  std::vector<std::string> ui;
  for (const TSourceText& text : MarkedTextsOfUi(
           "<property name=\"text\"><string>|&amp;Fichier</string></property>"
           "<string>Plain</string><string notr=\"true\">|Tri de l'&#233;tape</string><string/>"))
    ui.push_back(text.Text);
  EXPECT_EQ(ui, (std::vector<std::string>{"&Fichier", "Tri de l'\xC3\xA9tape"}));
}

TEST(SourceTextsTest, ListsPlaceholdersInOrder) {
  EXPECT_EQ(Placeholders("a %s b %d c %04X %% %u"),
            (std::vector<std::string>{"%s", "%d", "%04X", "%u"}));
  EXPECT_TRUE(Placeholders("100 %% sure").empty());
}

// --- the dictionary ---

TEST(DictionaryTest, NumbersAreDistinctAndInTheKeyRange) {
  std::set<int> numbers;
  for (const TDictionaryRow& row : Dictionary()) {
    EXPECT_TRUE(numbers.insert(row.Number).second) << "number " << row.Number << " twice";
    EXPECT_GE(row.Number, 100);
    EXPECT_LE(row.Number, 2099);  // the French texts (key + 4900) stay below the English ones
    EXPECT_FALSE(row.Key.empty()) << "line " << row.Line;
    EXPECT_FALSE(row.English.empty()) << row.Key;
    EXPECT_FALSE(row.French.empty()) << row.Key;
  }
}

TEST(DictionaryTest, TranslationsKeepTheKeysPlaceholders) {
  for (const TDictionaryRow& row : Dictionary()) {
    EXPECT_EQ(Placeholders(row.English), Placeholders(row.Key))
        << "English of \"" << row.Key << "\" (line " << row.Line << "): \"" << row.English << "\"";
    EXPECT_EQ(Placeholders(row.French), Placeholders(row.Key))
        << "French of \"" << row.Key << "\" (line " << row.Line << "): \"" << row.French << "\"";
  }
}

TEST(DictionaryTest, DuplicateKeysTranslateAlike) {
  std::map<std::string, const TDictionaryRow*> first;
  for (const TDictionaryRow& row : Dictionary()) {
    auto [at, fresh] = first.emplace(row.Key, &row);
    if (fresh) continue;
    EXPECT_EQ(row.English, at->second->English) << row.Key;
    EXPECT_EQ(row.French, at->second->French) << row.Key;
  }
}

// --- both languages ---

std::string Joined(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& word : words) joined += (joined.empty() ? "" : ", ") + word;
  return joined;
}

// The texts that are the same in both languages, compared without their accelerator "&",
// their ellipsis and their conversions, in lower case.
bool SameInBothLanguages(std::string_view text) {
  static const std::set<std::string> kSame = {
      // symbols, type letters and the date form's letters
      "-", "|", "@", "a", "l", "n", "t", "d", "mm",
      // names and codes
      "sorbelin", "utf-8", "windows 1252 (ansi)",
      // the prompt's control kinds, named alike in both interfaces
      "combo", "radio", "param.", "calc.",
      // words spelt alike in French and English
      "ok", "date", "option", "options", "configuration", "type", "extension", "table", "tables",
      "table ", "confirmation", "description", "minimum", "maximum", "image", "index",
      "administration ", "standard", "zoom", "formats", "destination", "destination ",
      "destinations", "page ", "expression", "rectangle", "centre", "auto"};
  std::string plain;
  for (char c : Words(text))
    if (c != '&') plain += c;
  while (!plain.empty() && plain.back() == ' ') plain.pop_back();
  if (plain.ends_with("...")) plain.erase(plain.size() - 3);
  if (text.find('%') != std::string_view::npos) plain += ' ';  // "Table %s" reads "table "
  return kSame.count(plain) > 0;
}

TEST(DictionaryTest, FrenchAndEnglishTextsDiffer) {
  std::vector<std::string> same;
  for (const TDictionaryRow& row : Dictionary())
    if (row.French == row.English && !SameInBothLanguages(row.French))
      same.push_back(std::to_string(row.Number) + " \"" + row.French + "\"");
  EXPECT_TRUE(same.empty()) << same.size() << " keys show the same text in French and English:\n"
                            << Joined(same);
}

TEST(DictionaryTest, FrenchTextsAreFrench) {
  for (const TDictionaryRow& row : Dictionary()) {
    std::vector<std::string> english = EnglishWords(row.French);
    EXPECT_TRUE(english.empty()) << row.Number << ": the French text \"" << row.French
                                 << "\" holds English words: " << Joined(english);
    // a symbolic key ("ExtractYearHint", "QR_Preview") is not a text to show
    const std::string& text = row.French;
    bool code = std::ranges::all_of(text, [](char c) {
      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
             c == '_' || c == ' ';
    });
    bool camel = false;
    for (std::size_t i = 1; i < text.size(); ++i)
      camel =
          camel || (text[i - 1] >= 'a' && text[i - 1] <= 'z' && text[i] >= 'A' && text[i] <= 'Z');
    bool symbolic = code && (camel || text.find('_') != std::string::npos);
    EXPECT_FALSE(symbolic && row.French == row.Key)
        << row.Number << ": the French text is the symbolic key \"" << row.Key << "\"";
  }
}

TEST(DictionaryTest, EnglishTextsAreEnglish) {
  for (const TDictionaryRow& row : Dictionary()) {
    std::vector<std::string> french = FrenchSigns(row.English);
    EXPECT_TRUE(french.empty()) << row.Number << ": the English text \"" << row.English
                                << "\" holds French: " << Joined(french);
  }
}

// The keys are French, as the code writes its texts; those kept in English are the
// messages documented word for word in English (the object stream reader's errors, the
// library loader's, the formula checks', the directory chooser's question), which a
// headless run shows as they are. The keys numbered below 839 are the original
// dictionary's and keep their spelling.
TEST(DictionaryTest, KeysAreFrench) {
  static const std::set<std::string> kEnglishKeys = {
      "Cannot assign NIL to %s",
      "No hooks defined for %s",
      "TMxList can not assign to ",
      "' not found.",
      "Invalid stream format",
      "Invalid property value",
      "Not implemented : Can not read NIL item",
      "Class %s not found",
      "Error reading %s.%s: %s",
      "Can not assign a MxDataModel to ",
      "A field must belong to a table",
      "Function not initialized : %s",
      "Can not load library %s\rExit code=%d",
      "Proc %s not found in module %s",
      "Try to load more than one database driver",
      "Drop view error = ",
      "Error : ",
      "Param not found Id=%d Dom=%d",
      "Field not found tbl=%d, name=%s, step=%d",
      "Formula mode not valid",
      "(%s) GetVarSystemValue not yet implemented",
      "The specified directory does not exist. Create it?",
      "Property does not exist",
      "Invalid property path",
      "Property is read-only"};
  std::set<std::string> used;
  for (const TDictionaryRow& row : Dictionary()) {
    if (row.Number < 839) continue;
    std::vector<std::string> english = EnglishWords(row.Key);
    if (english.empty()) continue;
    EXPECT_TRUE(kEnglishKeys.count(row.Key))
        << row.Number << ": the key \"" << row.Key
        << "\" is English; the code passes French texts (" << Joined(english) << ")";
    used.insert(row.Key);
  }
  for (const std::string& key : kEnglishKeys)
    EXPECT_TRUE(used.count(key)) << "\"" << key << "\" is no English key of the dictionary";
}

// Every literal text the sources translate is a key, compared exactly.
TEST(DictionaryTest, HoldsEveryTextTheSourcesTranslate) {
  int seen = 0;
  for (const char* folder : {"framework", "datamodel", "drivers", "destinations", "query", "shell",
                             "plugins", "tools", "localisation", "designer", "admin", "controls"}) {
    fs::path root = fs::path(SORBELIN_SOURCE_DIR) / folder;
    if (!fs::exists(root)) continue;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
      std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file()) continue;
      std::string content;
      std::vector<TSourceText> texts;
      if (extension == ".cpp" || extension == ".h") {
        content = ReadFile(entry.path());
        texts = TranslatedTexts(content);
        // window texts live in the window folders only; elsewhere "|" is a separator
        std::string relative = fs::relative(entry.path(), SORBELIN_SOURCE_DIR).generic_string();
        bool windowFolder = false;
        for (const char* windows : {"designer/", "admin/", "controls/", "shell/windows/"})
          windowFolder = windowFolder || relative.rfind(windows, 0) == 0;
        if (windowFolder)
          for (TSourceText& text : MarkedTextsOfCode(content)) texts.push_back(text);
      } else if (extension == ".ui") {
        texts = MarkedTextsOfUi(ReadFile(entry.path()));
      }
      for (const TSourceText& text : texts) {
        ++seen;
        EXPECT_TRUE(Keys().count(text.Text))
            << "not in the dictionary: \"" << text.Text << "\" ("
            << fs::relative(entry.path(), SORBELIN_SOURCE_DIR).string() << ":" << text.Line << ")";
      }
    }
  }
  // the sources translate many texts today: finding none means the walker is broken
  EXPECT_GT(seen, 100);
}

// The operator palette of the installation names its word operators in French ("commence
// par", "et"); the editor shows them translated, so each is a key (signs are shown as
// they are).
TEST(DictionaryTest, HoldsTheOperatorWordsOfTheInstallation) {
  std::istringstream lines(ReadFile(fs::path(SORBELIN_SOURCE_DIR) / "installation/OPER.mxt"));
  int words = 0;
  for (std::string line; std::getline(lines, line);) {
    std::size_t at = line.find("Name = '");
    if (at == std::string::npos) continue;
    std::string name = line.substr(at + 8, line.rfind('\'') - at - 8);
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) continue;
    ++words;
    EXPECT_TRUE(Keys().count(name)) << "the operator \"" << name << "\" is not in the dictionary";
  }
  EXPECT_GT(words, 3);  // the palette has its word operators
}

TEST(DictionaryTest, KeysAreComparedExactly) {
  ASSERT_TRUE(Keys().count("Ok"));
  ASSERT_TRUE(Keys().count("     Autres"));
  ASSERT_TRUE(Keys().count("|"));
  EXPECT_FALSE(Keys().count("Autres"));
  EXPECT_FALSE(Keys().count("OK ") || Keys().count("ok"));
}

}  // namespace
}  // namespace sorbelin::testing
