/*
 * Prepares rows for the local table writers and holds conversions they share. PlanDump makes one
 * pass that counts the rows and, from the values seen and the declared field types, chooses each
 * column's kind, width and decimals; the writer then makes a second pass. SpooledRows records a
 * source on its first pass to a temporary file, so later passes replay it. PipeDumpRows copies
 * rows in blocks through a bounded pipe to a consumer on another thread, which reads them once.
 * The other helpers encode code page 1252 text, parse ISO dates, and read logical and numeric
 * values.
 */
#include "drivers/tablefiles/TableDump.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "drivers/FieldDisplay.h"
#include "drivers/tablefiles/DbfTable.h"
#include "drivers/tablefiles/ParadoxTable.h"
#include "drivers/tablefiles/TextTable.h"
#include "framework/MxInterrupt.h"
#include "framework/MxPipeline.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

namespace {

// See SpooledRows.
class TSpooledRows : public TDumpRows {
 public:
  // The spool is a temporary file with a 1 MiB buffer. values_ holds the current row, one entry
  // per column.
  explicit TSpooledRows(std::unique_ptr<TDumpRows> source) : source_(std::move(source)) {
    Columns = source_->Columns;
    count_ = static_cast<size_t>(source_->ColumnCount());
    spool_ = std::tmpfile();
    if (!spool_)
      throw EMxException(
          TranslateFormat("Impossible de créer un fichier temporaire pour les lignes : %s",
                          std::string(std::strerror(errno))));
    std::setvbuf(spool_, nullptr, _IOFBF, 1 << 20);
    values_.resize(count_);
  }
  ~TSpooledRows() override { std::fclose(spool_); }
  TSpooledRows(const TSpooledRows&) = delete;
  TSpooledRows& operator=(const TSpooledRows&) = delete;

  int ColumnCount() const override { return static_cast<int>(count_); }
  // The first Rewind rewinds the source and starts recording. Every later Rewind replays the spool
  // instead.
  void Rewind() override {
    if (reading_ || recording_) {
      // The first pass must have reached the end: the spool then holds every row.
      if (recording_ && !recorded_)
        while (Next()) {
        }
      reading_ = true;
      recording_ = false;
      // rows still in the buffer are written now: a full disk shows here, and says so,
      // rather than as rows missing when they are read back
      if (std::fflush(spool_) != 0 || std::ferror(spool_))
        throw EMxException(
            TranslateFormat("Impossible d'écrire le fichier temporaire des lignes : %s",
                            std::string(std::strerror(errno))));
      std::rewind(spool_);
    } else {
      source_->Rewind();
      recording_ = true;
    }
  }
  // While recording, each row is copied into values_ and appended to the spool. Once reading has
  // begun, rows come from the spool.
  bool Next() override {
    // the engine's rows and every later pass over them stop when the run is interrupted
    CheckInterrupt();
    if (reading_) return ReadRow();
    if (!source_->Next()) {
      recorded_ = true;
      return false;
    }
    row_.clear();
    for (size_t i = 0; i < count_; ++i) {
      int c = static_cast<int>(i);
      TValue& value = values_[i];
      if (source_->IsNull(c)) {
        value.kind = TLocalValue::kNull;
      } else if (source_->IsInteger(c)) {
        value.kind = TLocalValue::kInteger;
        value.integer = source_->Integer(c);
      } else if (source_->IsReal(c)) {
        value.kind = TLocalValue::kReal;
        value.real = source_->Real(c);
      } else {
        value.kind = TLocalValue::kText;
        // Put copies these text bytes into row_ right away.
        value.text = source_->Text(c);
      }
      Put(value);
    }
    // Each spooled row is its 4-byte length followed by a kind byte and a payload for each value:
    // 8 bytes for an integer or real, a 4-byte length and the bytes for a text, nothing for NULL.
    // The row (NULL, 7, "ab") takes 17 bytes after its length.
    uint32_t size = static_cast<uint32_t>(row_.size());
    if (std::fwrite(&size, sizeof size, 1, spool_) != 1 ||
        std::fwrite(row_.data(), 1, row_.size(), spool_) != row_.size())
      throw EMxException(
          TranslateFormat("Impossible d'écrire le fichier temporaire des lignes : %s",
                          std::string(std::strerror(errno))));
    return true;
  }
  bool IsNull(int c) const override {
    return values_[static_cast<size_t>(c)].kind == TLocalValue::kNull;
  }
  bool IsInteger(int c) const override {
    return values_[static_cast<size_t>(c)].kind == TLocalValue::kInteger;
  }
  bool IsReal(int c) const override {
    return values_[static_cast<size_t>(c)].kind == TLocalValue::kReal;
  }
  long long Integer(int c) const override { return values_[static_cast<size_t>(c)].integer; }
  double Real(int c) const override { return values_[static_cast<size_t>(c)].real; }
  // Numbers are formatted into scratch_, so the returned view lasts only until the next call to
  // Text.
  std::string_view Text(int c) const override {
    const TValue& value = values_[static_cast<size_t>(c)];
    if (value.kind == TLocalValue::kText) return value.text;
    // Numbers as text: only texts of mixed columns ask for it.
    char digits[32];
    if (value.kind == TLocalValue::kInteger) {
      auto [end, error] = std::to_chars(digits, digits + sizeof digits, value.integer);
      (void)error;
      scratch_.assign(digits, end);
    } else if (value.kind == TLocalValue::kReal) {
      scratch_ = RealText(value.real);
    } else {
      scratch_.clear();
    }
    return scratch_;
  }

