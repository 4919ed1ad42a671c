/*
 * Collects, from C++ sources and Qt Designer files, the texts a localisation test expects in the
 * dictionary, and reads that dictionary and judges which language a text is in. Comments are first
 * blanked by WithoutComments, which keeps every position and line break, so offsets and line
 * numbers in the blanked copy match the original. ReadLiteral decodes one string literal.
 * PastClosing, Arguments and FindOutside walk brackets while stepping over literals, so commas and
 * brackets inside strings are never counted. TranslatedTexts first widens the set of translating
 * functions until no new one appears, then visits every call and gathers literal arguments,
 * conditional branches, earlier assignments and table initializers; the language checks lower-case
 * a text through Words and test whole words with HasWord.
 */
#include "tests/localisation/SourceTexts.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "framework/MxText.h"

namespace sorbelin::testing {
namespace {

// The cast to unsigned char keeps std::isalnum defined for bytes above 127, such as those of UTF-8
// text.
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
  // Works on a copy, so `pos` moves only when a whole literal was read and stays put on every
  // failure.
  std::size_t p = pos;
  // A prefix is taken only when a quote or R" follows it, so a lone identifier u, U or L is left
  // alone.
  for (std::string_view prefix : {"u8", "u", "U", "L"})
    if (s.substr(p, prefix.size()) == prefix &&
        (s.substr(p + prefix.size(), 1) == "\"" || s.substr(p + prefix.size(), 2) == "R\"")) {
      p += prefix.size();
      break;
    }
  // In a raw string the delimiter sits between R" and "(" and no escape is decoded: R"x(a)x"
  // closes at ")x\"" and gives "a".
  if (s.substr(p, 2) == "R\"") {
    std::size_t open = s.find('(', p + 2);
    // An unterminated raw string is not a literal.
    if (open == std::string_view::npos) return false;
    std::string closing = ")" + std::string(s.substr(p + 2, open - p - 2)) + "\"";
    std::size_t close = s.find(closing, open + 1);
    if (close == std::string_view::npos) return false;
    text += s.substr(open + 1, close - open - 1);
    pos = close + closing.size();
    return true;
  }
  // Anything but a quote here is no literal.
  if (p >= s.size() || s[p] != '"') return false;
  for (++p; p < s.size() && s[p] != '"'; ++p) {
    if (s[p] == '\n') return false;  // not a literal after all
    if (s[p] != '\\') {
      text += s[p];
      continue;
    }
    // A backslash that ends the source leaves the literal unterminated.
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
      // Every hex digit that follows is taken, and the value is narrowed to one char: in "\x4g"
      // only the 4 is read, and g is then copied as a plain character.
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
        // The check also needs one more character after the digits, the one that can close the
        // literal.
        if (p + digits >= s.size()) return false;
        AppendUtf8(text, static_cast<char32_t>(
                             std::stoul(std::string(s.substr(p + 1, digits)), nullptr, 16)));
        p += digits;
        break;
      }
      default:
        // Up to three octal digits: "\101" is 1*64 + 0*8 + 1 = 65, and "\0" gives a zero byte.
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
  // Running off the end without a closing quote is a failure.
  if (p >= s.size()) return false;
  // Moves to just past the closing quote.
  pos = p + 1;
  return true;
}

void SkipSpaces(std::string_view s, std::size_t& pos) {
  while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos]))) ++pos;
}

// Adjacent literals from `pos`, joined; false when there is none.
bool ReadLiterals(std::string_view s, std::size_t& pos, std::string& text) {
  // `pos` is set at the end of each literal read, not after the spaces that follow it, so "\"a\"
  // \"b\"  x" joins to "ab" and stops right after the second quote.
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
  // A backslash steps over two characters, so '\'' ends at its own last quote; a line break stops
  // the scan, and the position after it is returned.
  std::size_t p = pos + 1;
  while (p < s.size() && s[p] != '\'' && s[p] != '\n') p += s[p] == '\\' ? 2 : 1;
  return p + 1;
}

}  // namespace

