// Text helpers shared by every module: code page 1252 <-> UTF-8 at the file boundary,
// comparisons without regard to case, trimming and the printf-like Format used for
// every message. Texts are UTF-8 in memory; files hold code page 1252.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sorbelin {

// --- code page 1252 ---
// Every byte has a code point: the five bytes that code page 1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control of the same value, so that any
// file reads and writes back unchanged.
std::string Cp1252ToUtf8(std::string_view bytes);
// False when the text is not valid UTF-8 or holds a character that code page 1252
// cannot store; `out` then holds the bytes converted so far.
bool Utf8ToCp1252(std::string_view utf8, std::string& out);
// Position (in code points) and code point of the first character code page 1252
// cannot hold, for messages; -1 when the text converts.
int FirstNonCp1252Char(std::string_view utf8, char32_t* codePoint = nullptr);
// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points
// beyond U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// --- case ---
// Letters of code page 1252 (ASCII, Latin-1 and Š, Œ, Ž, Ÿ) fold; others stay.
std::string AnsiUpperCase(std::string_view text);
std::string AnsiLowerCase(std::string_view text);
std::string UpperCaseAscii(std::string_view text);
// The text in lower case with its first character in upper case ("ORDERS" gives "Orders").
std::string Capitalised(std::string_view text);
int AnsiCompareText(std::string_view a, std::string_view b);  // <0, 0, >0 without regard to case
bool SameText(std::string_view a, std::string_view b);
bool SameTextAscii(std::string_view a, std::string_view b);

// --- small tools ---
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
bool StartsWithText(std::string_view text, std::string_view prefix);  // without regard to case
bool EndsWithText(std::string_view text, std::string_view suffix);    // without regard to case
// Number of code points of a UTF-8 text.
size_t Utf8Length(std::string_view text);
// Length in bytes of the UTF-8 character starting at `pos` (1 for a stray byte), never
// beyond the end of the text.
size_t Utf8CharLength(std::string_view text, size_t pos);
// Appends the UTF-8 bytes of one code point.
void AppendUtf8(std::string& out, char32_t code);
// What an XML 1.0 document cannot hold: control characters other than tab, line feed and
// carriage return, U+FFFE, U+FFFF, and bytes that are no UTF-8. A document holding one of
// them is refused whole by the programs that read it. A writer with an escape of its own
// for control characters (a workbook's _x000B_) keeps them.
enum class TXmlControls { Drop, Keep };
bool HoldsNonXmlChars(std::string_view utf8, TXmlControls controls = TXmlControls::Drop);
// The text without them.
std::string WithoutNonXmlChars(std::string_view utf8, TXmlControls controls = TXmlControls::Drop);

// --- formatting ---
// One argument of Format: an integer, a float or a text.
using FormatArg = std::variant<long long, double, std::string>;

// printf-like formatting with %s, %d, %u, %x, %X, %f, %g, %e, %c and %% (flags, width and
// precision allowed). A directive whose argument is missing or of another kind raises
// EConvertError naming the format, so that a bad message never reads memory it should not.
std::string FormatArgs(std::string_view format, const std::vector<FormatArg>& args);

template <typename T>
FormatArg ToFormatArg(const T& value) {
  if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {  // bool too
    return static_cast<long long>(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<double>(value);
  } else {
    return std::string(value);
  }
}

template <typename... Args>
std::string Format(std::string_view format, const Args&... args) {
  return FormatArgs(format, std::vector<FormatArg>{ToFormatArg(args)...});
}

}  // namespace sorbelin
