/*
 * Turns SQLite results into the system's dataset cursors. TSqliteCursor prepares one statement,
 * steps it as the caller moves and converts each column value to display text. TTableCursor only
 * describes a table's columns and indexes and refuses every move. Field types come from declared
 * column types, or from the first row's value for expressions, and they decide how dates, times
 * and reals are shown and how wide a column is. Forward moves only step the statement. A move back
 * turns on a ring of kept row texts and restarts the statement for rows outside it, so moving back
 * needs a read-only statement.
 */
#include "BdeCursors.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>

#include "MxText.h"
#include "MxTools.h"
#include "MxTranslate.h"

namespace sorbelin {

namespace {

// Kept rows: at most this many, and about this many bytes.
constexpr size_t kMaxWindowRows = 1024;
constexpr size_t kMinWindowRows = 16;
// 4 << 20 is 4,194,304 bytes. EnableWindow divides it by an estimated row size and clamps the
// result to 16..1024 rows.
constexpr size_t kWindowBytes = 4 << 20;

// Text columns without a declared length hold up to this many characters as far as
// the system's fields are concerned (the exchange format carries 255 at most).
constexpr int kDefaultStringSize = 255;

// Shown for every blob value; its length is also the display width of blob and graphic columns.
const char* const kBlobText = "(BLOB)";

[[noreturn]] void RaiseClosed() {
  throw EMxException(Translate("Cannot perform this operation on a closed dataset"));
}

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// A short text (a date, a time) built in place, to be copied once into its string.
class TShortText {
 public:
  // Clips the count to the room left in the 96-character buffer, so an overlong literal is cut
  // instead of overflowing.
  void Put(char c, size_t count = 1) {
    if (count > sizeof text_ - length_) count = sizeof text_ - length_;
    std::memset(text_ + length_, c, count);
    length_ += count;
  }
  // A non-negative number with at least `width` digits (dates: 1, 2 or 4).
  void Number(int value, int width) {
    // Writes nothing when fewer than 12 characters are free; the path below writes at most 11.
    if (sizeof text_ - length_ < 12) return;
    // Fast path for two-digit fields: 7 with width 2 gives "07", with width 1 gives "7".
    if (value >= 0 && value < 100 && width <= 2) {
      if (value >= 10 || width == 2) text_[length_++] = static_cast<char>('0' + value / 10);
      text_[length_++] = static_cast<char>('0' + value % 10);
      return;
    }
    // Digits are gathered lowest first, then copied in reverse after zero padding: 5 with width 4
    // gives "0005".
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
  // One run of the format: "dd" becomes Kind 'd' with Count 2; a literal run keeps its character
  // and repeat count.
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
  // The parsed steps live in one static shared by all callers and are rebuilt only when the
  // settings' short date format or date separator differs from the cached copy.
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
        // A single d prints no leading zero; two or more print two digits.
        out.Number(day, step.Count == 1 ? 1 : 2);
        break;
      case 'm':
        out.Number(month, step.Count == 1 ? 1 : 2);
        break;
      case 'y':
        // One or two y's print the last two digits (2024 shows 24); three or more print four.
        if (step.Count <= 2)
          out.Number(year % 100, 2);
        else
          out.Number(year, 4);
        break;
      default:
        out.Put(step.Literal, step.Count);
        break;
    }
  }
}

// Always two digits per part, joined by the settings' time separator.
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
    // A date is tried only when there is room for YYYY-MM-DD and '-' sits at index 4; otherwise
    // the text must be a time alone.
    if (length_ >= 10 && text_[4] == '-') {
      if (!Number(4, year_) || !Char('-') || !Number(2, month_) || !Char('-') || !Number(2, day_))
        return false;
      std::chrono::year_month_day date{std::chrono::year(year_),
                                       std::chrono::month(static_cast<unsigned>(month_)),
                                       std::chrono::day(static_cast<unsigned>(day_))};
      // Impossible dates such as 2023-02-29 fail here, so they are shown as stored.
      if (!date.ok()) return false;
      hasDate_ = true;
      // Date only: hasTime_ stays false and Text prints no time.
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
        // At least one digit must follow the point.
        size_t start = pos_;
        while (pos_ < length_ && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        if (pos_ == start) return false;
      }
    }
    hasTime_ = true;
    // The whole text must be consumed, so "10:30:00Z" fails and is shown unchanged; hour 24 is
    // refused.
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
  // Reads exactly `digits` digits, so "2024-3-15" is not a date.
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

bool IsDateTimeType(int dataType) {
  return dataType == ftDate || dataType == ftTime || dataType == ftDateTime;
}

// A bookmark of a statement cursor: the row number, and who made it.
struct TRowMark {
  // Address of kRowMarkTag, telling these marks apart from other bookmark payloads before
  // GotoBookmark uses the row.
  const void* Tag;
  const TSqliteCursor* Owner;
  long long Row;
};
// Only its address matters; its value is never read.
const char kRowMarkTag = 0;

// Text after the statement: only blanks, semicolons and comments may follow it.
bool OnlyBlanks(const char* tail) {
  // For "SELECT 1; -- done" the tail "; -- done" passes; "SELECT 1; SELECT 2" fails. A null tail
  // counts as blank.
  while (tail && *tail) {
    if (std::isspace(static_cast<unsigned char>(*tail)) || *tail == ';') {
      ++tail;
    } else if (tail[0] == '-' && tail[1] == '-') {
      while (*tail && *tail != '\n') ++tail;
    } else if (tail[0] == '/' && tail[1] == '*') {
      const char* end = std::strstr(tail + 2, "*/");
      // An unclosed block comment runs to the end of the text.
      tail = end ? end + 2 : tail + std::strlen(tail);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

void RaiseSqliteError(sqlite3* db) {
  throw ESqliteError(sqlite3_errmsg(db), sqlite3_extended_errcode(db));
}

int FieldTypeOfDeclaration(const std::string& declaredType, int& size) {
  size = 0;
  std::string type = UpperCaseAscii(declaredType);
  // The length comes from the first number after '(': "VARCHAR(40)" gives 40, "NUMERIC(10,2)"
  // gives 10. The name is then cut at '(' so only it is searched.
  size_t open = type.find('(');
  if (open != std::string::npos) {
    size_t digits = open + 1;
    while (digits < type.size() && type[digits] == ' ') ++digits;
    int value = 0;
    auto [end, error] = std::from_chars(type.data() + digits, type.data() + type.size(), value);
    (void)end;
    // Zero, negative or unreadable lengths leave size 0; larger ones are capped at 65535.
    if (error == std::errc() && value > 0) size = std::min(value, 65535);
    type.resize(open);
  }
  // A blank declaration answers ftUnknown so the caller can type the column from a value.
  if (Trim(type).empty()) return ftUnknown;
  // The order matters: DATETIME holds DATE and TIME, POINT holds INT...
  if (Contains(type, "BOOL")) return ftBoolean;
  if (Contains(type, "TIMESTAMP") || Contains(type, "DATETIME")) return ftDateTime;
  if (Contains(type, "DATE")) return ftDate;
  if (Contains(type, "TIME")) return ftTime;
  // SMALLINT and TINYINT come before INT, which both contain.
  if (Contains(type, "SMALLINT") || Contains(type, "TINYINT")) return ftSmallint;
  if (Contains(type, "INT")) return ftInteger;
  if (Contains(type, "MONEY") || Contains(type, "CURRENCY")) return ftCurrency;
  if (Contains(type, "MEMO") || Contains(type, "CLOB")) return ftMemo;
  if (Contains(type, "CHAR") || Contains(type, "TEXT") || Contains(type, "STRING")) return ftString;
  if (Contains(type, "GRAPHIC") || Contains(type, "IMAGE")) return ftGraphic;
  if (Contains(type, "BLOB") || Contains(type, "BINARY")) return ftBlob;
  if (Contains(type, "REAL") || Contains(type, "FLOA") || Contains(type, "DOUB") ||
      Contains(type, "NUMERIC") || Contains(type, "DECIMAL") || Contains(type, "NUMBER"))
    return ftFloat;
  // Any other name, such as "JSON", is treated as text.
  return ftString;
}

namespace {

// A decimal with at most 8 fraction digits that reads back as the value, written with
// as few digits as possible (the common case of stored amounts); false when there is
// none below 1e15.
bool ShortDecimalText(double value, std::string& text) {
  static constexpr double kPowers[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
  double magnitude = std::fabs(value);
  if (magnitude < 1e-4) return false;  // shown with an exponent
  // Fewest fraction digits first: for 12.5, 0 decimals gives 12 (unequal), 1 gives 125 and 125 /
  // 10 equals 12.5, so the text is "12.5".
  for (int decimals = 0; decimals <= 8; ++decimals) {
    double scaled = magnitude * kPowers[decimals];
    // Stopping below 1e15 keeps the scaled value an exact integer that the unsigned conversion can
    // hold.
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
    // The sign comes from value, since the digits came from its magnitude.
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
      // Counts digits after leading zeros: 0.30000000000000004 has 17, so the general form below
      // prints 0.3.
      for (const char* c = digits; c < end; ++c) {
        if (*c < '0' || *c > '9' || (leading && *c == '0')) continue;
        leading = false;
        ++significant;
      }
      if (significant <= 15) return std::string(digits, end);
    }
  }
  // Tiny or huge magnitudes and noisy values use 15 significant digits, switching to an exponent
  // (1e-05) where needed.
  auto [end, error] =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 15);
  (void)error;
  return std::string(digits, end);
}

std::string DateTimeText(int dataType, const char* text, size_t length) {
  if (IsDateTimeType(dataType)) {
    TIsoReader reader(text, length);
    // Text that is not ISO, or of another column type, comes back unchanged.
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
    // Integer widths fit the longest signed value: -32768 is 6 characters, -2147483648 is 11.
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
      // 31 December has two-digit day and month, so the widest form in the current format is
      // measured; ftDateTime adds 9 for " HH:MM:SS".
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

// --- TSqliteCursor ---

TSqliteCursor::TSqliteCursor(TSqliteHandle db, const std::string& sql) : db_(std::move(db)) {
  const char* tail = nullptr;
  int rc =
      sqlite3_prepare_v2(db_.get(), sql.c_str(), static_cast<int>(sql.size()) + 1, &stmt_, &tail);
  if (rc != SQLITE_OK) RaiseSqliteError(db_.get());
  // Empty or comment-only text prepares successfully but yields no statement.
  if (!stmt_) throw EMxException(Translate("The SQL text holds no statement"));
  if (!OnlyBlanks(tail)) {
    // Finalized here because a throwing constructor runs no destructor.
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    throw EMxException(Translate("The SQL text holds more than one statement"));
  }
  sql_ = sqlite3_sql(stmt_);
  // Only a read-only statement may be reset and run again; otherwise Restart and the counting
  // fallback raise.
  rerunnable_ = sqlite3_stmt_readonly(stmt_) != 0;
  try {
    // Statements without result columns, such as INSERT, take effect here, when the cursor is
    // made.
    if (sqlite3_column_count(stmt_) == 0) {
      while (Step(false)) {
      }
      count_ = 0;  // the statement has no result
    } else if (Step(false)) {
      pos_ = 0;
      bof_ = true;
      eof_ = false;
    }
    // Built after the first step so expression columns can be typed from the first row.
    BuildFieldDefs();
  } catch (...) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    throw;
  }
}

TSqliteCursor::~TSqliteCursor() {
  if (stmt_) sqlite3_finalize(stmt_);
}

void TSqliteCursor::BuildFieldDefs() {
  int columns = sqlite3_column_count(stmt_);
  defs_.clear();
  defs_.reserve(columns);
  for (int i = 0; i < columns; ++i) {
    FieldDef def;
    const char* name = sqlite3_column_name(stmt_, i);
    def.Name = name ? name : "";
    const char* declared = sqlite3_column_decltype(stmt_, i);
    def.DataType = FieldTypeOfDeclaration(declared ? declared : "", def.Size);
    if (def.DataType == ftUnknown) {
      // An expression: its type is that of its first value.
      switch (stmtHasRow_ ? sqlite3_column_type(stmt_, i) : SQLITE_TEXT) {
        case SQLITE_INTEGER:
          def.DataType = ftInteger;
          break;
        case SQLITE_FLOAT:
          def.DataType = ftFloat;
          break;
        case SQLITE_BLOB:
          def.DataType = ftBlob;
          break;
        default:
          def.DataType = ftString;
          break;
      }
    }
    // Text columns without a declared length get 255 so they always have a size.
    if (def.DataType == ftString && def.Size == 0) def.Size = kDefaultStringSize;
    defs_.push_back(std::move(def));
  }
}

void TSqliteCursor::CheckOpen() const {
  if (!stmt_) RaiseClosed();
}

bool TSqliteCursor::Step(bool keep) {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) {
    // stmtRow_ starts at -1, so after n rows stmtRow_ + 1 is the count n.
    ++stmtRow_;
    stmtHasRow_ = true;
    if (keep) KeepStatementRow();
    return true;
  }
  stmtHasRow_ = false;
  stmtDone_ = true;  // a statement is never stepped after its end: it would start again
  if (rc == SQLITE_DONE) {
    count_ = stmtRow_ + 1;
    return false;
  }
  // Captured before the reset, so the thrown error carries the step's own message and code.
  ESqliteError error(sqlite3_errmsg(db_.get()), sqlite3_extended_errcode(db_.get()));
  sqlite3_reset(stmt_);
  throw error;
}

void TSqliteCursor::Restart() {
  if (!rerunnable_)
    throw EMxException(Translate("This result cannot be read again from its start"));
  sqlite3_reset(stmt_);
  // The next Step reads row 0; kept rows stay valid and are not cleared.
  stmtRow_ = -1;
  stmtHasRow_ = false;
  stmtDone_ = false;
}

bool TSqliteCursor::InWindow(long long row) const {
  return windowCount_ > 0 && row >= windowFirst_ &&
         row < windowFirst_ + static_cast<long long>(windowCount_);
}

void TSqliteCursor::EnableWindow() {
  if (windowOn_) return;
  // Estimate: 64 bytes plus 32 per column plus the current values. Five 2000-byte columns give
  // 10,224 bytes, so 4,194,304 / 10,224 = 410 rows; three 10-byte columns clamp to 1024.
  size_t rowBytes = 64;
  for (size_t i = 0; i < defs_.size(); ++i)
    rowBytes += 32 + (stmtHasRow_ ? sqlite3_column_bytes(stmt_, static_cast<int>(i)) : 0);
  windowSize_ = std::clamp(kWindowBytes / rowBytes, kMinWindowRows, kMaxWindowRows);
  window_.assign(windowSize_, std::vector<std::string>(defs_.size()));
  windowHead_ = 0;
  windowCount_ = 0;
  windowOn_ = true;
  // The statement's current row is kept at once, so one move back needs no restart.
  if (stmtHasRow_) KeepStatementRow();
}

void TSqliteCursor::KeepStatementRow() {
  long long row = stmtRow_;
  if (InWindow(row)) return;
  size_t slot;
  // The row just after the kept range is appended; when full it overwrites the oldest. Size 16
  // holding 100..115 with head 0: row 116 takes slot 0, head becomes 1, range 101..116.
  if (windowCount_ > 0 && row == windowFirst_ + static_cast<long long>(windowCount_)) {
    if (windowCount_ < windowSize_) {
      slot = (windowHead_ + windowCount_) % windowSize_;
      ++windowCount_;
    } else {  // the oldest row makes room
      slot = windowHead_;
      windowHead_ = (windowHead_ + 1) % windowSize_;
      ++windowFirst_;
    }
  } else {
    // Any other row starts a fresh range with only that row, since the ring must hold consecutive
    // rows.
    windowHead_ = 0;
    windowFirst_ = row;
    windowCount_ = 1;
    slot = 0;
  }
  std::vector<std::string>& values = window_[slot];
  for (size_t i = 0; i < values.size(); ++i) values[i] = StatementText(static_cast<int>(i));
}

bool TSqliteCursor::Locate(long long row) {
  if (row < 0) return false;
  if (count_ >= 0 && row >= count_) return false;
  if (stmtHasRow_ && stmtRow_ == row) return true;
  if (InWindow(row)) return true;
  // Going back, or past a finished statement, needs a fresh run from row 0; reaching row 0 alone
  // does not turn the window on.
  if (row <= stmtRow_ || stmtDone_) {
    // Whoever comes back once is likely to come back again: keep rows from now on.
    if (row > 0) EnableWindow();
    Restart();
  }
  // Only the last windowSize_ rows up to `row` are kept: size 1024 and row 5000 keep 3977..5000.
  // With the window off, keep stays false.
  long long keepFrom = row - static_cast<long long>(windowSize_) + 1;
  while (stmtRow_ < row)
    if (!Step(windowOn_ && stmtRow_ + 1 >= keepFrom)) return false;
  return true;
}

std::string TSqliteCursor::StatementText(int index) const {
  switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER: {
      char digits[24];
      auto [end, error] =
          std::to_chars(digits, digits + sizeof digits, sqlite3_column_int64(stmt_, index));
      (void)error;
      return std::string(digits, end);
    }
    case SQLITE_FLOAT:
      return RealText(sqlite3_column_double(stmt_, index));
    case SQLITE_TEXT: {
      const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
      size_t length = static_cast<size_t>(sqlite3_column_bytes(stmt_, index));
      // Only date and time columns are converted.
      if (IsDateTimeType(defs_[index].DataType))
        return DateTimeText(defs_[index].DataType, text, length);
      return std::string(text, length);
    }
    case SQLITE_BLOB:
      return kBlobText;
    default:
      // NULL gives empty text.
      return {};
  }
}

std::string TSqliteCursor::FieldText(int index) {
  // Bad index, empty result or closed cursor give empty text instead of raising.
  if (index < 0 || static_cast<size_t>(index) >= defs_.size() || pos_ < 0 || !stmt_) return {};
  if (stmtHasRow_ && stmtRow_ == pos_) return StatementText(index);
  if (!InWindow(pos_) && !Locate(pos_)) return {};
  // Locate may have stepped the statement onto pos_, so it is checked again before the ring is
  // read.
  if (stmtHasRow_ && stmtRow_ == pos_) return StatementText(index);
  // Ring slot of pos_: head 1, first 101, size 16 and pos 116 give slot 0.
  return window_[(windowHead_ + static_cast<size_t>(pos_ - windowFirst_)) % windowSize_][index];
}

int TSqliteCursor::FieldDisplayWidth(int index) {
  if (index < 0 || static_cast<size_t>(index) >= defs_.size()) return 0;
  return DisplayWidthOf(defs_[index]);
}

void TSqliteCursor::First() {
  CheckOpen();
  bof_ = true;
  // pos_ < 0 marks an empty result; Locate(0) may restart the statement.
  if (pos_ < 0 || !Locate(0)) {
    eof_ = true;
    return;
  }
  pos_ = 0;
  eof_ = false;
}

void TSqliteCursor::Last() {
  CheckOpen();
  if (pos_ < 0) {
    bof_ = eof_ = true;
    return;
  }
  EnableWindow();  // the last rows stay readable, for the moves back that usually follow
  // With the count unknown, the rest is stepped while keeping rows, so the ring ends at the last
  // row.
  if (count_ < 0) {
    if (stmtDone_) Restart();
    while (Step(true)) {
    }
  }
  if (count_ > 0 && Locate(count_ - 1)) pos_ = count_ - 1;
  bof_ = false;
  // The last row is current, yet Eof is set as after a forward move that found no more.
  eof_ = true;
}

void TSqliteCursor::MoveBy(int distance) {
  CheckOpen();
  // Moves toward an end already reached change nothing.
  if (distance == 0 || (distance > 0 && eof_) || (distance < 0 && bof_)) return;
  bof_ = eof_ = false;
  if (pos_ < 0) {
    bof_ = eof_ = true;
    return;
  }
  long long target = pos_ + distance;
  if (distance > 0) {
    if (Locate(target)) {
      pos_ = target;
    } else {  // past the end: the last row stays current
      // count_ is known here: Locate failed on the known count or by stepping to the end.
      pos_ = count_ - 1;
      eof_ = true;
    }
    return;
  }
  if (target < 0) {  // before the first row: the first one becomes current
    target = 0;
    bof_ = true;
  }
  if (Locate(target)) pos_ = target;
}

TBookmark TSqliteCursor::GetBookmark() {
  CheckOpen();
  // pos_ is -1 for an empty result; such a mark moves nothing.
  return std::make_shared<TRowMark>(TRowMark{&kRowMarkTag, this, pos_});
}

void TSqliteCursor::GotoBookmark(const TBookmark& bookmark) {
  CheckOpen();
  const auto* mark = static_cast<const TRowMark*>(bookmark.get());
  // Marks of other cursors or payload types are refused before their row is used.
  if (!mark || mark->Tag != &kRowMarkTag || mark->Owner != this)
    throw EMxException(Translate("Invalid bookmark"));
  if (mark->Row < 0) return;
  // If the row is no longer found, the position stays unchanged.
  if (!Locate(mark->Row)) throw EMxException(Translate("Record not found"));
  pos_ = mark->Row;
  bof_ = eof_ = false;
}

long long TSqliteCursor::CountRows() {
  std::string inner = sql_;
  // Trailing semicolons are cut because the text goes inside parentheses; the newline before ")"
  // ends any trailing -- comment.
  while (!inner.empty() &&
         (std::isspace(static_cast<unsigned char>(inner.back())) || inner.back() == ';'))
    inner.pop_back();
  // SQLite counts a subquery without producing its columns.
  std::string counting = "SELECT count(*) FROM (\n" + inner + "\n)";
  sqlite3_stmt* stmt = nullptr;
  long long count = -1;
  if (sqlite3_prepare_v2(db_.get(), counting.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
    if (sqlite3_step(stmt) == SQLITE_ROW) count = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    // A failed step leaves count at -1 and falls through to the full run.
    if (count >= 0) return count;
  } else if (stmt) {
    sqlite3_finalize(stmt);
  }
  // Statements that cannot be a subquery (PRAGMA...): run a copy to its end.
  if (!rerunnable_) throw EMxException(Translate("The rows of this result cannot be counted"));
  stmt = nullptr;
  // A separate statement leaves the cursor's position and kept rows untouched.
  if (sqlite3_prepare_v2(db_.get(), sql_.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
    RaiseSqliteError(db_.get());
  count = 0;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) ++count;
  if (rc != SQLITE_DONE) {
    ESqliteError error(sqlite3_errmsg(db_.get()), sqlite3_extended_errcode(db_.get()));
    sqlite3_finalize(stmt);
    throw error;
  }
  sqlite3_finalize(stmt);
  return count;
}

int TSqliteCursor::RecordCount() {
  CheckOpen();
  // Counted once and cached; the count then bounds Locate.
  if (count_ < 0) count_ = CountRows();
  return static_cast<int>(std::min<long long>(count_, INT_MAX));
}

void TSqliteCursor::Close() {
  // Afterwards Active is false and every move raises through CheckOpen.
  if (stmt_) sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  window_.clear();
  windowOn_ = false;
  windowCount_ = 0;
  stmtHasRow_ = false;
  pos_ = -1;
  bof_ = eof_ = true;
}

// --- TTableCursor ---

int TTableCursor::FieldDisplayWidth(int index) {
  if (index < 0 || static_cast<size_t>(index) >= defs_.size()) return 0;
  return DisplayWidthOf(defs_[index]);
}

// Every move on a table description raises the closed-dataset error, as it has no rows.
void TTableCursor::Closed() { RaiseClosed(); }

}  // namespace sorbelin
