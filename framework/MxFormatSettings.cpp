/*
 * Parses integers, floats, dates and times as users type them and converts dates to TDateTime, a
 * count of days since the epoch in EncodeDate with the time of day as a fraction. The separators
 * and date order come from one process-wide TFormatSettings. It is built from the C library locale
 * on first use, and SetFormatSettings can replace it. TScanner reads a date or time left to right
 * through one position that skips spaces; the TryStrTo functions require it to reach the end, and
 * the StrTo functions throw EConvertError when it does not. A second static, the date entry
 * pattern, fixes the day, month and year order that ReadTypedDate, WriteTypedDate, TypedDateForm
 * and ValidateValue use.
 */
#include "framework/MxFormatSettings.h"

#include <langinfo.h>
#include <locale.h>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

#include "framework/MxExceptions.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"

namespace sorbelin {
namespace {

enum class TDateOrder { doDMY, doMDY, doYMD };

// The first d, m or y letter decides the order: "MM/dd/yy" gives doMDY and "yyyy-MM-dd" gives
// doYMD. A format with none of them counts as doDMY.
TDateOrder DateOrder(const std::string& format) {
  for (char c : format) {
    switch (c) {
      case 'd':
      case 'D':
        return TDateOrder::doDMY;
      case 'm':
      case 'M':
        return TDateOrder::doMDY;
      case 'y':
      case 'Y':
        return TDateOrder::doYMD;
      default:
        break;
    }
  }
  return TDateOrder::doDMY;
}

// localtime_r counts tm_year from 1900; the result is the pivot for two-digit years in
// TScanner::Date and ReadTypedDate.
int CurrentYear() {
  std::time_t now = std::time(nullptr);
  struct tm local;
  ::localtime_r(&now, &local);
  return local.tm_year + 1900;
}

// Two-digit years land in the hundred years that start this many years before the current year.
// With a current year of 2030 the base is 1980, so 85 becomes 1985, and 40 becomes 1940, which is
// below the base and is moved to 2040.
constexpr int kTwoDigitYearWindow = 50;

// Reads dates and times the way users type them, in the process-wide format settings.
class TScanner {
 public:
  explicit TScanner(std::string_view text) : text_(text) {}
  bool AtEnd() {
    SkipBlanks();
    return pos_ >= text_.size();
  }
  size_t Position() const { return pos_; }
  void SetPosition(size_t pos) { pos_ = pos; }
  void SkipBlanks() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }
  // At most nine digits are taken so that value cannot overflow an int, and a tenth digit fails
  // the number. The position stays past the digits and blanks already read even when the call
  // returns false.
  bool Number(int& value, int& digits) {
    SkipBlanks();
    value = 0;
    digits = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      if (digits >= 9) return false;
      value = value * 10 + (text_[pos_] - '0');
      ++digits;
      ++pos_;
    }
    return digits > 0;
  }
  bool Char(char c) {
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool Word(std::string_view word) {
    SkipBlanks();
    if (text_.size() - pos_ < word.size()) return false;
    if (!SameTextAscii(text_.substr(pos_, word.size()), word)) return false;
    pos_ += word.size();
    return true;
  }

  // Reads two or three numbers joined by DateSeparator, with blanks allowed around them. With only
  // two numbers the year is the current one, and a year-first order is read as month then day. For
  // example, in day-month-year order with '.', "5.3.31" gives day 5, month 3 and a two-digit year
  // 31 that is then moved into the window.
  bool Date(TDateTime& result) {
    const TFormatSettings& settings = FormatSettings();
    char separator = settings.DateSeparator;
    int n1, n2, n3 = 0, l1, l2, l3 = 0;
    if (!Number(n1, l1) || !Char(separator) || !Number(n2, l2)) return false;
    bool three = false;
    // A separator with no number after it is given back, so the caller's end check sees it and
    // fails.
    size_t afterSecond = pos_;
    if (Char(separator)) {
      if (Number(n3, l3))
        three = true;
      else
        pos_ = afterSecond;
    }
    int year, month, day, yearDigits;
    TDateOrder order = DateOrder(settings.ShortDateFormat);
    if (!three) {
      year = CurrentYear();
      yearDigits = 4;
      if (order == TDateOrder::doDMY) {
        day = n1;
        month = n2;
      } else {
        month = n1;
        day = n2;
      }
    } else {
      switch (order) {
        case TDateOrder::doDMY:
          day = n1, month = n2, year = n3, yearDigits = l3;
          break;
        case TDateOrder::doMDY:
          month = n1, day = n2, year = n3, yearDigits = l3;
          break;
        default:
          year = n1, yearDigits = l1, month = n2, day = n3;
          break;
      }
      // Formats that end with the separator ("yyyy.MM.dd.") may have it typed too.
      size_t beforeTrailing = pos_;
      if (!Char(separator)) pos_ = beforeTrailing;
    }
    // One- and two-digit years are windowed; a two-part date sets yearDigits to 4 so its current
    // year is kept.
    if (yearDigits <= 2) {
      int base = CurrentYear() - kTwoDigitYearWindow;
      year += base / 100 * 100;
      if (year < base) year += 100;
    }
    // Values below 1 are rejected before the casts to unsigned. date.ok() then rejects days past
    // the month's end, such as 31 in April or 29 in February of a non-leap year.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    std::chrono::year_month_day date{std::chrono::year(year),
                                     std::chrono::month(static_cast<unsigned>(month)),
                                     std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok()) return false;
    result = EncodeDate(year, month, day);
    return true;
  }