// Comment characters become spaces on a copy. Line breaks inside block comments are kept, so
// positions and LineAt counts match the original.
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
      // A quote that opens no valid literal is passed one character at a time.
      ++i;
    } else if (c == '\'' && (i == 0 || !std::isxdigit(static_cast<unsigned char>(out[i - 1])))) {
      i = SkipCharLiteral(out, i);  // digit separators (1'000) are not characters
    } else if (c == '/' && i + 1 < out.size() && out[i + 1] == '/') {
      while (i < out.size() && out[i] != '\n') out[i++] = ' ';
    } else if (c == '/' && i + 1 < out.size() && out[i + 1] == '*') {
      // An unterminated block comment is blanked up to the end of the source.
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

namespace {

// --- the arguments of calls, and what they say about the texts they carry ---

bool IsIdentifierStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }

// Past the bracket that closes the one at `open` ("(", "[" or "{"), literals skipped;
// npos when it does not close.
std::size_t PastClosing(std::string_view s, std::size_t open) {
  // A single depth counts all three bracket kinds without checking that they match: from the "("
  // of "f(a[1])" the result is the position just past its ")".
  int depth = 0;
  for (std::size_t p = open; p < s.size();) {
    char c = s[p];
    // When this is no literal after all, the quote or R is passed as an ordinary character.
    if (c == '"' || (c == 'R' && p + 1 < s.size() && s[p + 1] == '"')) {
      std::string ignored;
      std::size_t q = p;
      if (ReadLiteral(s, q, ignored)) {
        p = q;
        continue;
      }
    } else if (c == '\'' && (p == 0 || !std::isxdigit(static_cast<unsigned char>(s[p - 1])))) {
      p = SkipCharLiteral(s, p);
      continue;
    } else if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      if (--depth == 0) return p + 1;
    }
    ++p;
  }
  return std::string_view::npos;
}

// A view into the scanned source; At is the offset of its first character that is not a space.
struct TArgument {
  std::string_view Text;
  std::size_t At = 0;  // in the source
};

// The arguments of the call whose "(" is at `open`, split at the commas outside brackets.
std::vector<TArgument> Arguments(std::string_view s, std::size_t open) {
  // Splits only at top-level commas. "(a, f(b,c))" gives "a" and "f(b,c)", and "()" gives one
  // empty argument, so an empty parameter list still yields one entry.
  std::vector<TArgument> arguments;
  std::size_t close = PastClosing(s, open);
  if (close == std::string_view::npos) return arguments;
  std::size_t start = open + 1;
  for (std::size_t p = start; p < close;) {
    char c = s[p];
    // An R, or a quote that opens no literal, falls through to the checks below as an ordinary
    // character.
    if (c == '"' || c == '\'' || c == 'R') {
      std::size_t q = p;
      std::string ignored;
      if (c == '\'' ? (q = SkipCharLiteral(s, p), true) : ReadLiteral(s, q, ignored)) {
        p = q;
        continue;
      }
    }
    if (c == '(' || c == '[' || c == '{') {
      p = PastClosing(s, p);
      // An inner bracket that never closes gives no arguments at all.
      if (p == std::string_view::npos) return {};
      continue;
    }
    // The character just before the closing bracket ends the last argument; this test is reached
    // when it is a space, a literal or an inner bracket has stopped just before it.
    if (c == ',' || p + 1 == close) {
      std::size_t from = start;
      while (from < p && std::isspace(static_cast<unsigned char>(s[from]))) ++from;
      std::size_t to = p;
      while (to > from && std::isspace(static_cast<unsigned char>(s[to - 1]))) --to;
      arguments.push_back({s.substr(from, to - from), from});
      start = p + 1;
    }
    ++p;
  }
  return arguments;
}

