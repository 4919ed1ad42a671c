/*
 * Turns engine values into display texts: integers and reals, exact numbers trimmed or rounded to
 * a column's decimals, and ISO dates and times rewritten in the process-wide format settings, plus
 * a column's display width. Dates follow a TDatePattern cached from the short date format, and
 * PutDate and PutTime write into a fixed TShortText buffer. TIsoReader parses a text and hands its
 * fields to those two writers. The pattern cache is an unlocked function-local static, so every
 * caller must be on the main thread. ScaledNumberText rounds on the decimal digits as characters,
 * never through a double.
 */
#include "drivers/FieldDisplay.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "framework/MxFormatSettings.h"

namespace sorbelin {

namespace {

// A short text (a date, a time) built in place, to be copied once into its string.
class TShortText {
 public:
  void Put(char c, size_t count = 1) {
    // Characters beyond the 96-byte buffer are dropped without notice, so an overlong format
    // yields a truncated text rather than an overrun.
    if (count > sizeof text_ - length_) count = sizeof text_ - length_;
    std::memset(text_ + length_, c, count);
    length_ += count;
  }
  // A non-negative number with at least `width` digits (dates: 1, 2 or 4).
  void Number(int value, int width) {
    // The longest output below is 11 characters (digits plus zero padding are capped at 11), so
    // with fewer than 12 bytes left nothing is written at all.
    if (sizeof text_ - length_ < 12) return;
    // Fast path for days, months and short times: 7 gives "07" at width 2 and "7" at width 1.
    if (value >= 0 && value < 100 && width <= 2) {
      if (value >= 10 || width == 2) text_[length_++] = static_cast<char>('0' + value / 10);
      text_[length_++] = static_cast<char>('0' + value % 10);
      return;
    }
    char digits[12];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0 && count < 11);
    for (int i = count; i < width && i < 11; ++i) text_[length_++] = '0';
    while (count > 0) text_[length_++] = digits[--count];
  }
  std::string Text() const { return std::string(text_, length_); }
  size_t Length() const { return length_; }

 private:
  char text_[96];
  size_t length_ = 0;
};

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// The short date format of the settings read once into steps: d, m or y with their
// repeat count, or a literal character.
struct TDatePattern {
  struct Step {
    char Kind;  // 'd', 'm', 'y', or 0 for Literal
    size_t Count;
    char Literal;
  };
  std::string Format;
  char Separator = 0;
  bool Ready = false;
  std::vector<Step> Steps;
};

// Display texts are made on the main thread, like every use of the engine driver.
const TDatePattern& DatePattern() {
  // Rebuilt only when the short date format or the date separator differ from the cached copy, so
  // a change of settings takes effect at the next call.
  static TDatePattern pattern;
  const TFormatSettings& settings = FormatSettings();
  if (pattern.Ready && pattern.Format == settings.ShortDateFormat &&
      pattern.Separator == settings.DateSeparator)
    return pattern;
  pattern.Format = settings.ShortDateFormat;
  pattern.Separator = settings.DateSeparator;
  pattern.Steps.clear();
  const std::string& format = pattern.Format;
  for (size_t i = 0; i < format.size();) {
    char c = format[i];
    char lower = LowerAscii(c);
    size_t run = 1;
    while (i + run < format.size() && LowerAscii(format[i + run]) == lower) ++run;
    if (lower == 'd' || lower == 'm' || lower == 'y')
      pattern.Steps.push_back({lower, run, 0});
    else
      pattern.Steps.push_back({0, run, c == '/' ? settings.DateSeparator : c});
    i += run;
  }
  pattern.Ready = true;
  return pattern;
}

void PutDate(TShortText& out, int year, int month, int day) {
  for (const TDatePattern::Step& step : DatePattern().Steps) {
    switch (step.Kind) {
      case 'd':
        // Only a single letter drops the padding; "dd" and longer runs both give two digits.
        out.Number(day, step.Count == 1 ? 1 : 2);
        break;
      case 'm':
        out.Number(month, step.Count == 1 ? 1 : 2);
        break;
      case 'y':  // never without the century, whatever the format says
        out.Number(year, 4);
        break;
      default:
        out.Put(step.Literal, step.Count);
        break;
    }
  }
}

// Times always use two digits per part and ignore any time format, using only its separator.
void PutTime(TShortText& out, int hour, int minute, int second) {
  char separator = FormatSettings().TimeSeparator;
  out.Number(hour, 2);
  out.Put(separator);
  out.Number(minute, 2);
  out.Put(separator);
  out.Number(second, 2);
}

// Reads ISO dates and times: YYYY-MM-DD, HH:MM[:SS[.fff]], or both separated by a
// space or "T".
class TIsoReader {
 public:
  TIsoReader(const char* text, size_t length) : text_(text), length_(length) {}

