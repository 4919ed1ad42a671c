/*
 * Builds the input mask for each column type letter and turns the text typed into such a field
 * back into a stored value. MaskKindOf maps a letter, in either case or '@', to a TMaskKind, and
 * both MaskForType and ReadMaskText dispatch on that kind, so a new type needs a case in
 * MaskKindOf first. Time and number text is parsed only to raise on bad input, and the cleaned
 * text, not the parsed value, is returned.
 */
#include "framework/MxEntryMasks.h"

#include "framework/MxExceptions.h"
#include "framework/MxFormatSettings.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"

namespace sorbelin {
namespace {

// Works byte by byte, so chars should hold single-byte characters such as "_" and space.
std::string RemoveChars(std::string_view text, std::string_view chars) {
  std::string result;
  for (char c : text)
    if (chars.find(c) == std::string_view::npos) result += c;
  return result;
}

}  // namespace

TMaskKind MaskKindOf(char typeLetter) {
  switch (typeLetter) {
    case 'T':
    case 't':
      return mkTime;
    case 'A':
    case 'a':
      return mkText;
    case 'D':
    case 'd':
      return mkDate;
    case 'L':
    case 'l':
      return mkLogical;
    case 'N':
    case 'n':
      return mkNumber;
    case '@':
      return mkDateTime;
    default:
      return mkNone;
  }
}

std::string MaskForType(char typeLetter, int length) {
  switch (MaskKindOf(typeLetter)) {
    case mkTime:
      return "!90:00:00;1;_";
    case mkText:
      // A text mask repeats 'c' once per allowed character, and a length of 0 or less gives 250:
      // length 3 yields "!ccc;1; ".
      return "!" + std::string(static_cast<size_t>(length > 0 ? length : 250), 'c') + ";1; ";
    case mkDate:
    case mkDateTime:
      return "!90/00/0000;1;_";
    case mkLogical:
      return "!cccc;1; ";
    case mkNumber:
      // The separator is read from the current format settings on each call, so with ',' the mask
      // is "!#9999999,999999;1; ".
      return std::string("!#9999999") + FormatSettings().DecimalSeparator + "999999;1; ";
    default:
      return {};
  }
}

std::string ReadMaskText(TMaskKind kind, std::string_view text) {
  std::string value = Trim(text);
  switch (kind) {
    case mkTime:
      value = RemoveChars(value, "_ ");
      // Parsed only so that text which is not a time raises; the parsed result is discarded.
      StrToTime(value);
      return value;
    case mkDate:
    case mkDateTime:
      // a date is read by the one rule of typed dates, whatever the locale, and stored in
      // the form that rule writes
      return NormaliseTypedDate(Trim(RemoveChars(value, "_")), DateEntryPattern());
    case mkNumber: {
      value = RemoveChars(value, "_ ");
      // With ',' as separator, "12," is read as "12".
      if (!value.empty() && value.back() == FormatSettings().DecimalSeparator) value.pop_back();
      StrToFloat(value);
      return value;
    }
    case mkLogical: {
      // Only the first UTF-8 character is upper-cased and tested, so "oui" gives "T" and "non"
      // gives "F"; empty text raises EConvertError.
      std::string first =
          value.empty() ? std::string() : AnsiUpperCase(value.substr(0, Utf8CharLength(value, 0)));
      if (first == "T" || first == "O" || first == "Y") return "T";
      if (first == "F" || first == "N") return "F";
      throw EConvertError(Translate("La valeur n'est pas de type logique ([Y|O|T|N|F]..)"));
    }
    default:
      return value;
  }
}

std::string ReadMaskText(char typeLetter, std::string_view text) {
  return ReadMaskText(MaskKindOf(typeLetter), text);
}

}  // namespace sorbelin
