// The dictionary against the sources: every literal text the code passes to Translate or
// TranslateFormat, and every marked window text, must be a key; every French and English
// text must keep its key's placeholders in order. Also the walker's own reading of C++.
#include <gtest/gtest.h>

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

TEST(DictionaryTest, KeysAreComparedExactly) {
  ASSERT_TRUE(Keys().count("Ok"));
  ASSERT_TRUE(Keys().count("     Autres"));
  ASSERT_TRUE(Keys().count("|"));
  EXPECT_FALSE(Keys().count("Autres"));
  EXPECT_FALSE(Keys().count("OK ") || Keys().count("ok"));
}

}  // namespace
}  // namespace sorbelin::testing
