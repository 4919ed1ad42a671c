// What the dictionary must hold, read from the sources as a reviewer would: the literal
// texts passed to Translate and TranslateFormat, and the marked ("|") texts of window
// definitions. Also the test's own reader of dictionary.tsv.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace sorbelin::testing {

struct TSourceText {
  std::string Text;  // as the program passes it: escapes resolved, adjacent literals joined
  int Line = 0;
};

// The source with comments replaced by spaces (line breaks kept, so lines still count).
std::string WithoutComments(std::string_view source);

// The texts the source passes to Translate(...) and TranslateFormat(...): their literal
// first arguments, each literal branch of a conditional argument, the literals a variable
// argument is assigned in the function before the call (or the list or table a range-for
// takes it from), and the literal arguments given to the source's own functions that pass
// one of their parameters on to them (ReadErrorText(text), Fail(format, error)). Anything
// else (a concatenation, a value computed elsewhere) is skipped.
std::vector<TSourceText> TranslatedTexts(std::string_view source);

// Window texts of a C++ source: every literal (adjacent ones joined) that begins with the
// marker "|" and holds more than the marker; the key is the text after the marker.
std::vector<TSourceText> MarkedTextsOfCode(std::string_view source);
// Window texts of a Qt Designer file: <string> values that begin with "|", as keys.
std::vector<TSourceText> MarkedTextsOfUi(std::string_view source);

// The printf conversions of a text in order ("%s", "%d", "%04X"); "%%" is none.
std::vector<std::string> Placeholders(std::string_view text);

struct TDictionaryRow {
  int Number = 0;
  std::string Key, French, English;
  int Line = 0;
};

// The rows of dictionary.tsv (escapes resolved); raises std::runtime_error on a bad row.
std::vector<TDictionaryRow> ReadDictionary(const std::string& fileName);

// --- which language a text is in ---
// The text without its printf conversions and without "Name=" labels of debugging texts,
// in lower case (ASCII letters only; accented letters stay as they are).
std::string Words(std::string_view text);
// Whether `word` (lower case) stands on its own in `text`, between non-letters.
bool HasWord(const std::string& text, std::string_view word);
// Words of the text that only English uses: in a French text, English left untranslated.
std::vector<std::string> EnglishWords(std::string_view text);
// Signs of French in a text meant to be English: its accented letters, its articles and
// elisions ("l'", "d'", "n'").
std::vector<std::string> FrenchSigns(std::string_view text);

}  // namespace sorbelin::testing