 private:
  // text views the source's text while recording and points into row_ while reading back.
  struct TValue {
    TLocalValue::TKind kind = TLocalValue::kNull;
    long long integer = 0;
    double real = 0;
    std::string_view text;
  };
  void Put(const TValue& value) {
    row_ += static_cast<char>(value.kind);
    switch (value.kind) {
      case TLocalValue::kInteger:
        row_.append(reinterpret_cast<const char*>(&value.integer), sizeof value.integer);
        break;
      case TLocalValue::kReal:
        row_.append(reinterpret_cast<const char*>(&value.real), sizeof value.real);
        break;
      case TLocalValue::kText: {
        auto size = static_cast<uint32_t>(value.text.size());
        row_.append(reinterpret_cast<const char*>(&size), sizeof size);
        row_.append(value.text);
        break;
      }
      case TLocalValue::kNull:
        break;
    }
  }
  // The spool ends cleanly only where a row length would begin. The text views point into row_ and
  // last until the next ReadRow.
  bool ReadRow() {
    uint32_t size;
    if (std::fread(&size, sizeof size, 1, spool_) != 1) return false;
    row_.resize(size);
    if (std::fread(row_.data(), 1, size, spool_) != size)
      throw EMxException(Translate("Le fichier temporaire des lignes est tronqué"));
    size_t at = 0;
    for (TValue& value : values_) {
      value.kind = static_cast<TLocalValue::TKind>(row_[at++]);
      switch (value.kind) {
        case TLocalValue::kInteger:
          std::memcpy(&value.integer, row_.data() + at, sizeof value.integer);
          at += sizeof value.integer;
          break;
        case TLocalValue::kReal:
          std::memcpy(&value.real, row_.data() + at, sizeof value.real);
          at += sizeof value.real;
          break;
        case TLocalValue::kText: {
          uint32_t length;
          std::memcpy(&length, row_.data() + at, sizeof length);
          at += sizeof length;
          value.text = std::string_view(row_.data() + at, length);
          at += length;
          break;
        }
        case TLocalValue::kNull:
          break;
      }
    }
    return true;
  }