// The position of the first `wanted` character of `s` outside brackets and literals.
std::size_t FindOutside(std::string_view s, char wanted, std::size_t from = 0) {
  for (std::size_t p = from; p < s.size();) {
    char c = s[p];
    if (c == wanted) return p;
    if (c == '"' || c == 'R') {
      std::size_t q = p;
      std::string ignored;
      if (ReadLiteral(s, q, ignored)) {
        p = q;
        continue;
      }
    } else if (c == '\'') {
      p = SkipCharLiteral(s, p);
      continue;
    } else if (c == '(' || c == '[' || c == '{') {
      p = PastClosing(s, p);
      if (p == std::string_view::npos) return p;
      continue;
    }
    ++p;
  }
  return std::string_view::npos;
}

// The texts an argument stands for: its literals (adjacent ones joined), or those of each
// branch of a conditional ("files ? "Bases..." : "Standard...""); none for anything else.
void ArgumentTexts(std::string_view s, std::size_t from, std::size_t to,
                   std::vector<TSourceText>& texts) {
  // The view is cut at `to` so the readers cannot run past this argument; line numbers are still
  // taken from the whole source.
  std::string_view argument = s.substr(0, to);
  std::size_t p = from;
  std::string text;
  SkipSpaces(argument, p);
  std::size_t start = p;
  if (ReadLiterals(argument, p, text)) {
    SkipSpaces(argument, p);
    // A literal counts only when nothing follows it, so "\"a\" + name" gives nothing.
    if (p >= to) texts.push_back({text, LineAt(s, start)});
    return;
  }
  // The first top-level "?" belongs to the outermost conditional.
  std::size_t question = FindOutside(argument, '?', from);
  if (question == std::string_view::npos) return;
  // the ":" that closes this "?": nested conditionals open further ones
  int open = 1;
  // In `a ? b ? "x" : "y" : "z"` the inner "?" raises the count to 2 and the first ":" brings it
  // back to 1. The second ":" closes the outer "?", so the branches `b ? "x" : "y"` and `"z"` are
  // read again and give x, y and z.
  for (std::size_t q = question + 1; q < to;) {
    std::size_t next = std::min(FindOutside(argument, '?', q), FindOutside(argument, ':', q));
    if (next == std::string_view::npos || next >= to) return;
    if (argument[next] == ':' && next + 1 < to && argument[next + 1] == ':') {
      q = next + 2;  // a qualified name
      continue;
    }
    if (argument[next] == '?') {
      ++open;
    } else if (--open == 0) {
      ArgumentTexts(s, question + 1, next, texts);
      ArgumentTexts(s, next + 1, to, texts);
      return;
    }
    q = next + 1;
  }
}

// These words can stand just before a "(" that opens a block, so a block of `if (x) {` is not
// taken for a function named if.
bool IsKeyword(std::string_view word) {
  for (std::string_view keyword : {"if", "for", "while", "switch", "catch", "return", "sizeof"})
    if (word == keyword) return true;
  return false;
}

// The identifier that ends just before `end` (spaces skipped), and where it starts.
std::string_view IdentifierBefore(std::string_view s, std::size_t end,
                                  std::size_t* start = nullptr) {
  while (end > 0 && std::isspace(static_cast<unsigned char>(s[end - 1]))) --end;
  // `start` is set even when the result is empty; a run that begins with a digit, such as "12",
  // gives no identifier.
  std::size_t begin = end;
  while (begin > 0 && IsIdentifierChar(s[begin - 1])) --begin;
  if (start) *start = begin;
  if (begin == end || !IsIdentifierStart(s[begin])) return {};
  return s.substr(begin, end - begin);
}

// The function whose body holds `position`: its name (a lambda's is the variable it is
// given to), the names of its parameters, and where its body starts.
struct TEnclosing {
  std::string Name;
  std::vector<std::string> Parameters;
  std::size_t Body = 0;
};

