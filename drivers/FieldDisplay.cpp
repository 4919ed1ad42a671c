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
    if (count > sizeof text_ - length_) count = sizeof text_ - length_;
    std::memset(text_ + length_, c, count);
    length_ += count;
  }
  // A non-negative number with at least `width` digits (dates: 1, 2 or 4).
  void Number(int value, int width) {
    if (sizeof text_ - length_ < 12) return;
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
    if (length_ >= 10 && text_[4] == '-') {
      if (!Number(4, year_) || !Char('-') || !Number(2, month_) || !Char('-') || !Number(2, day_))
        return false;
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

// A decimal with at most 8 fraction digits that reads back as the value, written with
// as few digits as possible (the common case of stored amounts); false when there is
// none below 1e15.
bool ShortDecimalText(double value, std::string& text) {
  static constexpr double kPowers[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
  double magnitude = std::fabs(value);
  if (magnitude < 1e-4) return false;  // shown with an exponent
  for (int decimals = 0; decimals <= 8; ++decimals) {
    double scaled = magnitude * kPowers[decimals];
    if (scaled >= 1e15) return false;
    double whole = std::nearbyint(scaled);
    // Division is correctly rounded, as is reading the decimal: equal means it reads back.
    if (whole / kPowers[decimals] != magnitude) continue;
    char digits[24];
    int count = 0;
    auto number = static_cast<unsigned long long>(whole);
    do {
      digits[count++] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number > 0);
    while (count <= decimals) digits[count++] = '0';
    char out[32];
    int length = 0;
    if (value < 0) out[length++] = '-';
    for (int i = count - 1; i >= 0; --i) {
      out[length++] = digits[i];
      if (i == decimals && decimals > 0) out[length++] = '.';
    }
    text.assign(out, static_cast<size_t>(length));
    return true;
  }
  return false;
}

}  // namespace

bool IsDateTimeType(int dataType) {
  return dataType == ftDate || dataType == ftTime || dataType == ftDateTime;
}

std::string RealText(double value) {
  if (value == 0) return "0";  // also for -0
  std::string text;
  if (std::isfinite(value) && ShortDecimalText(value, text)) return text;
  char digits[64];
  // The shortest text that reads back as the value is the display text when it needs
  // no more than 15 significant digits (the case of stored decimals such as 12.5);
  // otherwise the digits beyond are noise of the binary form (0.1 + 0.2).
  double magnitude = std::fabs(value);
  if (magnitude >= 1e-4 && magnitude < 1e15) {
    auto [end, error] =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed);
    if (error == std::errc()) {
      int significant = 0;
      bool leading = true;
      for (const char* c = digits; c < end; ++c) {
        if (*c < '0' || *c > '9' || (leading && *c == '0')) continue;
        leading = false;
        ++significant;
      }
      if (significant <= 15) return std::string(digits, end);
    }
  }
  auto [end, error] =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 15);
  (void)error;
  return std::string(digits, end);
}

std::string DateTimeText(int dataType, const char* text, size_t length) {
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
      TShortText sample;
      PutDate(sample, 2000, 12, 31);
      return static_cast<int>(sample.Length()) + (def.DataType == ftDateTime ? 9 : 0);
    }
    case ftTime:
      return 8;
    case ftBlob:
    case ftGraphic:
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
  size_t last = out.find_last_not_of('0');
  out.resize(last == point ? point : last + 1);
  if (out == "-0") out = "0";
}

}  // namespace sorbelin