  std::unique_ptr<TDumpRows> source_;
  size_t count_ = 0;
  std::FILE* spool_ = nullptr;
  bool recording_ = false, recorded_ = false, reading_ = false;
  std::string row_;
  std::vector<TValue> values_;
  mutable std::string scratch_;
};

// Counts characters including the sign, so -123 gives 4.
int IntegerWidth(long long value) {
  char digits[24];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  (void)error;
  return static_cast<int>(end - digits);
}

bool IsNumericType(int dataType) {
  switch (dataType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
      return true;
    default:
      return false;
  }
}

// See PipeDumpRows: the rows of a block, each value as its source typed it.
struct TDumpBlock {
  std::vector<TLocalValue> Values;
  size_t Rows = 0;
};
using TDumpPipe = TBlockPipe<TDumpBlock>;

// Rows in one hand-over, and blocks waiting at most (see drivers/PipedRows.h).
constexpr size_t kDumpBlockRows = 256;
constexpr size_t kDumpBlockBytes = 256 << 10;
constexpr size_t kDumpPipeDepth = 4;

// What the consuming thread reads: the rows of the blocks, once.
class TPipedDumpRows : public TDumpRows {
 public:
  TPipedDumpRows(const TDumpRows& source, TDumpPipe& pipe)
      : count_(static_cast<size_t>(source.ColumnCount())), pipe_(pipe) {
    Columns = source.Columns;
  }
  int ColumnCount() const override { return static_cast<int>(count_); }
  // Rows taken from the pipe cannot be read again, so the only Rewind allowed is one made before
  // the first Next.
  void Rewind() override {
    if (started_)
      throw EMxInternal(Translate("Les lignes d'une copie de table ne se lisent qu'une fois"));
  }
  // Moves within the current block; when the block is used up, it takes the next one from the pipe
  // and skips empty blocks. The first call finds Rows at 0 and so takes a block at once.
  bool Next() override {
    started_ = true;
    if (done_) return false;
    if (++row_ < block_.Rows) return true;
    row_ = 0;
    block_.Rows = 0;
    while (block_.Rows == 0)
      if (!pipe_.Take(block_)) {
        done_ = true;
        return false;
      }
    return true;
  }
  bool IsNull(int c) const override { return Value(c).Kind == TLocalValue::kNull; }
  bool IsInteger(int c) const override { return Value(c).Kind == TLocalValue::kInteger; }
  bool IsReal(int c) const override { return Value(c).Kind == TLocalValue::kReal; }
  long long Integer(int c) const override { return Value(c).Integer; }
  double Real(int c) const override { return Value(c).Real; }
  std::string_view Text(int c) const override { return Value(c).Text; }

 private:
  const TLocalValue& Value(int c) const {
    // Values are stored row by row: the value of column c in row r is at r * count_ + c.
    return block_.Values[row_ * count_ + static_cast<size_t>(c)];
  }

  size_t count_;
  TDumpPipe& pipe_;
  TDumpBlock block_;
  size_t row_ = 0;
  bool started_ = false, done_ = false;
};

}  // namespace

std::unique_ptr<TDumpRows> SpooledRows(std::unique_ptr<TDumpRows> source) {
  return std::make_unique<TSpooledRows>(std::move(source));
}

// The source is read on the calling thread, and consume receives the piped rows. An exception
// while reading is passed to the pipe, and Finish is always reached.
void PipeDumpRows(TDumpRows& source,
                  const std::function<void(std::unique_ptr<TDumpRows> rows)>& consume) {
  TDumpPipe pipe(kDumpPipeDepth, [&source, &consume](TDumpPipe& self) {
    consume(std::make_unique<TPipedDumpRows>(source, self));
  });
  const auto count = static_cast<size_t>(source.ColumnCount());
  try {
    TDumpBlock block = pipe.Empty();
    block.Rows = 0;
    size_t bytes = 0;
    bool wanted = true;
    source.Rewind();
    while (wanted && source.Next()) {
      CheckInterrupt();
      size_t first = block.Rows * count;
      // Values only grows, so a block taken from Empty keeps its older strings, and assign below
      // can use their storage.
      if (block.Values.size() < first + count) block.Values.resize(first + count);
      for (size_t i = 0; i < count; ++i) {
        int c = static_cast<int>(i);
        TLocalValue& value = block.Values[first + i];
        if (source.IsNull(c)) {
          value.SetNull();
        } else if (source.IsInteger(c)) {
          value.SetInteger(source.Integer(c));
        } else if (source.IsReal(c)) {
          value.SetReal(source.Real(c));
        } else {
          value.Kind = TLocalValue::kText;
          value.Text.assign(source.Text(c));  // the storage of the block's earlier rows
          bytes += value.Text.size();
        }
      }
      // A block is handed over at 256 rows or at 256 KiB of text, whichever comes first. When Put
      // returns false, reading the source stops.
      if (++block.Rows == kDumpBlockRows || bytes >= kDumpBlockBytes) {
        wanted = pipe.Put(std::move(block));
        block = pipe.Empty();
        block.Rows = 0;
        bytes = 0;
      }
    }
    if (wanted && block.Rows > 0) pipe.Put(std::move(block));
    pipe.Close();
  } catch (...) {
    pipe.Close(std::current_exception());
  }
  pipe.Finish();
}