std::optional<TEnclosing> EnclosingFunction(std::string_view s, std::size_t position) {
  // Every "{" before `position` is pushed and every "}" pops one, so what remains are the blocks
  // still open there; a "}" with nothing open is ignored.
  std::vector<std::size_t> blocks;  // the "{" open at `position`, outermost first
  for (std::size_t p = 0; p < position;) {
    char c = s[p];
    if (c == '"' || c == 'R') {
      std::size_t q = p;
      std::string ignored;
      if (ReadLiteral(s, q, ignored)) {
        p = q;
        continue;
      }
    } else if (c == '\'' && (p == 0 || !std::isxdigit(static_cast<unsigned char>(s[p - 1])))) {
      p = SkipCharLiteral(s, p);
      continue;
    } else if (c == '{') {
      blocks.push_back(p);
    } else if (c == '}' && !blocks.empty()) {
      blocks.pop_back();
    }
    ++p;
  }
  // Starts with the innermost block and goes outward only past else, do, try, keyword blocks and
  // lambdas not assigned to a variable.
  for (auto block = blocks.rbegin(); block != blocks.rend(); ++block) {
    std::size_t end = *block;
    // qualifiers between the parameters and the body
    for (;;) {
      std::size_t begin;
      std::string_view word = IdentifierBefore(s, end, &begin);
      if (word != "const" && word != "override" && word != "noexcept" && word != "mutable" &&
          word != "final")
        break;
      end = begin;
    }
    while (end > 0 && std::isspace(static_cast<unsigned char>(s[end - 1]))) --end;
    // A "{" with no ")" before it opens a class, a namespace or a braced list, unless it follows
    // else, do or try.
    if (end == 0 || s[end - 1] != ')') {
      std::string_view word = IdentifierBefore(s, end);
      if (word == "else" || word == "do" || word == "try") continue;
      return std::nullopt;  // a class, a namespace, an initializer
    }
    // the "(" of these parameters
    int depth = 0;
    std::size_t open = end - 1;
    // Walks back counting parentheses to find the "(" that matches, and gives up at the start of
    // the source.
    for (;; --open) {
      if (s[open] == ')') ++depth;
      if (s[open] == '(' && --depth == 0) break;
      if (open == 0) return std::nullopt;
    }
    std::size_t before = open;
    while (before > 0 && std::isspace(static_cast<unsigned char>(s[before - 1]))) --before;
    std::string name;
    // For `auto fail = [&](int e) {` the name is fail; a lambda with no "=" before its capture
    // list is passed on to the enclosing block.
    if (before > 0 && s[before - 1] == ']') {  // a lambda: the variable it is given to
      std::size_t bracket = before - 1;
      while (bracket > 0 && s[bracket] != '[') --bracket;
      std::size_t equals = bracket;
      while (equals > 0 && std::isspace(static_cast<unsigned char>(s[equals - 1]))) --equals;
      if (equals == 0 || s[equals - 1] != '=') continue;
      name = IdentifierBefore(s, equals - 1);
    } else {
      name = IdentifierBefore(s, before);
    }
    if (name.empty()) return std::nullopt;
    // Here the block belongs to if, for, while, switch or catch, so the search goes on outward.
    if (IsKeyword(name)) continue;
    TEnclosing enclosing{name, {}, *block};
    // A default value is cut off first: "const std::string& text = {}" gives text. A parameter
    // with no name, and the single empty argument of "()", give an empty name.
    for (const TArgument& parameter : Arguments(s, open)) {
      std::string_view declared = parameter.Text.substr(0, FindOutside(parameter.Text, '='));
      std::size_t last = declared.size();
      enclosing.Parameters.emplace_back(IdentifierBefore(declared, last));
    }
    return enclosing;
  }
  return std::nullopt;
}

