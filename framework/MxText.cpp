/*
 * UTF-8 text helpers built on one decoder. DecodeUtf8 reads a code point and rejects malformed,
 * overlong, surrogate and out-of-range sequences, and the conversion, case, comparison and XML
 * filters walk texts through it. Code page 1252 maps through a 32-entry table for bytes 0x80 to
 * 0x9F, and every other byte stands for itself. Where decoding fails, the case mapping and
 * comparison carry the raw byte through, while the conversions refuse the text. FormatArgs checks
 * each directive's argument kind before any number reaches snprintf.
 */
#include "framework/MxText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "framework/MxExceptions.h"

namespace sorbelin {
namespace {

// Code points of bytes 0x80 to 0x9F; the undefined ones keep their own value.
constexpr char16_t kHighRange[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes outside 0x80 to 0x9F are their own code point.
char32_t ByteToCodePoint(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) return kHighRange[byte - 0x80];
  return byte;
}

// Byte of a code point, or -1 when code page 1252 has none.
int CodePointToByte(char32_t code) {
  // The reverse of ByteToCodePoint: the direct ranges first, then a linear search of the table. A
  // code point in 0x80 to 0x9F therefore maps only if the table lists it.
  if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<int>(code);
  for (int i = 0; i < 32; ++i)
    if (kHighRange[i] == code) return 0x80 + i;
  return -1;
}

// Decodes one code point at `pos`; false on malformed UTF-8.
bool DecodeUtf8(std::string_view text, size_t& pos, char32_t& code) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  int extra;
  if (lead < 0x80) {
    code = lead;
    extra = 0;
  } else if ((lead & 0xE0) == 0xC0 && lead >= 0xC2) {
    code = lead & 0x1F;
    extra = 1;
  } else if ((lead & 0xF0) == 0xE0) {
    code = lead & 0x0F;
    extra = 2;
  } else if ((lead & 0xF8) == 0xF0 && lead <= 0xF4) {
    code = lead & 0x07;
    extra = 3;
  } else {
    return false;
  }
  // The last continuation byte sits at pos + extra, which must lie inside the text.
  if (pos + extra >= text.size() && extra > 0) return false;
  for (int i = 1; i <= extra; ++i) {
    unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) return false;
    code = (code << 6) | (next & 0x3F);
  }
  // Example: E0 80 80 decodes to 0, below 0x800, and is refused as overlong, while ED A0 80 gives
  // 0xD800, a surrogate.
  if ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
      (extra == 3 && (code < 0x10000 || code > 0x10FFFF)))
    return false;
  // pos moves only on success, so a caller that gets false still points at the bad lead byte.
  pos += extra + 1;
  return true;
}

char32_t FoldUpper(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  // Letters in 0xE0 to 0xFE, except 0xF7, shift down 32 as ASCII does. The switch covers the code
  // page 1252 letters whose capitals lie outside that block.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  switch (c) {
    case 0xFF:
      return 0x178;
    case 0x161:
      return 0x160;
    case 0x153:
      return 0x152;
    case 0x17E:
      return 0x17D;
    default:
      return c;
  }
}

char32_t FoldLower(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  switch (c) {
    case 0x178:
      return 0xFF;
    case 0x160:
      return 0x161;
    case 0x152:
      return 0x153;
    case 0x17D:
      return 0x17E;
    default:
      return c;
  }
}

template <typename Fold>
std::string MapCase(std::string_view text, Fold fold) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t code;
    size_t start = pos;
    // A malformed byte is copied alone and decoding resumes at the next byte, so case mapping
    // never drops data.
    if (!DecodeUtf8(text, pos, code)) {  // keep malformed bytes as they are
      out += text[start];
      pos = start + 1;
      continue;
    }
    AppendUtf8(out, fold(code));
  }
  return out;
}

// ASCII white space only. Bytes of multi-byte UTF-8 characters are all 0x80 or above, so trimming
// never cuts into one.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

}  // namespace