  // Reads an hour, optional minutes, then optional seconds, then an optional fraction after
  // DecimalSeparator. The fraction has one to three digits and is scaled to milliseconds, so ".5"
  // gives 500 and ".05" gives 50. A bare hour is accepted only with AM or PM, so "3 PM" gives
  // 15:00.
  bool Time(TDateTime& result) {
    const TFormatSettings& settings = FormatSettings();
    char separator = settings.TimeSeparator;
    int hour, minute = 0, second = 0, millisecond = 0, digits;
    if (!Number(hour, digits)) return false;
    bool hasMinutes = false;
    if (Char(separator)) {
      if (!Number(minute, digits)) return false;
      hasMinutes = true;
      if (Char(separator)) {
        if (!Number(second, digits)) return false;
        if (Char(settings.DecimalSeparator)) {
          if (!Number(millisecond, digits) || digits > 3) return false;
          for (int i = digits; i < 3; ++i) millisecond *= 10;
        }
      }
    }
    int meridiem = 0;  // 1 AM, 2 PM
    if (Word("AM"))
      meridiem = 1;
    else if (Word("PM"))
      meridiem = 2;
    if (!hasMinutes && meridiem == 0) return false;
    // On the 12-hour clock, 12 AM becomes hour 0 and 12 PM becomes hour 12.
    if (meridiem != 0) {
      if (hour < 1 || hour > 12) return false;
      if (hour == 12) hour = 0;
      if (meridiem == 2) hour += 12;
    }
    if (hour > 23 || minute > 59 || second > 59) return false;
    result = EncodeTime(hour, minute, second, millisecond);
    return true;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// The short date format of a strftime date format ("%d.%m.%Y" gives "dd.MM.yyyy").
std::string DateFormatFromStrftime(std::string_view format) {
  std::string result;
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%') {
      result += c;
      continue;
    }
    // Skips the E and O modifiers and the flag characters after '%'. A '%' at the very end stops
    // the scan, and conversions with no counterpart, such as %A, add nothing.
    ++i;
    while (i < format.size() && std::strchr("EO_-0^#", format[i])) ++i;
    if (i >= format.size()) break;
    switch (format[i]) {
      case 'd':
        result += "dd";
        break;
      case 'e':
        result += "d";
        break;
      case 'm':
        result += "MM";
        break;
      case 'y':
        result += "yy";
        break;
      case 'Y':
      case 'C':
        result += "yyyy";
        break;
      case 'D':
        result += "MM/dd/yy";
        break;
      case 'F':
        result += "yyyy-MM-dd";
        break;
      case 'b':
      case 'h':
      case 'B':
        result += "MMM";
        break;
      case '%':
        result += '%';
        break;
      default:
        break;
    }
  }
  return result;
}

// Returns the first ASCII character that is not a letter, a space or '%': "dd.MM.yyyy" gives '.'.
// A format with no such character gives the fallback.
char FirstSeparator(std::string_view format, char fallback) {
  for (char c : format) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && c != ' ' && c != '%' && static_cast<unsigned char>(c) < 0x80) return c;
  }
  return fallback;
}