// The literals of the initializer of the array or list `name` of the source
// ("constexpr std::array<const char*, 5> kTypeKeys = {"a", "b"}").
void ArrayTexts(std::string_view s, std::string_view name, std::vector<TSourceText>& texts) {
  // Only whole-word uses count. A use such as kTypeKeys[i] is followed by something other than "{"
  // and skipped, so only a declaration with "[...] = {", "= {" or "{" is read.
  for (std::size_t at = s.find(name); at != std::string_view::npos; at = s.find(name, at + 1)) {
    if ((at > 0 && IsIdentifierChar(s[at - 1])) ||
        (at + name.size() < s.size() && IsIdentifierChar(s[at + name.size()])))
      continue;
    std::size_t p = at + name.size();
    SkipSpaces(s, p);
    if (p < s.size() && s[p] == '[') p = PastClosing(s, p);
    if (p == std::string_view::npos) continue;
    SkipSpaces(s, p);
    if (p < s.size() && s[p] == '=') ++p;
    SkipSpaces(s, p);
    if (p >= s.size() || s[p] != '{') continue;
    // Each element goes through ArgumentTexts, so conditional elements also give both branches.
    for (const TArgument& element : Arguments(s, p))
      ArgumentTexts(s, element.At, element.At + element.Text.size(), texts);
  }
}

// What the variable `name` may hold where a call passes it, from the function's body
// before the call: the values assigned to it ("const char* key = "..."", "word = a ? "x" :
// "y""), and the list or array a range-for takes it from.
void VariableTexts(std::string_view s, std::string_view name, std::size_t body, std::size_t call,
                   std::vector<TSourceText>& texts) {
  // Only what the body holds before the call is searched, from the "{" of the body up to the
  // call's "(".
  std::string_view scope = s.substr(0, call);
  for (std::size_t at = scope.find(name, body); at != std::string_view::npos;
       at = scope.find(name, at + 1)) {
    if ((at > 0 && IsIdentifierChar(s[at - 1])) || IsIdentifierChar(s[at + name.size()])) continue;
    std::size_t p = at + name.size();
    SkipSpaces(s, p);
    // An assignment, not a comparison: `key = cond ? "x" : "y";` gives x and y.
    if (s[p] == '=' && s[p + 1] != '=') {
      std::size_t end = FindOutside(s, ';', p + 1);
      if (end != std::string_view::npos) ArgumentTexts(s, p + 1, end, texts);
    } else if (s[p] == ':' && s[p + 1] != ':') {  // for (const char* name : range)
      std::size_t from = p + 1;
      SkipSpaces(s, from);
      if (s[from] == '{') {
        for (const TArgument& element : Arguments(s, from))
          ArgumentTexts(s, element.At, element.At + element.Text.size(), texts);
      } else if (std::size_t to = from; IsIdentifierStart(s[from])) {
        while (IsIdentifierChar(s[to])) ++to;
        ArrayTexts(s, s.substr(from, to - from), texts);
      }
    }
  }
}

// Argument is the index of the parameter that carries the text.
struct TTranslating {
  std::string Name;
  std::size_t Argument = 0;
};

// Each call of a translating function: the function, where its "(" is.
template <typename Visit>
void ForEachCall(std::string_view s, const std::vector<TTranslating>& functions, Visit&& visit) {
  // The name must stand as a whole word and be followed by "(", so a search for Translate passes
  // over TranslateFormat.
  for (const TTranslating& function : functions) {
    std::string_view name = function.Name;
    for (std::size_t at = s.find(name); at != std::string_view::npos; at = s.find(name, at + 1)) {
      if (at > 0 && IsIdentifierChar(s[at - 1])) continue;
      std::size_t p = at + name.size();
      if (p < s.size() && IsIdentifierChar(s[p])) continue;
      SkipSpaces(s, p);
      if (p >= s.size() || s[p] != '(') continue;
      // a declaration or definition of a helper is no call
      std::string_view before = IdentifierBefore(s, at);
      if (!before.empty() && before != "return" && before != "throw" && before != "else") continue;
      visit(function, p);
    }
  }
}