void AppendUtf8(std::string& out, char32_t code) {
  // Example: U+00E9 gives C3 A9, that is 0xC0 | (0xE9 >> 6) and 0x80 | (0xE9 & 0x3F).
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

namespace {

// Walks the text's characters, handing each that XML can hold to `keep` (its bytes); the
// characters it cannot hold are skipped. False when one was skipped.
template <typename Keep>
bool EachXmlChar(std::string_view utf8, TXmlControls controls, Keep&& keep) {
  bool whole = true;
  for (size_t pos = 0; pos < utf8.size();) {
    auto byte = static_cast<unsigned char>(utf8[pos]);
    if (byte >= 0x20 && byte < 0x80) {  // the usual case, decoded at once
      keep(utf8.substr(pos++, 1));
      continue;
    }
    size_t start = pos;
    char32_t code;
    bool held = DecodeUtf8(utf8, pos, code);
    // DecodeUtf8 left pos unchanged, so the stray byte is stepped over by itself and the walk
    // resumes on the next one.
    if (!held)
      ++pos;  // a stray byte
    else if (code < 0x20)
      held = controls == TXmlControls::Keep || code == '\t' || code == '\n' || code == '\r';
    else
      held = code != 0xFFFE && code != 0xFFFF;
    // A rejected character makes the result false, but the walk goes on so WithoutNonXmlChars
    // still gets the rest.
    if (held)
      keep(utf8.substr(start, pos - start));
    else
      whole = false;
  }
  return whole;
}

}  // namespace

bool HoldsNonXmlChars(std::string_view utf8, TXmlControls controls) {
  return !EachXmlChar(utf8, controls, [](std::string_view) {});
}

std::string WithoutNonXmlChars(std::string_view utf8, TXmlControls controls) {
  std::string out;
  out.reserve(utf8.size());
  EachXmlChar(utf8, controls, [&out](std::string_view character) { out += character; });
  return out;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  // The reserve allows for about one byte in eight needing a second UTF-8 byte. The string grows
  // beyond it when needed.
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80)
      out += c;
    else
      AppendUtf8(out, ByteToCodePoint(byte));
  }
  return out;
}

bool IsValidUtf8(std::string_view bytes) {
  char32_t code = 0;
  for (size_t pos = 0; pos < bytes.size();)
    if (!DecodeUtf8(bytes, pos, code)) return false;
  return true;
}

bool Utf8ToCp1252(std::string_view utf8, std::string& out) {
  out.clear();
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    auto lead = static_cast<unsigned char>(utf8[pos]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++pos;
      continue;
    }
    char32_t code;
    // Either failure returns at once, which lets StringsToBuffer refuse the text and ListToBuffer
    // skip it.
    if (!DecodeUtf8(utf8, pos, code)) return false;
    int byte = CodePointToByte(code);
    if (byte < 0) return false;
    out += static_cast<char>(byte);
  }
  return true;
}

int FirstNonCp1252Char(std::string_view utf8, char32_t* codePoint) {
  size_t pos = 0;
  int index = 0;
  while (pos < utf8.size()) {
    char32_t code;
    size_t start = pos;
    if (!DecodeUtf8(utf8, pos, code)) {
      // A malformed byte is reported by its raw byte value, at the index it would have had.
      if (codePoint) *codePoint = static_cast<unsigned char>(utf8[start]);
      return index;
    }
    if (CodePointToByte(code) < 0) {
      if (codePoint) *codePoint = code;
      return index;
    }
    // index counts characters, not bytes. Example: "aé中" gives 2 with codePoint 0x4E2D.
    ++index;
  }
  return -1;
}

std::string AnsiUpperCase(std::string_view text) { return MapCase(text, FoldUpper); }
std::string AnsiLowerCase(std::string_view text) { return MapCase(text, FoldLower); }

std::string Capitalised(std::string_view text) {
  std::string lower = AnsiLowerCase(text);
  if (lower.empty()) return lower;
  // Only the first character's bytes are upper-cased. Lowering the whole text first makes the rest
  // lower even when it was all capitals.
  size_t first = Utf8CharLength(lower, 0);
  return AnsiUpperCase(std::string_view(lower).substr(0, first)) + lower.substr(first);
}

std::string UpperCaseAscii(std::string_view text) {
  // Bytes 0x80 and above are untouched, so non-ASCII letters keep their case and the UTF-8 stays
  // intact.
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

int AnsiCompareText(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    char32_t ca, cb;
    size_t si = i, sj = j;
    // A malformed byte compares by its raw byte value and consumes one byte.
    if (!DecodeUtf8(a, i, ca)) ca = static_cast<unsigned char>(a[si]), i = si + 1;
    if (!DecodeUtf8(b, j, cb)) cb = static_cast<unsigned char>(b[sj]), j = sj + 1;
    ca = FoldLower(ca);
    cb = FoldLower(cb);
    // Order follows folded code points, not any locale collation. Example: "École" against "ecole"
    // folds É to 0xE9, which is above 'e' (0x65), so the result is 1.
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // When one text is a prefix of the other after folding, the longer one sorts after.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

bool SameText(std::string_view a, std::string_view b) { return AnsiCompareText(a, b) == 0; }

bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::string TrimLeft(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && IsSpace(text[start])) ++start;
  return std::string(text.substr(start));
}

std::string TrimRight(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && IsSpace(text[end - 1])) --end;
  return std::string(text.substr(0, end));
}

std::string Trim(std::string_view text) { return TrimLeft(TrimRight(text)); }