// All-ASCII input is returned as it is; otherwise the result views buffer. Either way the result
// must not outlive its storage. When a character has no code page 1252 form, the error names the
// first one that fails, such as U+4E2D.
std::string_view EncodeCp1252(std::string_view utf8, const std::string& column,
                              std::string& buffer) {
  bool ascii = std::all_of(utf8.begin(), utf8.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return utf8;
  buffer.clear();
  if (!Utf8ToCp1252(utf8, buffer)) {
    char32_t codePoint = 0;
    FirstNonCp1252Char(utf8, &codePoint);
    throw EMxException(TranslateFormat(
        "La colonne %s contient le caractère U+%s, que la page de code 1252 ne peut pas contenir",
        column, Format("%04X", static_cast<unsigned>(codePoint))));
  }
  return buffer;
}

bool ParseIsoDate(std::string_view text, int& year, int& month, int& day) {
  // Only the first 10 characters are checked, so a time after the date is allowed. "1999-02-29
  // 10:00" gives false because 1999 is not a leap year.
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return false;
  auto number = [&text](size_t from, size_t count, int& value) {
    value = 0;
    for (size_t i = from; i < from + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      value = value * 10 + (text[i] - '0');
    }
    return true;
  };
  if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day)) return false;
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return !(month == 2 && day == 29 && !leap);
}

// NULL and unrecognised texts return false and leave value unchanged. A nonzero number means true.
// Texts are compared with SameTextAscii against the yes and no words.
bool LogicalOf(const TDumpRows& rows, int column, bool& value) {
  if (rows.IsNull(column)) return false;
  if (rows.IsInteger(column)) {
    value = rows.Integer(column) != 0;
    return true;
  }
  if (rows.IsReal(column)) {
    value = rows.Real(column) != 0;
    return true;
  }
  std::string_view text = rows.Text(column);
  for (const char* yes : {"T", "Y", "TRUE", "YES", "1"})
    if (SameTextAscii(text, yes)) return value = true;
  for (const char* no : {"F", "N", "FALSE", "NO", "0"})
    if (SameTextAscii(text, no)) {
      value = false;
      return true;
    }
  return false;
}

// An integer gets zeros for its decimals, so 42 with 2 decimals gives "42.00". A real is written
// in fixed notation with decimals digits, and one too long for the buffer gives "*".
void NumberText(const TDumpRows& rows, int column, int decimals, std::string& out) {
  char digits[400];
  if (rows.IsInteger(column)) {
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, rows.Integer(column));
    (void)error;
    out.assign(digits, end);
    if (decimals > 0) {
      out += '.';
      out.append(static_cast<size_t>(decimals), '0');
    }
    return;
  }
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, rows.Real(column),
                                    std::chars_format::fixed, decimals);
  if (error != std::errc()) {
    out = "*";
    return;
  }
  out.assign(digits, end);
}

void Today(int& year, int& month, int& day) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  year = local.tm_year + 1900;
  month = local.tm_mon + 1;
  day = local.tm_mday;
}