// The plain variable an argument names ("key", "kTypeKeys[i]" names kTypeKeys).
std::string_view NamedVariable(std::string_view argument) {
  // "key" gives key and "kTypeKeys[i]" gives kTypeKeys. Anything else after the name, as in "a.b"
  // or "x + y", gives nothing.
  std::size_t end = 0;
  while (end < argument.size() && IsIdentifierChar(argument[end])) ++end;
  if (end == 0 || !IsIdentifierStart(argument[0])) return {};
  std::string_view rest = argument.substr(end);
  if (!rest.empty() && !(rest.front() == '[' && rest.back() == ']')) return {};
  return argument.substr(0, end);
}

}  // namespace

std::vector<TSourceText> TranslatedTexts(std::string_view original) {
  // The search runs on the blanked copy, whose line numbers match the original.
  std::string source = WithoutComments(original);
  std::string_view s = source;
  // Translate and TranslateFormat, then the functions of this source that pass one of
  // their parameters on to them (ReadErrorText(text), Fail(format, error)), to the end
  std::vector<TTranslating> functions = {{"TranslateFormat", 0}, {"Translate", 0}};
  // Repeats until a pass adds no new function name. Since names are only added once, the loop
  // ends. For `void Fail(const char* format, int e)` that calls `TranslateFormat(format)`, {Fail,
  // 0} is added, and the calls of Fail are then searched in turn.
  for (bool found = true; found;) {
    found = false;
    std::vector<TTranslating> more;
    ForEachCall(s, functions, [&](const TTranslating& function, std::size_t open) {
      std::vector<TArgument> arguments = Arguments(s, open);
      if (function.Argument >= arguments.size()) return;
      std::string_view variable = NamedVariable(arguments[function.Argument].Text);
      if (variable.empty()) return;
      std::optional<TEnclosing> enclosing = EnclosingFunction(s, open);
      if (!enclosing) return;
      for (std::size_t i = 0; i < enclosing->Parameters.size(); ++i)
        if (enclosing->Parameters[i] == variable) more.push_back({enclosing->Name, i});
    });
    // Names alone are compared, so a second parameter index found for a known name is dropped.
    for (const TTranslating& candidate : more)
      if (std::ranges::none_of(
              functions, [&](const TTranslating& known) { return known.Name == candidate.Name; })) {
        functions.push_back(candidate);
        found = true;
      }
  }
  std::vector<TSourceText> texts;
  // Second pass: collects texts from the calls of every translating function, both those given and
  // those found.
  ForEachCall(s, functions, [&](const TTranslating& function, std::size_t open) {
    std::vector<TArgument> arguments = Arguments(s, open);
    if (function.Argument >= arguments.size()) return;
    const TArgument& argument = arguments[function.Argument];
    ArgumentTexts(s, argument.At, argument.At + argument.Text.size(), texts);
    std::string_view variable = NamedVariable(argument.Text);
    if (variable.empty()) return;
    std::optional<TEnclosing> enclosing = EnclosingFunction(s, open);
    if (!enclosing) {
      // Outside any function, a variable argument can only be a table of the file.
      ArrayTexts(s, variable, texts);  // a table of the file's
      return;
    }
    if (std::ranges::find(enclosing->Parameters, variable) != enclosing->Parameters.end())
      return;  // the callers' texts count, this function is a translating one
    // Assignments in the function before the call, and the range a range-for takes the variable
    // from.
    VariableTexts(s, variable, enclosing->Body, open, texts);
    // A subscripted argument such as kTypeKeys[i] also looks for a table of that name.
    if (argument.Text.size() > variable.size()) ArrayTexts(s, variable, texts);
  });
  return texts;
}

