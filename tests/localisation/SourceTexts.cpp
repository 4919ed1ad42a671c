#include "tests/localisation/SourceTexts.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "framework/MxText.h"

namespace sorbelin::testing {
namespace {

bool IsIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

int LineAt(std::string_view source, std::size_t position) {
  int line = 1;
  for (std::size_t i = 0; i < position && i < source.size(); ++i)
    if (source[i] == '\n') ++line;
  return line;
}

// One string literal at `pos` (prefixes u8, u, U, L and raw strings accepted); on success
// appends its text and moves `pos` after it.
bool ReadLiteral(std::string_view s, std::size_t& pos, std::string& text) {
  std::size_t p = pos;
  for (std::string_view prefix : {"u8", "u", "U", "L"})
    if (s.substr(p, prefix.size()) == prefix &&
        (s.substr(p + prefix.size(), 1) == "\"" || s.substr(p + prefix.size(), 2) == "R\"")) {
      p += prefix.size();
      break;
    }
  if (s.substr(p, 2) == "R\"") {
    std::size_t open = s.find('(', p + 2);
    if (open == std::string_view::npos) return false;
    std::string closing = ")" + std::string(s.substr(p + 2, open - p - 2)) + "\"";
    std::size_t close = s.find(closing, open + 1);
    if (close == std::string_view::npos) return false;
    text += s.substr(open + 1, close - open - 1);
    pos = close + closing.size();
    return true;
  }
  if (p >= s.size() || s[p] != '"') return false;
  for (++p; p < s.size() && s[p] != '"'; ++p) {
    if (s[p] == '\n') return false;  // not a literal after all
    if (s[p] != '\\') {
      text += s[p];
      continue;
    }
    if (++p >= s.size()) return false;
    char c = s[p];
    switch (c) {
      case 'n':
        text += '\n';
        break;
      case 't':
        text += '\t';
        break;
      case 'r':
        text += '\r';
        break;
      case 'a':
        text += '\a';
        break;
      case 'b':
        text += '\b';
        break;
      case 'f':
        text += '\f';
        break;
      case 'v':
        text += '\v';
        break;
      case 'x': {
        unsigned long value = 0;
        while (p + 1 < s.size() && std::isxdigit(static_cast<unsigned char>(s[p + 1])))
          value = value * 16 + std::stoul(std::string(1, s[++p]), nullptr, 16);
        text += static_cast<char>(value);
        break;
      }
      case 'u':
      case 'U': {
        int digits = c == 'u' ? 4 : 8;
        if (p + digits >= s.size()) return false;
        AppendUtf8(text, static_cast<char32_t>(
                             std::stoul(std::string(s.substr(p + 1, digits)), nullptr, 16)));
        p += digits;
        break;
      }
      default:
        if (c >= '0' && c <= '7') {
          unsigned value = c - '0';
          for (int k = 0; k < 2 && p + 1 < s.size() && s[p + 1] >= '0' && s[p + 1] <= '7'; ++k)
            value = value * 8 + (s[++p] - '0');
          text += static_cast<char>(value);
        } else {
          text += c;  // \\ \" \' \?
        }
    }
  }
  if (p >= s.size()) return false;
  pos = p + 1;
  return true;
}

void SkipSpaces(std::string_view s, std::size_t& pos) {
  while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos]))) ++pos;
}

// Adjacent literals from `pos`, joined; false when there is none.
bool ReadLiterals(std::string_view s, std::size_t& pos, std::string& text) {
  std::size_t p = pos;
  SkipSpaces(s, p);
  bool any = false;
  while (ReadLiteral(s, p, text)) {
    any = true;
    pos = p;
    SkipSpaces(s, p);
  }
  return any;
}

// Past a character literal ('"' must not open a string).
std::size_t SkipCharLiteral(std::string_view s, std::size_t pos) {
  std::size_t p = pos + 1;
  while (p < s.size() && s[p] != '\'' && s[p] != '\n') p += s[p] == '\\' ? 2 : 1;
  return p + 1;
}

}  // namespace

std::string WithoutComments(std::string_view source) {
  std::string out(source);
  for (std::size_t i = 0; i < out.size();) {
    char c = out[i];
    if (c == '"' || (c == 'R' && i + 1 < out.size() && out[i + 1] == '"')) {
      std::size_t p = i;
      std::string ignored;
      if (ReadLiteral(out, p, ignored)) {
        i = p;
        continue;
      }
      ++i;
    } else if (c == '\'' && (i == 0 || !std::isxdigit(static_cast<unsigned char>(out[i - 1])))) {
      i = SkipCharLiteral(out, i);  // digit separators (1'000) are not characters
    } else if (c == '/' && i + 1 < out.size() && out[i + 1] == '/') {
      while (i < out.size() && out[i] != '\n') out[i++] = ' ';
    } else if (c == '/' && i + 1 < out.size() && out[i + 1] == '*') {
      std::size_t end = out.find("*/", i + 2);
      end = end == std::string::npos ? out.size() : end + 2;
      for (; i < end; ++i)
        if (out[i] != '\n') out[i] = ' ';
    } else {
      ++i;
    }
  }
  return out;
}

