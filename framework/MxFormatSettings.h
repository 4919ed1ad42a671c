// Dates, times and numbers as the user writes them: process-wide format settings taken
// from the user's locale (until the settings files fix them), and the readers of
// integers, numbers, dates and times.
#pragma once

#include <string>
#include <string_view>

namespace sorbelin {

// The integer in the text (decimal, or hexadecimal after "$" or "0x"; surrounding spaces
// allowed), or the default when the text is empty or holds no integer of int's range.
int StrToIntDef(std::string_view text, int defaultValue);
// The same, raising EConvertError ("'%s' n'est pas un nombre entier valide").
int StrToInt(std::string_view text);

// Days since 30 December 1899; the fraction is the time of day.
using TDateTime = double;

struct TFormatSettings {
  std::string ShortDateFormat = "dd/MM/yyyy";  // order of d, M and y gives the reading order
  char DateSeparator = '/';
  char TimeSeparator = ':';
  char DecimalSeparator = '.';
};

// The process-wide settings: the user's locale until SetFormatSettings fixes them.
const TFormatSettings& FormatSettings();
void SetFormatSettings(const TFormatSettings& settings);
// The settings of the user's locale (LC_ALL, LC_TIME, LC_NUMERIC, LANG), read without
// changing the process's locale; "dd/MM/yyyy" with "." when the locale is unknown. The C
// and POSIX locales, which name no convention (the usual locale of cron jobs and
// services), give ISO 8601 dates: "yyyy-MM-dd". Years always have four digits.
TFormatSettings LocaleFormatSettings();
// The date format with every year of one or two digits ("yy") widened to four ("yyyy"):
// dates are never written without their century, whatever a locale or a setting says.
std::string WithFourDigitYears(std::string_view dateFormat);

TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond = 0);
void DecodeDate(TDateTime date, int& year, int& month, int& day);

// Readers of dates, times and numbers in the process-wide format settings. A text that
// does not read raises EConvertError ("'%s' n'est pas une date valide" and the like).
TDateTime StrToDate(std::string_view text);
TDateTime StrToTime(std::string_view text);
TDateTime StrToDateTime(std::string_view text);
double StrToFloat(std::string_view text);
bool TryStrToDate(std::string_view text, TDateTime& value);
bool TryStrToTime(std::string_view text, TDateTime& value);
bool TryStrToDateTime(std::string_view text, TDateTime& value);
bool TryStrToFloat(std::string_view text, double& value);

// Types D and @: the value must be a typed date (ReadTypedDate with DateEntryPattern); type
// N: it must read as a number; other types pass. A failure raises EMxException with
// `message` (a format, translated) given the value and the translated type word ("un
// nombre", or "une date" followed by the expected form).
void ValidateValue(char typeLetter, std::string_view value, std::string_view message);

// --- dates typed by users ---
// Every date a user types (filter and formula constants, criteria, prompt answers, values
// stored with prompt controls, -P answers) is read by one rule, whatever the locale: three
// numbers in the order of a date editor pattern ("d/m/y", the order of every dialect the
// installation ships; the letters d, m and y separated by punctuation), or an ISO 8601
// date (yyyy-mm-dd), since a first number of four digits can only be a year. Numbers are
// separated by / - . , ; : ' or spaces. A year of one or two digits is widened to the
// year within fifty years of today. The date must exist in the calendar.
struct TTypedDate {
  int Year = 0;
  int Month = 0;
  int Day = 0;
};
bool ReadTypedDate(std::string_view text, std::string_view editorPattern, TTypedDate& date);
// The date as it is stored: in the pattern's order, two-digit day and month, four-digit
// year, separated by "/" (31/12/1999 for d/m/y).
std::string WriteTypedDate(const TTypedDate& date, std::string_view editorPattern);
// The form shown to users, translated: "jj/mm/aaaa" for d/m/y.
std::string TypedDateForm(std::string_view editorPattern);
// The typed text as stored (WriteTypedDate of ReadTypedDate); EConvertError "La date %s
// doit être de la forme %s" when it is no date of that rule.
std::string NormaliseTypedDate(std::string_view text, std::string_view editorPattern);
// The date editor pattern when a dialect gives none.
inline constexpr std::string_view kDefaultDateEditor = "d/m/y";
// The pattern of the entries that belong to no statement yet (prompt answers, stored
// values, the checks of constants): the default dialect's, set when the reference tables
// load; kDefaultDateEditor until then.
const std::string& DateEntryPattern();
void SetDateEntryPattern(std::string_view editorPattern);

}  // namespace sorbelin