// Works on the blanked copy, so literals quoted inside comments are not collected.
std::vector<TSourceText> MarkedTextsOfCode(std::string_view original) {
  std::string source = WithoutComments(original);
  std::string_view s = source;
  std::vector<TSourceText> texts;
  for (std::size_t p = 0; p < s.size();) {
    // Character literals are skipped so that a quote inside them opens no string.
    if (s[p] == '\'') {
      p = SkipCharLiteral(s, p);
      continue;
    }
    // Only u8 and L prefixes and R" are taken here; a lone u or U is passed over, and its quote is
    // read as a plain literal.
    bool opensLiteral = s[p] == '"' || (s[p] == 'R' && s.substr(p + 1, 1) == "\"") ||
                        ((s.substr(p, 3) == "u8\"" || s.substr(p, 2) == "L\"") &&
                         (p == 0 || !IsIdentifierChar(s[p - 1])));
    // An R, u8 or L that ends an identifier is no prefix; a plain quote opens a literal wherever
    // it stands.
    if (!opensLiteral || (p > 0 && s[p] != '"' && IsIdentifierChar(s[p - 1]))) {
      ++p;
      continue;
    }
    std::size_t start = p;
    std::string text;
    // A quote that opens no valid literal is passed one character at a time.
    if (!ReadLiterals(s, p, text)) {
      ++p;
      continue;
    }
    // The marker alone is not a key; "|Can" "cel" joins to "|Cancel" and gives Cancel.
    if (text.size() > 1 && text[0] == '|') texts.push_back({text.substr(1), LineAt(s, start)});
  }
  return texts;
}

// Reads raw XML text, so a line number is taken from the position of "<string".
std::vector<TSourceText> MarkedTextsOfUi(std::string_view s) {
  std::vector<TSourceText> texts;
  const std::string_view open = "<string", close = "</string>";
  for (std::size_t at = s.find(open); at != std::string_view::npos; at = s.find(open, at + 1)) {
    std::size_t begin = s.find('>', at);
    // A self-closing "<string/>" holds no text.
    if (begin == std::string_view::npos || s[begin - 1] == '/') continue;
    std::size_t end = s.find(close, begin);
    // Without a closing tag, no later value can be complete either, so the scan stops.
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
      // A numeric entity is decoded in decimal or, after x or X, in hex, and appended through
      // AppendUtf8.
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
      // An unknown or unterminated entity keeps its "&" as plain text, and the characters after it
      // are copied one by one.
      if (value.empty()) {
        text += raw[i];
        continue;
      }
      text += value;
      // Each entity is decoded once: "&amp;lt;" gives "&lt;".
      i = semi;
    }
    if (text.size() > 1 && text[0] == '|') texts.push_back({text.substr(1), LineAt(s, at)});
  }
  return texts;
}

// Flags, then width and precision, then length letters, then the conversion letter: "%-08.2lf" is
// read in full. In "50% off" the space is a flag, so "% o" is reported.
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
      // With no letter after it, the "%" and whatever flags or digits followed it are reported as
      // they stand.
      found.emplace_back(text.substr(i, p - i));  // a lone "%": reported as it stands
    }
  }
  return found;
}

// Each returned row keeps the file line it came from, for error messages.
std::vector<TDictionaryRow> ReadDictionary(const std::string& fileName) {
  // Binary mode translates no line ends, so a "\r" before a line break stays in the last field.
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
    // Empty lines and "#" lines are skipped but still counted, so line numbers match the file.
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    // std::getline yields no empty last field after a trailing tab: "1\tk\tf\t" needs the added
    // empty English field to reach 4.
    if (!line.empty() && line.back() == '\t') fields.emplace_back();
    if (fields.size() != 4)
      throw std::runtime_error(fileName + ":" + std::to_string(number) + ": not 4 fields");
    // The first field must be a number; std::stoi throws std::invalid_argument when it is not.
    rows.push_back({std::stoi(fields[0]), unescape(fields[1], number), unescape(fields[2], number),
                    unescape(fields[3], number), number});
  }
  return rows;
}