std::vector<TSourceText> TranslatedTexts(std::string_view original) {
  std::string source = WithoutComments(original);
  std::string_view s = source;
  std::vector<TSourceText> texts;
  for (std::string_view name : {"TranslateFormat", "Translate"}) {
    for (std::size_t at = s.find(name); at != std::string_view::npos; at = s.find(name, at + 1)) {
      if (at > 0 && IsIdentifierChar(s[at - 1])) continue;
      std::size_t p = at + name.size();
      if (p < s.size() && IsIdentifierChar(s[p]))
        continue;  // TranslateFormat when looking for Translate
      SkipSpaces(s, p);
      if (p >= s.size() || s[p] != '(') continue;
      ++p;
      std::string text;
      std::size_t start = p;
      if (!ReadLiterals(s, p, text)) continue;
      SkipSpaces(s, p);
      if (p >= s.size() || (s[p] != ',' && s[p] != ')')) continue;  // "a" + b: no single key
      SkipSpaces(s, start);
      texts.push_back({text, LineAt(s, start)});
    }
  }
  return texts;
}

std::vector<TSourceText> MarkedTextsOfCode(std::string_view original) {
  std::string source = WithoutComments(original);
  std::string_view s = source;
  std::vector<TSourceText> texts;
  for (std::size_t p = 0; p < s.size();) {
    if (s[p] == '\'') {
      p = SkipCharLiteral(s, p);
      continue;
    }
    bool opensLiteral = s[p] == '"' || (s[p] == 'R' && s.substr(p + 1, 1) == "\"") ||
                        ((s.substr(p, 3) == "u8\"" || s.substr(p, 2) == "L\"") &&
                         (p == 0 || !IsIdentifierChar(s[p - 1])));
    if (!opensLiteral || (p > 0 && s[p] != '"' && IsIdentifierChar(s[p - 1]))) {
      ++p;
      continue;
    }
    std::size_t start = p;
    std::string text;
    if (!ReadLiterals(s, p, text)) {
      ++p;
      continue;
    }
    if (text.size() > 1 && text[0] == '|') texts.push_back({text.substr(1), LineAt(s, start)});
  }
  return texts;
}

std::vector<TSourceText> MarkedTextsOfUi(std::string_view s) {
  std::vector<TSourceText> texts;
  const std::string_view open = "<string", close = "</string>";
  for (std::size_t at = s.find(open); at != std::string_view::npos; at = s.find(open, at + 1)) {
    std::size_t begin = s.find('>', at);
    if (begin == std::string_view::npos || s[begin - 1] == '/') continue;
    std::size_t end = s.find(close, begin);
    if (end == std::string_view::npos) break;
    std::string raw(s.substr(begin + 1, end - begin - 1)), text;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '&') {
        text += raw[i];
        continue;
      }
      std::size_t semi = raw.find(';', i);
      std::string entity = semi == std::string::npos ? "" : raw.substr(i + 1, semi - i - 1);
      std::string value;
      if (entity.size() > 1 && entity[0] == '#') {  // &#233; and &#xE9;
        bool hex = entity[1] == 'x' || entity[1] == 'X';
        AppendUtf8(value, static_cast<char32_t>(
                              std::stoul(entity.substr(hex ? 2 : 1), nullptr, hex ? 16 : 10)));
      } else {
        value = entity == "amp"    ? "&"
                : entity == "lt"   ? "<"
                : entity == "gt"   ? ">"
                : entity == "quot" ? "\""
                : entity == "apos" ? "'"
                                   : "";
      }
      if (value.empty()) {
        text += raw[i];
        continue;
      }
      text += value;
      i = semi;
    }
    if (text.size() > 1 && text[0] == '|') texts.push_back({text.substr(1), LineAt(s, at)});
  }
  return texts;
}

std::vector<std::string> Placeholders(std::string_view text) {
  std::vector<std::string> found;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 1 < text.size() && text[i + 1] == '%') {
      ++i;
      continue;
    }
    std::size_t p = i + 1;
    while (p < text.size() && std::string_view("-+ #0").find(text[p]) != std::string_view::npos)
      ++p;
    while (p < text.size() &&
           (std::isdigit(static_cast<unsigned char>(text[p])) || text[p] == '.' || text[p] == '*'))
      ++p;
    while (p < text.size() && std::string_view("hlLqjzt").find(text[p]) != std::string_view::npos)
      ++p;
    if (p < text.size() && std::isalpha(static_cast<unsigned char>(text[p]))) {
      found.emplace_back(text.substr(i, p - i + 1));
      i = p;
    } else {
      found.emplace_back(text.substr(i, p - i));  // a lone "%": reported as it stands
    }
  }
  return found;
}

std::vector<TDictionaryRow> ReadDictionary(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw std::runtime_error(fileName + " cannot be read");
  auto unescape = [&](const std::string& field, int line) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
      if (field[i] != '\\') {
        text += field[i];
        continue;
      }
      char c = i + 1 < field.size() ? field[++i] : '\0';
      if (c == 't')
        text += '\t';
      else if (c == 'n')
        text += '\n';
      else if (c == 'r')
        text += '\r';
      else if (c == '\\')
        text += '\\';
      else
        throw std::runtime_error(fileName + ":" + std::to_string(line) + ": bad escape");
    }
    return text;
  };
  std::vector<TDictionaryRow> rows;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    if (!line.empty() && line.back() == '\t') fields.emplace_back();
    if (fields.size() != 4)
      throw std::runtime_error(fileName + ":" + std::to_string(number) + ": not 4 fields");
    rows.push_back({std::stoi(fields[0]), unescape(fields[1], number), unescape(fields[2], number),
                    unescape(fields[3], number), number});
  }
  return rows;
}

}  // namespace sorbelin::testing