  bool Read() {
    // The date branch needs at least 10 characters and a '-' at index 4; any other text is read as
    // a time alone, so "10:30" never reaches the date code.
    if (length_ >= 10 && text_[4] == '-') {
      if (!Number(4, year_) || !Char('-') || !Number(2, month_) || !Char('-') || !Number(2, day_))
        return false;
      // chrono's ok() rejects impossible dates such as 2023-02-29 or month 13, which the digit
      // checks alone would let through.
      std::chrono::year_month_day date{std::chrono::year(year_),
                                       std::chrono::month(static_cast<unsigned>(month_)),
                                       std::chrono::day(static_cast<unsigned>(day_))};
      if (!date.ok()) return false;
      hasDate_ = true;
      if (pos_ == length_) return true;
      if (text_[pos_] != ' ' && text_[pos_] != 'T') return false;
      ++pos_;
    }
    if (!Number(2, hour_) || !Char(':') || !Number(2, minute_)) return false;
    if (pos_ < length_ && text_[pos_] == ':') {
      ++pos_;
      if (!Number(2, second_)) return false;
      if (pos_ < length_ && text_[pos_] == '.') {  // fractions are not shown
        ++pos_;
        size_t start = pos_;
        while (pos_ < length_ && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        if (pos_ == start) return false;
      }
    }
    hasTime_ = true;
    // The whole text must be consumed; "10:30x" or hour 24 fails, and DateTimeText then shows the
    // original text.
    return pos_ == length_ && hour_ < 24 && minute_ < 60 && second_ < 60;
  }

  std::string Text() const {
    TShortText out;
    if (hasDate_) PutDate(out, year_, month_, day_);
    if (hasDate_ && hasTime_) out.Put(' ');
    if (hasTime_) PutTime(out, hour_, minute_, second_);
    return out.Text();
  }

 private:
  // Exactly `digits` ASCII digits are required; a short or non-digit field fails the whole read.
  bool Number(int digits, int& value) {
    if (pos_ + static_cast<size_t>(digits) > length_) return false;
    value = 0;
    for (int i = 0; i < digits; ++i) {
      char c = text_[pos_++];
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    return true;
  }
  bool Char(char c) {
    if (pos_ >= length_ || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  const char* text_;
  size_t length_;
  size_t pos_ = 0;
  bool hasDate_ = false, hasTime_ = false;
  int year_ = 0, month_ = 0, day_ = 0, hour_ = 0, minute_ = 0, second_ = 0;
};

}  // namespace

bool IsDateTimeType(int dataType) {
  return dataType == ftDate || dataType == ftTime || dataType == ftDateTime;
}

std::string RealText(double value) {
  if (value == 0) return "0";  // also for -0
  // Fixed notation while it stays short enough to read, then the exponent form.
  double magnitude = std::fabs(value);
  // to_chars without a precision writes the shortest text that reads back as the same double; NaN
  // and infinities take the general form.
  std::chars_format format = std::isfinite(value) && magnitude >= 1e-4 && magnitude < 1e15
                                 ? std::chars_format::fixed
                                 : std::chars_format::general;
  char digits[64];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, format);
  (void)error;  // the buffer holds any double in either notation
  return std::string(digits, end);
}

std::string ScaledNumberText(std::string_view text, int decimals) {
  if (decimals < 0 || decimals > kMaxScaledDecimals) return std::string(text);
  // --- read: sign, digits with at most one point, exponent ---
  size_t pos = 0;
  bool negative = false;
  // The sign is only remembered; rounding works on the magnitude, which makes it half away from
  // zero.
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
  std::string digits;
  // A second '.' ends the digit loop, and the position check below then returns the text
  // unchanged.
  long long pointAt = -1;  // digits before the point
  for (; pos < text.size(); ++pos) {
    char c = text[pos];
    if (c >= '0' && c <= '9')
      digits += c;
    else if (c == '.' && pointAt < 0)
      pointAt = static_cast<long long>(digits.size());
    else
      break;
  }
  if (digits.empty()) return std::string(text);
  if (pointAt < 0) pointAt = static_cast<long long>(digits.size());
  int exponent = 0;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    if (pos < text.size() && text[pos] == '+') ++pos;
    // from_chars accepts no leading '+', hence the skip above; an exponent that overflows int also
    // returns the text as it is.
    auto [stop, error] = std::from_chars(text.data() + pos, text.data() + text.size(), exponent);
    if (error != std::errc() || stop == text.data() + pos) return std::string(text);
    pos = static_cast<size_t>(stop - text.data());
  }
  if (pos != text.size()) return std::string(text);
  // A number too large to write out in full keeps its text: no column declares such a
  // magnitude, and hundreds of zeros help nobody.
  constexpr long long kMaxWholeDigits = 64;
  // "1.25e2" gives digits "125", pointAt 1, exponent 2, so whole is 3.
  long long whole = pointAt + exponent;  // digits before the point, once the exponent applies
  if (whole > kMaxWholeDigits) return std::string(text);

  // --- round: the digits aligned on the point, the first dropped digit decides ---
  size_t decimalsCount = static_cast<size_t>(decimals);
  // "5e-3" at 2 decimals: whole is -2, two zeros go in front ("005"), and rounding turns it into
  // "0.01". When -whole exceeds decimals + 1, even the deciding digit is zero.
  if (whole < 0) {
    // far below the last decimal kept: only zeros remain
    if (static_cast<size_t>(-whole) > decimalsCount + 1)
      digits.assign(1, '0');
    else
      digits.insert(0, static_cast<size_t>(-whole), '0');
    whole = 0;
  }
  size_t wholeCount = static_cast<size_t>(whole);
  // Pads so that the deciding digit at index wholeCount + decimals exists: "12" at 2 decimals
  // becomes "12000".
  if (digits.size() < wholeCount + decimalsCount + 1)
    digits.append(wholeCount + decimalsCount + 1 - digits.size(), '0');
  // "2.675" at 2 decimals: digits "2675", deciding digit '5', kept "267" becomes "268", giving
  // "2.68".
  bool roundUp = digits[wholeCount + decimalsCount] >= '5';
  digits.resize(wholeCount + decimalsCount);
  if (roundUp) {
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(0, 1, '1');
      ++wholeCount;
    } else {
      ++digits[i - 1];
    }
  }