// Needs a full pass over the rows, so rows must support Rewind. Widths count characters, and texts
// with characters that code page 1252 cannot hold raise an error here, before any file is written.
void PlanDump(TDumpRows& rows, const std::vector<TDataCursor::FieldDef>& declared) {
  struct TSeen {
    bool integer = false, real = false, text = false;
    bool allDates = true, allLogical = true;
    int integerWidth = 0;  // characters before the decimal point, sign included
    int decimals = 0;
  };
  size_t count = static_cast<size_t>(rows.ColumnCount());
  rows.Columns.resize(count);
  std::vector<TSeen> seen(count);
  std::string bytes;
  char digits[400];
  rows.RowCount = 0;
  rows.Rewind();
  while (rows.Next()) {
    ++rows.RowCount;
    for (size_t i = 0; i < count; ++i) {
      int c = static_cast<int>(i);
      if (rows.IsNull(c)) continue;
      TSeen& s = seen[i];
      TDumpColumn& column = rows.Columns[i];
      if (rows.IsInteger(c)) {
        s.integer = true;
        long long value = rows.Integer(c);
        s.allLogical = s.allLogical && (value == 0 || value == 1);
        s.allDates = false;
        s.integerWidth = std::max(s.integerWidth, IntegerWidth(value));
      } else if (rows.IsReal(c)) {
        s.real = true;
        s.allDates = s.allLogical = false;
        // The shortest fixed notation decides the width: 12.5 prints as "12.5", which gives
        // integerWidth 2 and 1 decimal.
        auto [end, error] =
            std::to_chars(digits, digits + sizeof digits, rows.Real(c), std::chars_format::fixed);
        std::string_view text(digits, error == std::errc() ? static_cast<size_t>(end - digits) : 0);
        size_t point = text.find('.');
        s.integerWidth = std::max(s.integerWidth, static_cast<int>(std::min(point, text.size())));
        if (point != std::string_view::npos)
          s.decimals = std::max(s.decimals, static_cast<int>(text.size() - point - 1));
      } else {
        s.text = true;
        std::string_view text = rows.Text(c);
        // One byte a character in code page 1252: counting them spares the conversion.
        size_t size = text.size();
        if (!std::all_of(text.begin(), text.end(),
                         [](char ch) { return static_cast<unsigned char>(ch) < 0x80; })) {
          // EncodeCp1252 raises the error that names the character.
          if (FirstNonCp1252Char(text) >= 0) EncodeCp1252(text, column.Name, bytes);  // raises
          size = Utf8Length(text);
        }
        // The width counts characters and is capped at 2^30.
        column.Width = std::max(column.Width, static_cast<int>(std::min<size_t>(size, 1 << 30)));
        int year, month, day;
        s.allDates = s.allDates && ParseIsoDate(text, year, month, day);
        bool logical;
        s.allLogical = s.allLogical && LogicalOf(rows, c, logical);
      }
    }
  }
  for (size_t i = 0; i < count; ++i) {
    TDumpColumn& column = rows.Columns[i];
    const TSeen& s = seen[i];
    // Declared types are matched by position, and columns past their end count as ftUnknown.
    int type = i < declared.size() ? declared[i].DataType : ftUnknown;
    bool any = s.integer || s.real || s.text;
    // The tests run in this order: logical, date, memo, numeric, then text. The first three also
    // need the declared type.
    if (type == ftBoolean && s.allLogical) {
      column.Kind = TDumpKind::Logical;
    } else if ((type == ftDate || type == ftDateTime) && s.allDates) {
      column.Kind = type == ftDate ? TDumpKind::Date : TDumpKind::DateTime;
    } else if (type == ftMemo || type == ftFmtMemo) {
      column.Kind = TDumpKind::Memo;
    } else if (!s.text && (s.integer || s.real || (!any && IsNumericType(type)))) {
      column.Kind = s.real || (!any && type != ftInteger && type != ftSmallint &&
                               type != ftAutoInc && type != ftWord)
                        ? TDumpKind::Number
                        : TDumpKind::Integer;
      column.Decimals = s.decimals;
      // An integer width of 3 with 2 decimals gives 6, the width of "123.45".
      column.Width = std::max(s.integerWidth, 1) + (s.decimals > 0 ? s.decimals + 1 : 0);
    } else {
      column.Kind = TDumpKind::Text;
      // Numbers among texts are written as the rows give their text (at most 24 characters).
      if (s.integer) column.Width = std::max(column.Width, s.integerWidth);
      if (s.real) column.Width = std::max(column.Width, 24);
    }
  }
}

// WriteFormatOf chooses the writer from the file name.
void WriteLocalTable(const std::string& fileName, TDumpRows& rows) {
  switch (WriteFormatOf(fileName)) {
    case TLocalFormat::Paradox:
      WriteParadoxTable(fileName, rows);
      break;
    case TLocalFormat::Text:
      WriteTextTable(fileName, rows);
      break;
    case TLocalFormat::dBASE:
      WriteDbfTable(fileName, rows);
      break;
  }
}

}  // namespace sorbelin