// The time separator of a strftime time format: the first character after a conversion.
char TimeSeparatorFromStrftime(std::string_view format) {
  // %T and %R both imply ':'. Otherwise the separator is the character two places after a '%',
  // which is what follows a one-letter conversion: "%H.%M" gives '.'.
  if (format.find("%T") != std::string_view::npos || format.find("%R") != std::string_view::npos)
    return ':';
  for (size_t i = 0; i + 2 < format.size(); ++i) {
    if (format[i] != '%') continue;
    char next = format[i + 2];
    if (next != '%' && next != ' ' && static_cast<unsigned char>(next) < 0x80) return next;
  }
  return ':';
}

// The static is built once, on the first call, from LocaleFormatSettings. SetFormatSettings
// assigns into this same object, so references already returned by FormatSettings see the new
// values.
TFormatSettings& CurrentFormatSettings() {
  static TFormatSettings settings = LocaleFormatSettings();
  return settings;
}

[[noreturn]] void ConvertError(std::string_view format, std::string_view text) {
  throw EConvertError(TranslateFormat(format, std::string(text)));
}

// Trims the text and takes an optional sign. A '$' or "0x" prefix then selects base 16, so "-$1F"
// gives -31. The magnitude goes into a long long and is then range-checked, which lets
// "-2147483648" reach INT_MIN. from_chars accepts a leading '-' itself, so "--5" would parse as
// -5; the magnitude < 0 check rejects that second sign. Spaces inside the number fail the end
// check.
bool TryStrToInt(std::string_view text, int& value) {
  std::string trimmed = Trim(text);
  std::string_view rest = trimmed;
  bool negative = false;
  if (!rest.empty() && (rest[0] == '-' || rest[0] == '+')) {
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  }
  int base = 10;
  if (!rest.empty() && rest[0] == '$') {
    base = 16;
    rest.remove_prefix(1);
  } else if (rest.size() > 1 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    base = 16;
    rest.remove_prefix(2);
  }
  if (rest.empty()) return false;
  long long magnitude = 0;
  auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), magnitude, base);
  if (error != std::errc() || end != rest.data() + rest.size() || magnitude < 0) return false;
  long long result = negative ? -magnitude : magnitude;
  if (result < INT_MIN || result > INT_MAX) return false;
  value = static_cast<int>(result);
  return true;
}
}  // namespace

int StrToIntDef(std::string_view text, int defaultValue) {
  int value;
  return TryStrToInt(text, value) ? value : defaultValue;
}

// Throws EConvertError through ConvertError with the text inserted into the message.
int StrToInt(std::string_view text) {
  int value;
  if (!TryStrToInt(text, value)) ConvertError("'%s' n'est pas un nombre entier valide", text);
  return value;
}

// --- format settings, dates and numbers ---

const TFormatSettings& FormatSettings() { return CurrentFormatSettings(); }

// Replaces every field at once; callers that change one field copy FormatSettings(), edit it and
// pass it back.
void SetFormatSettings(const TFormatSettings& settings) { CurrentFormatSettings() = settings; }

// Widens runs of one or two y or Y letters to four, so "dd.MM.yy" becomes "dd.MM.yyyy". Runs of
// three or more, and every other run, are copied unchanged.
std::string WithFourDigitYears(std::string_view dateFormat) {
  std::string widened;
  for (size_t i = 0; i < dateFormat.size();) {
    size_t run = 1;
    while (i + run < dateFormat.size() && dateFormat[i + run] == dateFormat[i]) ++run;
    bool year = dateFormat[i] == 'y' || dateFormat[i] == 'Y';
    widened.append(year && run < 3 ? 4 : run, dateFormat[i]);
    i += run;
  }
  return widened;
}

namespace {
// The locale the process's dates follow, by the precedence of the C library: LC_ALL, else
// LC_TIME, else LANG; none means the C locale.
bool DatesFollowTheCLocale() {
  // The first variable that is set and not empty decides; names such as "C.UTF-8" also count as
  // the C locale.
  std::string name;
  for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"})
    if (const char* value = std::getenv(variable); value && *value) {
      name = value;
      break;
    }
  return name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
}
}  // namespace