  // --- write ---
  size_t firstWhole = 0;
  while (firstWhole < wholeCount && digits[firstWhole] == '0') ++firstWhole;
  std::string out;
  // The minus is written only if some kept digit is non-zero, so "-0.001" at 2 decimals shows
  // "0.00".
  if (negative && digits.find_first_not_of('0') != std::string::npos) out += '-';
  if (firstWhole == wholeCount)
    out += '0';
  else
    out.append(digits, firstWhole, wholeCount - firstWhole);
  if (decimalsCount > 0) {
    out += '.';
    out.append(digits, wholeCount, decimalsCount);
  }
  return out;
}

std::string DateTimeText(int dataType, const char* text, size_t length) {
  // A failed read of a date or time column shows the engine's text unchanged.
  if (IsDateTimeType(dataType)) {
    TIsoReader reader(text, length);
    if (reader.Read()) return reader.Text();
  }
  return std::string(text, length);
}

int DisplayWidthOf(const TDataCursor::FieldDef& def) {
  switch (def.DataType) {
    case ftString:
      return def.Size > 0 ? def.Size : kDefaultStringSize;
    case ftMemo:
    case ftFmtMemo:
      return kDefaultStringSize;
    case ftSmallint:
      return 6;
    case ftWord:
    case ftBoolean:
      return 5;
    case ftInteger:
    case ftAutoInc:
      return 11;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
      return 20;
    case ftDate:
    case ftDateTime: {
      // Measured by writing a sample date with a two-digit day and month in the current pattern,
      // so the width follows the settings; 9 more fit " HH:MM:SS".
      TShortText sample;
      PutDate(sample, 2000, 12, 31);
      return static_cast<int>(sample.Length()) + (def.DataType == ftDateTime ? 9 : 0);
    }
    case ftTime:
      return 8;
    case ftBlob:
    case ftGraphic:
      // The width of the placeholder text, 6 characters.
      return static_cast<int>(std::strlen(kBlobText));
    default:
      return 10;
  }
}

void ExactNumberText(const char* text, size_t length, std::string& out) {
  out.assign(text, length);
  if (out.find_first_of("eE") != std::string::npos) return;
  size_t point = out.find('.');
  if (point == std::string::npos) return;
  // "12.50" is cut after the '5'; in "100.00" the last non-zero character is the point itself,
  // which is dropped too, giving "100".
  size_t last = out.find_last_not_of('0');
  out.resize(last == point ? point : last + 1);
  if (out == "-0") out = "0";
}

std::string RawDisplayText(TEngineValue::TKind kind, long long integer, double real,
                           std::string_view text, int dataType) {
  switch (kind) {
    case TEngineValue::kInteger: {
      // 24 bytes hold the 20 characters of the most negative long long.
      char digits[24];
      auto [end, error] = std::to_chars(digits, digits + sizeof digits, integer);
      (void)error;
      return std::string(digits, end);
    }
    case TEngineValue::kReal:
      return RealText(real);
    case TEngineValue::kText:
      if (IsDateTimeType(dataType)) return DateTimeText(dataType, text.data(), text.size());
      return std::string(text);
    // kShown text is returned as it is, even for a date or time column.
    case TEngineValue::kShown:
      return std::string(text);
    case TEngineValue::kNull:
      break;
  }
  // kNull and any other kind give an empty text.
  return {};
}

}  // namespace sorbelin