bool StartsWithText(std::string_view text, std::string_view prefix) {
  // The first prefix.size() bytes of text are compared, so a case variant must have the prefix's
  // byte length. Every fold here keeps the UTF-8 length.
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

bool EndsWithText(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && SameText(text.substr(text.size() - suffix.size()), suffix);
}

size_t Utf8Length(std::string_view text) {
  size_t count = 0;
  // Counts every byte that is not a continuation byte (10xxxxxx), so a stray continuation byte
  // adds nothing.
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

size_t Utf8CharLength(std::string_view text, size_t pos) {
  auto lead = static_cast<unsigned char>(text[pos]);
  // The length comes from the lead byte alone, and any byte below 0xC0, a stray continuation
  // included, counts as 1. pos must lie inside the text.
  size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return std::min(length, text.size() - pos);
}

std::string FormatArgs(std::string_view format, const std::vector<FormatArg>& args) {
  std::string out;
  out.reserve(format.size() + 32);
  size_t next = 0;
  // Every misuse ends in EConvertError naming the format, so snprintf is only reached with an
  // argument of the matching kind.
  const auto fail = [&](const char* why) {
    throw EConvertError("Format '" + std::string(format) +
                        "' invalid or incompatible with argument (" + why + ")");
  };
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%') {
      out += c;
      continue;
    }
    size_t start = i++;
    if (i < format.size() && format[i] == '%') {
      out += '%';
      continue;
    }
    std::string directive = "%";
    // Flags, then width and precision digits, are gathered into a directive that the numeric cases
    // hand to snprintf.
    while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos)
      directive += format[i++];
    while (i < format.size() &&
           (std::isdigit(static_cast<unsigned char>(format[i])) || format[i] == '.'))
      directive += format[i++];
    if (i >= format.size()) fail("unfinished directive");
    char kind = format[i];
    if (directive.size() > 12) fail("directive too long");
    // Each directive takes the next argument in order. Surplus arguments are ignored.
    if (next >= args.size()) fail("missing argument");
    const FormatArg& arg = args[next++];
    char buffer[512];
    switch (kind) {
      case 's': {
        std::string text;
        if (auto* s = std::get_if<std::string>(&arg))
          text = *s;
        else if (auto* n = std::get_if<long long>(&arg))
          text = std::to_string(*n);
        else
          fail("%s given a float");
        // width and precision count characters, as the messages expect
        size_t dot = directive.find('.');
        if (dot != std::string::npos) {
          // Precision and width count code points rather than bytes. Example: "%5.2s" with "été"
          // cuts to "ét" (3 bytes, 2 characters), then prepends 3 spaces.
          size_t precision = std::strtoul(directive.c_str() + dot + 1, nullptr, 10);
          if (Utf8Length(text) > precision) {
            size_t pos = 0, chars = 0;
            while (pos < text.size() && chars < precision) {
              ++pos;
              while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80)
                ++pos;
              ++chars;
            }
            text.resize(pos);
          }
          directive.resize(dot);
        }
        bool left = directive.find('-') != std::string::npos;
        // The search starts at the first nonzero digit, so the 0 flag is skipped and padding is
        // always spaces.
        size_t digits = directive.find_first_of("123456789");
        size_t width = digits == std::string::npos ? 0 : std::stoul(directive.substr(digits));
        size_t length = Utf8Length(text);
        if (length < width) {
          std::string pad(width - length, ' ');
          if (left)
            text += pad;
          else
            text.insert(0, pad);
        }
        out += text;
        break;
      }
      case 'd':
      case 'u':
      case 'x':
      case 'X': {
        auto* n = std::get_if<long long>(&arg);
        if (!n) fail("integer directive given another kind");
        directive += "ll";
        directive += kind;
        std::snprintf(buffer, sizeof buffer, directive.c_str(), *n);
        out += buffer;
        break;
      }
      case 'c': {
        auto* n = std::get_if<long long>(&arg);
        if (!n) fail("%c given another kind");
        std::string one;
        // Values outside the code point range write nothing.
        if (*n >= 0 && *n < 0x110000) AppendUtf8(one, static_cast<char32_t>(*n));
        out += one;
        break;
      }
      case 'f':
      case 'g':
      case 'e':
      case 'n': {
        double value = 0;
        if (auto* d = std::get_if<double>(&arg))
          value = *d;
        else if (auto* n = std::get_if<long long>(&arg))
          value = static_cast<double>(*n);
        else
          fail("float directive given a text");
        // %n prints as a fixed-point number, never as printf's character count.
        directive += (kind == 'n' ? 'f' : kind);
        std::snprintf(buffer, sizeof buffer, directive.c_str(), value);
        out += buffer;
        break;
      }
      default:
        (void)start;
        fail("unknown directive");
    }
  }
  return out;
}

}  // namespace sorbelin