// Starts from the TFormatSettings defaults. The C locale gets the ISO order with '-'. Otherwise
// the locale's D_FMT is converted and kept only if it names both a day and a year, and its
// separator is taken from the first non-letter. A failing newlocale leaves the defaults in place.
TFormatSettings LocaleFormatSettings() {
  TFormatSettings settings;
  if (DatesFollowTheCLocale()) {
    settings.ShortDateFormat = "yyyy-MM-dd";
    settings.DateSeparator = '-';
  } else if (locale_t time = ::newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr))) {
    std::string dateFormat =
        WithFourDigitYears(DateFormatFromStrftime(::nl_langinfo_l(D_FMT, time)));
    if (dateFormat.find_first_of("dD") != std::string::npos &&
        dateFormat.find_first_of("yY") != std::string::npos) {
      settings.ShortDateFormat = dateFormat;
      settings.DateSeparator = FirstSeparator(dateFormat, '/');
    }
    settings.TimeSeparator = TimeSeparatorFromStrftime(::nl_langinfo_l(T_FMT, time));
    ::freelocale(time);
  }
  if (locale_t numeric = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr))) {
    const char* radix = ::nl_langinfo_l(RADIXCHAR, numeric);
    // Only a single-byte ASCII radix replaces the default decimal separator.
    if (radix && radix[0] && static_cast<unsigned char>(radix[0]) < 0x80 && !radix[1])
      settings.DecimalSeparator = radix[0];
    ::freelocale(numeric);
  }
  return settings;
}

// The result counts whole days from the epoch declared below: the day after it is 1, and earlier
// days are negative. Out-of-calendar arguments throw EConvertError.
TDateTime EncodeDate(int year, int month, int day) {
  using namespace std::chrono;
  year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                      std::chrono::day(static_cast<unsigned>(day))};
  if (!date.ok()) throw EConvertError(Translate("Argument incorrect pour former une date"));
  constexpr year_month_day epoch{std::chrono::year(1899), December, std::chrono::day(30)};
  return static_cast<double>((sys_days(date) - sys_days(epoch)).count());
}

// Gives the fraction of a day: 12:00 gives 0.5 and 06:00 gives 0.25.
TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      millisecond < 0 || millisecond > 999)
    throw EConvertError(Translate("Argument incorrect pour former une heure"));
  return ((hour * 3600.0 + minute * 60.0 + second) * 1000.0 + millisecond) / 86400000.0;
}

void DecodeDate(TDateTime date, int& year, int& month, int& day) {
  using namespace std::chrono;
  constexpr year_month_day epoch{std::chrono::year(1899), December, std::chrono::day(30)};
  // The value is truncated toward zero, so -1.25 decodes as day -1. This matches TryStrToDateTime,
  // which subtracts the time from a negative date.
  auto days = static_cast<long>(std::trunc(date));
  year_month_day ymd{sys_days(epoch) + std::chrono::days(days)};
  year = static_cast<int>(ymd.year());
  month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  day = static_cast<int>(static_cast<unsigned>(ymd.day()));
}

bool TryStrToDate(std::string_view text, TDateTime& value) {
  TScanner scanner(text);
  // AtEnd skips trailing spaces, so only trailing blanks may follow the date.
  return scanner.Date(value) && scanner.AtEnd();
}

bool TryStrToTime(std::string_view text, TDateTime& value) {
  TScanner scanner(text);
  return scanner.Time(value) && scanner.AtEnd();
}

// A date may stand alone or be followed by a time. When no date is read at the start, a fresh
// scanner reads the whole text as a time. A date followed by anything that is not a valid time
// fails outright.
bool TryStrToDateTime(std::string_view text, TDateTime& value) {
  TScanner scanner(text);
  TDateTime date;
  if (scanner.Date(date)) {
    if (scanner.AtEnd()) {
      value = date;
      return true;
    }
    TDateTime time;
    if (scanner.Time(time) && scanner.AtEnd()) {
      // For a date before the epoch, the time is subtracted so that truncation still yields the
      // date: -1 with 06:00 gives -1.25.
      value = date < 0 ? date - time : date + time;
      return true;
    }
    return false;
  }
  return TryStrToTime(text, value);
}

