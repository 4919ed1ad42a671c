// Build-time generator of LINGO32's table: reads dictionary.tsv (its format is described
// at the top of that file) and writes a C++ source holding the table sorted by number, so
// the library carries its dictionary without reading any file at run time.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "U_Trans.h"

namespace {

using sorbelin::lingo::kEnglishOffset;
using sorbelin::lingo::kFirstKeyNumber;
using sorbelin::lingo::kFrenchOffset;
using sorbelin::lingo::kLastKeyNumber;

[[noreturn]] void Fail(const std::string& where, const std::string& why) {
  std::cerr << where << ": " << why << "\n";
  std::exit(1);
}

std::string Unescape(const std::string& field, const std::string& where) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      text += field[i];
      continue;
    }
    if (++i == field.size()) Fail(where, "a backslash ends the field");
    switch (field[i]) {
      case 't':
        text += '\t';
        break;
      case 'n':
        text += '\n';
        break;
      case 'r':
        text += '\r';
        break;
      case '\\':
        text += '\\';
        break;
      default:
        Fail(where, std::string("unknown escape \\") + field[i]);
    }
  }
  return text;
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return fields;
}

// A C++ string literal of the UTF-8 text; bytes outside printable ASCII are written as
// octal escapes so the generated file does not depend on the compiler's source charset.
std::string Literal(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      out += escape;
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: MakeDictionary dictionary.tsv output.cpp\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) Fail(argv[1], "cannot be read");

  std::map<int, std::string> strings;  // number -> text, sorted
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    std::string where = std::string(argv[1]) + ":" + std::to_string(lineNumber);
    if (!line.empty() && line.back() == '\r') Fail(where, "the file must use line feeds only");
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields = SplitTabs(line);
    if (fields.size() != 4)
      Fail(where, "expected 4 tab-separated fields, found " + std::to_string(fields.size()));
    char* end = nullptr;
    long number = std::strtol(fields[0].c_str(), &end, 10);
    if (fields[0].empty() || *end != '\0' || number < kFirstKeyNumber || number > kLastKeyNumber)
      Fail(where, "the number \"" + fields[0] + "\" is not between " +
                      std::to_string(kFirstKeyNumber) + " and " + std::to_string(kLastKeyNumber));
    std::string key = Unescape(fields[1], where);
    if (key.empty()) Fail(where, "the key is empty");
    int keyNumber = static_cast<int>(number);
    if (strings.count(keyNumber)) Fail(where, "the number " + fields[0] + " is used twice");
    strings[keyNumber] = key;
    std::string french = Unescape(fields[2], where), english = Unescape(fields[3], where);
    // an empty text is simply absent: the library reads a missing number as empty
    if (!french.empty()) strings[keyNumber - kFirstKeyNumber + kFrenchOffset] = french;
    if (!english.empty()) strings[keyNumber - kFirstKeyNumber + kEnglishOffset] = english;
  }

  std::ostringstream out;
  out << "// Generated from dictionary.tsv by MakeDictionary; edit that file instead.\n"
      << "#include \"U_Trans.h\"\n\n"
      << "namespace sorbelin::lingo {\n\n"
      << "const TDictionaryString kDictionaryStrings[] = {\n";
  for (const auto& [number, text] : strings)
    out << "    {" << number << ", " << Literal(text) << "},\n";
  out << "};\n\n"
      << "const std::size_t kDictionaryStringCount = " << strings.size() << ";\n\n"
      << "}  // namespace sorbelin::lingo\n";

  // Rewritten only when the content changed, so an unchanged dictionary rebuilds nothing.
  std::string content = out.str();
  {
    std::ifstream old(argv[2], std::ios::binary);
    std::stringstream previous;
    previous << old.rdbuf();
    if (old && previous.str() == content) return 0;
  }
  std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
  file << content;
  if (!file.flush()) Fail(argv[2], "cannot be written");
  return 0;
}