std::string Words(std::string_view text) {
  std::string words;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The flags, digits and dots are stepped over, and the loop's ++i then drops the conversion
    // letter: "%04X rows" becomes " rows".
    if (text[i] == '%') {  // a conversion such as %d or %04X is no word
      std::size_t end = i + 1;
      while (end < text.size() &&
             std::string_view("-+ #0123456789.").find(text[end]) != std::string_view::npos)
        ++end;
      i = end;
      words += ' ';
      continue;
    }
    char c = text[i];
    // "&Open" reads as open.
    if (c == '&') continue;  // the accelerator is inside a word
    words += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  std::string cleaned;
  std::istringstream split(words);
  for (std::string word; split >> word;)
    if (word.find('=') == std::string::npos) cleaned += word + ' ';
  return cleaned;
}

bool HasWord(const std::string& text, std::string_view word) {
  // Bytes from 0x80 up are parts of UTF-8 letters and apostrophes join words, so "can" is not
  // found in "can't" but is found in "can." or "can,".
  auto letter = [](char c) {
    return (c >= 'a' && c <= 'z') || static_cast<unsigned char>(c) >= 0x80 || c == '\'';
  };
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    bool before = at == 0 || !letter(text[at - 1]);
    bool after = at + word.size() == text.size() || !letter(text[at + word.size()]);
    if (before && after) return true;
  }
  return false;
}

std::vector<std::string> EnglishWords(std::string_view text) {
  static const char* const kEnglish[] = {
      "the",    "of",      "is",       "are",     "was",      "were",   "been",     "cannot",
      "can",    "could",   "not",      "found",   "with",     "this",   "these",    "your",
      "you",    "must",    "please",   "which",   "from",     "does",   "its",      "too",
      "holds",  "have",    "has",      "and",     "to",       "by",     "at",       "it",
      "for",    "than",    "into",     "where",   "when",     "while",  "should",   "will",
      "would",  "missing", "error",    "invalid", "unknown",  "wrong",  "empty",    "failed",
      "column", "row",     "header",   "footer",  "width",    "height", "left",     "right",
      "bottom", "other",   "size",     "color",   "frame",    "bands",  "title",    "summary",
      "cancel", "browse",  "download", "manual",  "contents", "home",   "settings", "language",
      "layout", "preview", "apply",    "paper",   "margins",  "units",  "select",   "load",
      "read",   "write",   "open",     "save",    "create"};
  // Words lower-cases the text and drops conversions, so "%s" leaves no stray "s" to match.
  std::string words = Words(text);
  std::vector<std::string> found;
  for (const char* word : kEnglish)
    if (HasWord(words, word)) found.emplace_back(word);
  return found;
}

std::vector<std::string> FrenchSigns(std::string_view text) {
  static const char* const kFrench[] = {"le",  "la",  "les",  "des",   "du",   "est",
                                        "une", "pas", "avec", "pour",  "dans", "sur",
                                        "aux", "qui", "que",  "cette", "ces",  "sont"};
  // Each article is reported once at most, however often it occurs.
  std::string words = Words(text);
  std::vector<std::string> found;
  for (const char* word : kFrench)
    if (HasWord(words, word)) found.emplace_back(word);
  // Each accented letter is found as a plain substring and reported once at most.
  for (std::string_view letter : {"é", "è", "ê", "à", "â", "ç", "ô", "û", "î", "ù", "ë", "ï"})
    if (words.find(letter) != std::string::npos) found.emplace_back(letter);
  for (std::string_view elision : {"l'", "d'", "n'", "qu'"})
    for (std::size_t at = words.find(elision); at != std::string::npos;
         at = words.find(elision, at + 1))
      if ((at == 0 || words[at - 1] == ' ') && at + elision.size() < words.size() &&
          words[at + elision.size()] != ' ') {
        found.emplace_back(elision);
        break;
      }
  return found;
}

}  // namespace sorbelin::testing
