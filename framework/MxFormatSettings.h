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
// The same, raising EConvertError ("'%s' is not a valid integer value").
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
// does not read raises EConvertError ("'%s' is not a valid date" and the like).
TDateTime StrToDate(std::string_view text);
TDateTime StrToTime(std::string_view text);
TDateTime StrToDateTime(std::string_view text);
double StrToFloat(std::string_view text);
bool TryStrToDate(std::string_view text, TDateTime& value);
bool TryStrToTime(std::string_view text, TDateTime& value);
bool TryStrToDateTime(std::string_view text, TDateTime& value);
bool TryStrToFloat(std::string_view text, double& value);

// Type D: the value must read as a date; type N: as a number; other types pass. A failure
// raises EMxException with `message` (a format, translated) given the value and the
// translated type word ("une date" or "un nombre").
void ValidateValue(char typeLetter, std::string_view value, std::string_view message);

}  // namespace sorbelin