// Rewrites the number with '.' as its decimal point, because from_chars is locale-independent and
// does not take a leading '+'; the sign is applied afterwards. With ',' as DecimalSeparator,
// "-1,5e3" becomes "1.5e3" and the result is -1500. At least one mantissa digit is required, so
// ",5" is accepted and "," alone is not. An exponent needs digits, and nothing may trail.
bool TryStrToFloat(std::string_view text, double& value) {
  std::string trimmed = Trim(text);
  char separator = FormatSettings().DecimalSeparator;
  std::string normal;  // the number in the form from_chars reads
  size_t pos = 0;
  auto digits = [&]() {
    size_t count = 0;
    while (pos < trimmed.size() && trimmed[pos] >= '0' && trimmed[pos] <= '9') {
      normal += trimmed[pos++];
      ++count;
    }
    return count;
  };
  bool negative = false;
  if (pos < trimmed.size() && (trimmed[pos] == '+' || trimmed[pos] == '-'))
    negative = trimmed[pos++] == '-';
  size_t mantissa = digits();
  if (pos < trimmed.size() && trimmed[pos] == separator) {
    ++pos;
    normal += '.';
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (pos < trimmed.size() && (trimmed[pos] == 'e' || trimmed[pos] == 'E')) {
    normal += trimmed[pos++];
    if (pos < trimmed.size() && (trimmed[pos] == '+' || trimmed[pos] == '-'))
      normal += trimmed[pos++];
    if (digits() == 0) return false;
  }
  if (pos != trimmed.size()) return false;
  double result = 0;
  auto [end, error] = std::from_chars(normal.data(), normal.data() + normal.size(), result);
  if (error != std::errc() || end != normal.data() + normal.size()) return false;
  value = negative ? -result : result;
  return true;
}

TDateTime StrToDate(std::string_view text) {
  TDateTime value;
  if (!TryStrToDate(text, value)) ConvertError("'%s' n'est pas une date valide", text);
  return value;
}

TDateTime StrToTime(std::string_view text) {
  TDateTime value;
  if (!TryStrToTime(text, value)) ConvertError("'%s' n'est pas une heure valide", text);
  return value;
}

TDateTime StrToDateTime(std::string_view text) {
  TDateTime value;
  if (!TryStrToDateTime(text, value)) ConvertError("'%s' n'est pas une date et heure valide", text);
  return value;
}

double StrToFloat(std::string_view text) {
  double value;
  if (!TryStrToFloat(text, value)) ConvertError("'%s' n'est pas un nombre valide", text);
  return value;
}

// Type letters D, d and @ are checked as typed dates against the current entry pattern, N and n as
// floats, and any other letter passes. The message receives the value and a translated type word.
void ValidateValue(char typeLetter, std::string_view value, std::string_view message) {
  const char* typeWord = nullptr;
  double number;
  switch (typeLetter) {
    case 'D':
    case 'd':
    case '@':
      if (TTypedDate typed; !ReadTypedDate(Trim(value), DateEntryPattern(), typed))
        throw EMxException(TranslateFormat(
            message, std::string(value),
            Translate("une date") + " (" + TypedDateForm(DateEntryPattern()) + ")"));
      break;
    case 'N':
    case 'n':
      if (!TryStrToFloat(value, number)) typeWord = "un nombre";
      break;
    default:
      break;
  }
  if (typeWord)
    throw EMxException(TranslateFormat(message, std::string(value), Translate(typeWord)));
}

// --- dates typed by users ---

namespace {

bool IsTypedDateSeparator(char c) {
  return c == '/' || c == ':' || c == '-' || c == '.' || c == ';' || c == ',' || c == '\'' ||
         c == ' ';
}

// Runs of separators produce no empty parts, so "1//2" gives two parts. The loop runs to size()
// inclusive so that the last part is flushed.
std::vector<std::string_view> SplitTypedDate(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !IsTypedDateSeparator(text[i])) continue;
    if (i > start) parts.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  return parts;
}

// The letters d, m and y in the order the pattern names them; "dmy" for a pattern that
// does not name each of them once.
std::string OrderLetters(std::string_view editorPattern) {
  // Lowercases the first character of each part with | 0x20, so "MM/dd/yyyy" gives "mdy". A
  // pattern with a repeated or missing letter fails the sorted comparison and gets the default
  // order.
  std::string letters;
  for (std::string_view part : SplitTypedDate(editorPattern))
    letters += static_cast<char>(part[0] | 0x20);
  std::string sorted = letters;
  std::sort(sorted.begin(), sorted.end());
  return sorted == "dmy" ? letters : std::string("dmy");
}

// Accepts one to four digits only, so values stay at or below 9999.
bool ReadDigits(std::string_view text, int& value) {
  if (text.empty() || text.size() > 4) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

std::string TwoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// Starts as kDefaultDateEditor and is changed only through SetDateEntryPattern.
std::string& CurrentDateEntryPattern() {
  static std::string pattern(kDefaultDateEditor);
  return pattern;
}

}  // namespace

// Needs exactly three numeric parts. A four-digit first part forces year-month-day order, whatever
// the pattern says. Day and month may have at most two digits, and a year may not have exactly
// three. With a "dmy" pattern, "07.03.31" gives day 7, month 3 and a year of 31 that is moved into
// the window. On failure, date is left untouched.
bool ReadTypedDate(std::string_view text, std::string_view editorPattern, TTypedDate& date) {
  std::vector<std::string_view> parts = SplitTypedDate(text);
  if (parts.size() != 3) return false;
  std::string order = OrderLetters(editorPattern);
  // a first number of four digits can only be a year: ISO 8601, whatever the order
  if (parts[0].size() == 4 && order[0] != 'y') order = "ymd";
  int values[3];
  size_t yearDigits = 0;
  for (size_t i = 0; i < 3; ++i) {
    if (!ReadDigits(parts[i], values[i])) return false;
    if (order[i] == 'y')
      yearDigits = parts[i].size();
    else if (parts[i].size() > 2)
      return false;
  }
  TTypedDate read;
  for (size_t i = 0; i < 3; ++i)
    (order[i] == 'd' ? read.Day : order[i] == 'm' ? read.Month : read.Year) = values[i];
  if (yearDigits == 3) return false;
  if (yearDigits <= 2) {
    int base = CurrentYear() - kTwoDigitYearWindow;
    read.Year += base / 100 * 100;
    if (read.Year < base) read.Year += 100;
  }
  // Negative parts cannot occur after ReadDigits, but zero can, and it is rejected here before the
  // unsigned casts.
  if (read.Year < 1 || read.Month < 1 || read.Month > 12 || read.Day < 1) return false;
  std::chrono::year_month_day calendar{std::chrono::year(read.Year),
                                       std::chrono::month(static_cast<unsigned>(read.Month)),
                                       std::chrono::day(static_cast<unsigned>(read.Day))};
  if (!calendar.ok()) return false;
  date = read;
  return true;
}

// Always joins the parts with '/', pads day and month to two digits and zero-pads the year to
// four: a year of 42 is written as "0042". In "dmy" order, day 7, month 3 and year 2031 give
// "07/03/2031".
std::string WriteTypedDate(const TTypedDate& date, std::string_view editorPattern) {
  std::string text;
  for (char letter : OrderLetters(editorPattern)) {
    if (!text.empty()) text += '/';
    if (letter == 'd')
      text += TwoDigits(date.Day);
    else if (letter == 'm')
      text += TwoDigits(date.Month);
    else
      text += std::string(date.Year < 1000 ? 4 - std::to_string(date.Year).size() : 0, '0') +
              std::to_string(date.Year);
  }
  return text;
}

// Builds the form shown to users, such as "jj/mm/aaaa" before translation, in the pattern's order.
std::string TypedDateForm(std::string_view editorPattern) {
  std::string form;
  for (char letter : OrderLetters(editorPattern)) {
    if (!form.empty()) form += '/';
    form += Translate(letter == 'd' ? "jj" : letter == 'm' ? "mm" : "aaaa");
  }
  return form;
}

// Reads the text and writes it back in the canonical form, so "7.3.2031" with a "dmy" pattern
// becomes "07/03/2031". Unreadable text throws EConvertError naming the expected form.
std::string NormaliseTypedDate(std::string_view text, std::string_view editorPattern) {
  TTypedDate date;
  if (!ReadTypedDate(Trim(text), editorPattern, date))
    throw EConvertError(TranslateFormat("La date %s doit être de la forme %s", std::string(text),
                                        TypedDateForm(editorPattern)));
  return WriteTypedDate(date, editorPattern);
}

const std::string& DateEntryPattern() { return CurrentDateEntryPattern(); }

// An empty pattern restores kDefaultDateEditor.
void SetDateEntryPattern(std::string_view editorPattern) {
  CurrentDateEntryPattern() =
      editorPattern.empty() ? std::string(kDefaultDateEditor) : std::string(editorPattern);
}

}  // namespace sorbelin
