// Typed entry fields of the prompt dialogs: the input mask of each column type and the
// reading of what the user typed into such a field.
#pragma once

#include <string>
#include <string_view>

namespace sorbelin {

// Kind of a typed entry field, remembered in the field's tag.
enum TMaskKind : int {
  mkNone = -1,
  mkTime = 0,
  mkText = 1,
  mkDate = 2,
  mkLogical = 3,
  mkNumber = 4,
  mkDateTime = 5,
};

TMaskKind MaskKindOf(char typeLetter);
// D and @: values typed as dates (the rule of typed dates, MxFormatSettings.h).
inline bool IsDateLetter(char typeLetter) {
  const TMaskKind kind = MaskKindOf(typeLetter);
  return kind == mkDate || kind == mkDateTime;
}
// The input mask of a field of that type letter (T, A, D, L, N, @); A takes `length`
// characters (250 when 0); unknown letters have no mask.
std::string MaskForType(char typeLetter, int length);
// The value of a typed entry field from its text: trimmed; time and number also lose every
// "_" and space, then must read as their kind (a number loses a final decimal separator
// first); date and date and time lose every "_" and are read by the rule of typed dates
// (NormaliseTypedDate with DateEntryPattern: a date, without a time of day), which gives
// the stored form;
// logical gives "T" or "F" from its first letter (T, O, Y give T; F, N give F). Raises
// EConvertError when the text does not read.
std::string ReadMaskText(TMaskKind kind, std::string_view text);
std::string ReadMaskText(char typeLetter, std::string_view text);

}  // namespace sorbelin
