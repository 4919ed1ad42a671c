/*
 * Connects table files (text, Paradox, dBASE) to the SQLite engine in both directions. For
 * reading, OpenLocalTableInSession registers a read-only virtual-table module once per connection.
 * It then makes a temp virtual table whose arguments carry the file's path and a stamp of its size
 * and change time. The module's callbacks pull rows through the reader that ReadFormatOf chooses.
 * For writing, DumpLocalTable wraps a cursor's rows in TStatementRows or TCursorRows and spools
 * them through TSpooledRows. PlanDump then makes one pass to choose each column's kind and width,
 * and the writer chosen by WriteFormatOf receives the same rows.
 */
#include "drivers/sqlite/LocalTables.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "drivers/sqlite/BdeCursors.h"
#include "drivers/sqlite/BdeSession.h"
#include "drivers/sqlite/BdeSqlText.h"
#include "drivers/tablefiles/DbfTable.h"
#include "drivers/tablefiles/ParadoxTable.h"
#include "drivers/tablefiles/TextTable.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

namespace {

// Owns fd and closes it on destruction. Size is fixed when the file is opened, and reads past it
// count as a truncated file.
class TFileBytes : public TTableBytes {
 public:
  TFileBytes(std::string name, int fd, uint64_t size)
      : TTableBytes(std::move(name)), fd_(fd), size_(size) {}
  ~TFileBytes() override { ::close(fd_); }
  uint64_t Size() const override { return size_; }
  void ReadAt(uint64_t offset, void* out, size_t size) const override {
    // Written as size > size_ - offset so the sum cannot wrap. With size_ 100, offset 90 and size
    // 20, 20 > 10 rejects the read.
    if (offset > size_ || size > size_ - offset)
      throw EMxException(TranslateFormat("The table file %s is damaged: it is truncated", Name()));
    auto* bytes = static_cast<char*>(out);
    // pread may return fewer bytes than asked, so the loop reads until done. EINTR is retried, and
    // a zero return means the file shrank after fstat.
    while (size > 0) {
      ssize_t got = ::pread(fd_, bytes, size, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0)
        throw EMxException(
            TranslateFormat("Cannot read the table file %s: %s", Name(),
                            std::string(got < 0 ? std::strerror(errno) : "truncated")));
      bytes += got;
      offset += static_cast<uint64_t>(got);
      size -= static_cast<size_t>(got);
    }
  }

 private:
  int fd_;
  uint64_t size_;
};

// Copies the bytes into its own string, so the caller's view may die right after construction.
class TMemoryBytes : public TTableBytes {
 public:
  TMemoryBytes(std::string name, std::string_view bytes)
      : TTableBytes(std::move(name)), bytes_(bytes) {}
  uint64_t Size() const override { return bytes_.size(); }
  void ReadAt(uint64_t offset, void* out, size_t size) const override {
    if (offset > bytes_.size() || size > bytes_.size() - offset)
      throw EMxException(TranslateFormat("The table file %s is damaged: it is truncated", Name()));
    std::memcpy(out, bytes_.data() + offset, size);
  }

 private:
  std::string bytes_;
};

// Compares only the last characters of the name. With exactCase, "t.db" does not match ".DB".
bool ExtensionIs(const std::string& fileName, const char* extension, bool exactCase) {
  size_t length = std::strlen(extension);
  if (fileName.size() < length) return false;
  std::string_view tail(fileName.data() + fileName.size() - length, length);
  return exactCase ? tail == extension : SameTextAscii(tail, extension);
}

// --- the rows of a result ---

// A statement's rows, run again on the engine's connection for every pass: values keep
// their SQLite types (NULLs, numbers, ISO dates), which display texts lose.
class TStatementRows : public TDumpRows {
 public:
  // Runs on its own statement, apart from the cursor's, so passes do not move the cursor. db is
  // borrowed, and the caller keeps the connection open.
  TStatementRows(sqlite3* db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
        SQLITE_OK)
      RaiseSqliteError(db);
    int count = sqlite3_column_count(stmt_);
    types_.resize(static_cast<size_t>(count));
    Columns.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
      Columns[static_cast<size_t>(i)].Name = sqlite3_column_name(stmt_, i);
  }
  ~TStatementRows() override { sqlite3_finalize(stmt_); }
  TStatementRows(const TStatementRows&) = delete;
  TStatementRows& operator=(const TStatementRows&) = delete;

  int ColumnCount() const override { return static_cast<int>(types_.size()); }
  // Only resets the statement, so the next Next runs the query again from its first row.
  void Rewind() override { sqlite3_reset(stmt_); }
  bool Next() override {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_DONE) return false;
    if (rc != SQLITE_ROW) RaiseSqliteError(db_);
    // Read now: asking for a text later converts the value.
    for (size_t i = 0; i < types_.size(); ++i)
      types_[i] = sqlite3_column_type(stmt_, static_cast<int>(i));
    return true;
  }
  bool IsNull(int c) const override { return types_[static_cast<size_t>(c)] == SQLITE_NULL; }
  bool IsInteger(int c) const override { return types_[static_cast<size_t>(c)] == SQLITE_INTEGER; }
  bool IsReal(int c) const override { return types_[static_cast<size_t>(c)] == SQLITE_FLOAT; }
  long long Integer(int c) const override { return sqlite3_column_int64(stmt_, c); }
  double Real(int c) const override { return sqlite3_column_double(stmt_, c); }
  std::string_view Text(int c) const override {
    // A BLOB is shown as a fixed placeholder. Other texts are views into SQLite's memory and stay
    // valid only until the next step or reset.
    if (types_[static_cast<size_t>(c)] == SQLITE_BLOB) return "(BLOB)";
    const unsigned char* text = sqlite3_column_text(stmt_, c);
    return text ? std::string_view(reinterpret_cast<const char*>(text),
                                   static_cast<size_t>(sqlite3_column_bytes(stmt_, c)))
                : std::string_view();
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  std::vector<int> types_;
};

// Any other cursor: its display texts (a table description has no rows at all).
class TCursorRows : public TDumpRows {
 public:
  // Every value is the cursor's display text, so the IsInteger and IsReal checks always answer
  // false.
  explicit TCursorRows(TDataCursor& cursor) : cursor_(cursor) {
    for (const auto& def : cursor.FieldDefs()) Columns.push_back(TDumpColumn{def.Name});
    values_.resize(Columns.size());
  }
  int ColumnCount() const override { return static_cast<int>(Columns.size()); }
  void Rewind() override { started_ = false; }
  // The first call after construction or Rewind goes to First; later calls go to Next. An inactive
  // cursor gives no rows.
  bool Next() override {
    if (!cursor_.Active()) return false;
    if (!started_) {
      cursor_.First();
      started_ = true;
    } else {
      cursor_.Next();
    }
    if (cursor_.Eof()) return false;
    for (size_t i = 0; i < values_.size(); ++i) values_[i] = cursor_.FieldText(static_cast<int>(i));
    return true;
  }
  // An empty text counts as NULL.
  bool IsNull(int c) const override { return values_[static_cast<size_t>(c)].empty(); }
  bool IsInteger(int) const override { return false; }
  bool IsReal(int) const override { return false; }
  long long Integer(int) const override { return 0; }
  double Real(int) const override { return 0; }
  std::string_view Text(int c) const override { return values_[static_cast<size_t>(c)]; }

 private:
  TDataCursor& cursor_;
  bool started_ = false;
  std::vector<std::string> values_;
};

// The rows of a result read once from the engine and kept in a temporary file while the
// first pass goes over them; every later pass reads them back from that file. The
// statement runs once, memory stays bounded, and every pass sees the same rows.
class TSpooledRows : public TDumpRows {
 public:
  // tmpfile is removed when closed. The 1 MiB buffer is fully buffered, so rows are written in
  // large blocks.
  explicit TSpooledRows(std::unique_ptr<TDumpRows> source) : source_(std::move(source)) {
    Columns = source_->Columns;
    count_ = static_cast<size_t>(source_->ColumnCount());
    spool_ = std::tmpfile();
    if (!spool_)
      throw EMxException(TranslateFormat("Cannot make a temporary file for the rows: %s",
                                         std::string(std::strerror(errno))));
    std::setvbuf(spool_, nullptr, _IOFBF, 1 << 20);
    values_.resize(count_);
  }
  ~TSpooledRows() override { std::fclose(spool_); }
  TSpooledRows(const TSpooledRows&) = delete;
  TSpooledRows& operator=(const TSpooledRows&) = delete;

  int ColumnCount() const override { return static_cast<int>(count_); }
  void Rewind() override {
    // The first Rewind rewinds the source and starts recording. Any later Rewind switches to
    // reading the spool from its start. For example, PlanDump's pass records the rows, and the
    // writer's Rewind replays them from the file.
    if (reading_ || recording_) {
      // The first pass must have reached the end: the spool then holds every row.
      if (recording_ && !recorded_)
        while (Next()) {
        }
      reading_ = true;
      recording_ = false;
      // Pushes buffered writes into the file before it is read back.
      std::fflush(spool_);
      std::rewind(spool_);
    } else {
      source_->Rewind();
      recording_ = true;
    }
  }
  bool Next() override {
    // In reading mode the source is never touched again, so the statement runs only once.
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
        value.text = source_->Text(c);
      }
      Put(value);
    }
    // Each record is a 4-byte length followed by each column's kind byte. An integer or real then
    // takes 8 bytes, a text takes a 4-byte length plus its bytes, and a NULL takes nothing. For
    // example, (NULL, 7, "ab") gives 1+9+7=17 bytes, so the record is 21.
    uint32_t size = static_cast<uint32_t>(row_.size());
    if (std::fwrite(&size, sizeof size, 1, spool_) != 1 ||
        std::fwrite(row_.data(), 1, row_.size(), spool_) != row_.size())
      throw EMxException(TranslateFormat("Cannot write the temporary file of the rows: %s",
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
  // Numbers are rendered into scratch_ on demand, and that view stays valid only until the next
  // Text call.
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
  // While recording, text points into the source's current row; while reading, it points into
  // row_. Either way it is valid only until the next Next.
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
  // End of file at a record boundary ends the rows, while a partial record raises. Values are
  // decoded in column order, in the same native layout Put wrote.
  bool ReadRow() {
    uint32_t size;
    if (std::fread(&size, sizeof size, 1, spool_) != 1) return false;
    row_.resize(size);
    if (std::fread(row_.data(), 1, size, spool_) != size)
      throw EMxException(Translate("The temporary file of the rows is cut short"));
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

// Counts the characters, sign included; for example, -123 gives 4.
int IntegerWidth(long long value) {
  char digits[24];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  (void)error;
  return static_cast<int>(end - digits);
}

// PlanDump uses this for columns that held no non-null value.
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

}  // namespace

std::unique_ptr<TTableBytes> OpenFileBytes(const std::string& fileName, bool optional) {
  // O_CLOEXEC keeps the descriptor out of child processes.
  int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Only a missing optional file gives nullptr; every other failure raises.
    if (optional && errno == ENOENT) return nullptr;
    throw EMxException(TranslateFormat("Cannot open the table file %s: %s", fileName,
                                       std::string(std::strerror(errno))));
  }
  struct stat info;
  // Directories and other non-regular files are rejected, and fd is closed first.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw EMxException(TranslateFormat("The table file %s is not a file", fileName));
  }
  return std::make_unique<TFileBytes>(fileName, fd, static_cast<uint64_t>(info.st_size));
}

std::unique_ptr<TTableBytes> MemoryBytes(std::string name, std::string_view bytes) {
  return std::make_unique<TMemoryBytes>(std::move(name), bytes);
}

TLocalFormat ReadFormatOf(const std::string& fileName) {
  // .TXT is matched in any case. Any name not ending in .DB is treated as dBASE.
  if (ExtensionIs(fileName, ".TXT", false)) return TLocalFormat::Text;
  if (!ExtensionIs(fileName, ".DB", false)) return TLocalFormat::dBASE;
  unsigned char header[32];
  std::unique_ptr<TTableBytes> bytes = OpenFileBytes(fileName, true);
  // A .DB file is read as dBASE only when its first 32 bytes fail the Paradox check and pass the
  // dBASE check. A missing or shorter file is taken as Paradox.
  if (bytes && bytes->Size() >= sizeof header) {
    bytes->ReadAt(0, header, sizeof header);
    if (!LooksLikeParadoxHeader(header, sizeof header) && LooksLikeDbfHeader(header, sizeof header))
      return TLocalFormat::dBASE;
  }
  return TLocalFormat::Paradox;
}

TLocalFormat WriteFormatOf(const std::string& fileName) {
  // Matches exact upper case only, so "t.txt" is written as dBASE.
  if (ExtensionIs(fileName, ".DB", true)) return TLocalFormat::Paradox;
  if (ExtensionIs(fileName, ".TXT", true)) return TLocalFormat::Text;
  return TLocalFormat::dBASE;
}

std::unique_ptr<TLocalTableReader> OpenLocalTable(const std::string& fileName) {
  switch (ReadFormatOf(fileName)) {
    case TLocalFormat::Text:
      // A text table also needs its schema file. A dBASE memo file is optional and may be absent.
      return OpenTextTable(ReadTextSchema(TextSchemaFileName(fileName)), OpenFileBytes(fileName));
    case TLocalFormat::Paradox:
      return OpenParadoxTable(OpenFileBytes(fileName));
    case TLocalFormat::dBASE:
      break;
  }
  return OpenDbfTable(OpenFileBytes(fileName), OpenFileBytes(FindDbfMemoFile(fileName), true));
}

// --- writing ---

std::string_view EncodeCp1252(std::string_view utf8, const std::string& column,
                              std::string& buffer) {
  // Pure ASCII text is returned unchanged, since its bytes are the same in code page 1252.
  // Otherwise the returned view points into buffer and lasts while buffer is unchanged.
  bool ascii = std::all_of(utf8.begin(), utf8.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return utf8;
  buffer.clear();
  if (!Utf8ToCp1252(utf8, buffer)) {
    char32_t codePoint = 0;
    FirstNonCp1252Char(utf8, &codePoint);
    // The message names the column and the first character that cannot be converted.
    throw EMxException(
        TranslateFormat("The column %s holds the character U+%s, which code page 1252 cannot hold",
                        column, Format("%04X", static_cast<unsigned>(codePoint))));
  }
  return buffer;
}

bool ParseIsoDate(std::string_view text, int& year, int& month, int& day) {
  // Only the first 10 characters are checked, so a trailing time such as "2024-01-05 10:00" still
  // passes.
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
  // The table allows 29 days in February, and the leap rule then decides. 2000-02-29 passes
  // because 2000 is divisible by 400, while 1900-02-29 and 2023-02-29 fail.
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return !(month == 2 && day == 29 && !leap);
}

// Answers false when the value is not a logical at all. NULL and texts such as "maybe" give false;
// only then is value left unset.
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

std::vector<std::string> ValidFieldNames(TLocalFormat format,
                                         const std::vector<std::string>& columnNames) {
  // Names are capped at 10 characters for dBASE, 25 for Paradox and 31 for text tables.
  size_t maxLength = format == TLocalFormat::dBASE ? 10 : format == TLocalFormat::Paradox ? 25 : 31;
  bool upperCase = format == TLocalFormat::dBASE;
  std::vector<std::string> names;
  for (const std::string& columnName : columnNames) {
    std::string name;
    for (unsigned char c : columnName) {
      if (std::isalnum(c) || c == '_')
        name += static_cast<char>(upperCase ? std::toupper(c) : c);
      else if (c < 0x80 || (c & 0xC0) == 0xC0)  // one "_" per character, not per byte
        name += '_';
    }
    // A name that is empty or does not start with a letter gets an F in front, so "2nd" becomes
    // "F2ND".
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) name = "F" + name;
    if (name.size() > maxLength) name.resize(maxLength);
    std::string base = name;
    // Duplicates are compared without regard to case, and the base is cut so base plus suffix
    // still fits. For dBASE, a second "AMOUNT_TOTAL" becomes "AMOUNT_T_2".
    for (int suffix = 2;; ++suffix) {
      bool taken = std::any_of(names.begin(), names.end(), [&name](const std::string& other) {
        return SameTextAscii(other, name);
      });
      if (!taken) break;
      std::string tail = "_" + std::to_string(suffix);
      name = base.substr(0, std::min(base.size(), maxLength - tail.size())) + tail;
    }
    names.push_back(name);
  }
  return names;
}

std::vector<std::string> ValidFieldNames(TLocalFormat format,
                                         const std::vector<TDumpColumn>& columns) {
  std::vector<std::string> columnNames;
  columnNames.reserve(columns.size());
  for (const TDumpColumn& column : columns) columnNames.push_back(column.Name);
  return ValidFieldNames(format, columnNames);
}

void NumberText(const TDumpRows& rows, int column, int decimals, std::string& out) {
  char digits[400];
  // An integer stored in a decimal column gets zero decimals appended; with 2 decimals, 5 becomes
  // "5.00".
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
  // If to_chars cannot fit the value in the buffer, the text is "*".
  if (error != std::errc()) {
    out = "*";
    return;
  }
  out.assign(digits, end);
}

void Today(int& year, int& month, int& day) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r gives the local calendar date without shared static state.
  localtime_r(&now, &local);
  year = local.tm_year + 1900;
  month = local.tm_mon + 1;
  day = local.tm_mday;
}

// Makes one full pass that sets RowCount and records, for each column, which kinds of value
// appeared along with their widths and decimals. It then chooses each column's kind from the
// declared type combined with what was seen. The Rewind at the start also starts the spooling.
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
        // An integer column stays logical only while every value is 0 or 1.
        s.allLogical = s.allLogical && (value == 0 || value == 1);
        s.allDates = false;
        s.integerWidth = std::max(s.integerWidth, IntegerWidth(value));
      } else if (rows.IsReal(c)) {
        s.real = true;
        s.allDates = s.allLogical = false;
        auto [end, error] =
            std::to_chars(digits, digits + sizeof digits, rows.Real(c), std::chars_format::fixed);
        // The shortest fixed form gives the widths; for example, -12.5 gives integerWidth 3 and
        // decimals 1. If conversion fails the text is empty and adds nothing.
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
          // Raises on a character outside code page 1252 now, before any file is written.
          // Otherwise characters are counted, so "café" (5 bytes) counts as 4.
          if (FirstNonCp1252Char(text) >= 0) EncodeCp1252(text, column.Name, bytes);  // raises
          size = Utf8Length(text);
        }
        // Capped so the width still fits in an int.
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
    int type = i < declared.size() ? declared[i].DataType : ftUnknown;
    bool any = s.integer || s.real || s.text;
    // Logical, date and date-time kinds need both the declared type and values that all fit it. A
    // memo declaration alone is enough for Memo.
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
      // For example, integers down to -123 and a real 45.67 give integerWidth 4 and decimals 2, so
      // Width is 4+1+2 = 7.
      column.Width = std::max(s.integerWidth, 1) + (s.decimals > 0 ? s.decimals + 1 : 0);
    } else {
      column.Kind = TDumpKind::Text;
      // Numbers among texts are written as SQLite shows them (at most 24 characters).
      if (s.integer) column.Width = std::max(column.Width, s.integerWidth);
      if (s.real) column.Width = std::max(column.Width, 24);
    }
  }
}

void DumpLocalTable(TDataCursor& cursor, const std::string& fileName) {
  std::unique_ptr<TDumpRows> rows;
  // SQLite results are run again to get their typed values; any other cursor gives its display
  // texts.
  if (auto* statement = dynamic_cast<TSqliteCursor*>(&cursor))
    rows = std::make_unique<TStatementRows>(statement->Connection().get(), statement->Sql());
  else
    rows = std::make_unique<TCursorRows>(cursor);
  rows = std::make_unique<TSpooledRows>(std::move(rows));
  PlanDump(*rows, cursor.FieldDefs());
  switch (WriteFormatOf(fileName)) {
    case TLocalFormat::Paradox:
      WriteParadoxTable(fileName, *rows);
      break;
    case TLocalFormat::Text:
      WriteTextTable(fileName, *rows);
      break;
    case TLocalFormat::dBASE:
      WriteDbfTable(fileName, *rows);
      break;
  }
}

// --- the virtual tables ---

namespace {

constexpr const char* kModuleName = "sorbelin_local_table";

// SQLite hands back the address of base, and the callbacks cast it back to this struct, so base
// must stay the first member.
struct TLocalVtab {
  sqlite3_vtab base{};
  std::string path;
};

// The reader is opened in the first Filter. row holds the current values, and rowid numbers the
// rows from 1.
struct TLocalVtabCursor {
  sqlite3_vtab_cursor base{};
  std::unique_ptr<TLocalTableReader> reader;
  std::vector<TLocalValue> row;
  bool eof = true;
  sqlite3_int64 rowid = 0;
};

int Failure(sqlite3_vtab* vtab, const std::exception& error) {
  // Replaces any earlier message; SQLite reports zErrMsg along with SQLITE_ERROR.
  sqlite3_free(vtab->zErrMsg);
  vtab->zErrMsg = sqlite3_mprintf("%s", ExceptionMessage(error).c_str());
  return SQLITE_ERROR;
}

// The text of an argument of CREATE VIRTUAL TABLE: a quoted SQL string.
std::string Unquote(const char* argument) {
  std::string text = argument;
  // For example, 'a''b' gives a'b. Text that is not quoted is returned as it is.
  if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
    std::string plain;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
      plain += text[i];
      if (text[i] == '\'' && text[i + 1] == '\'') ++i;
    }
    return plain;
  }
  return text;
}

int Connect(sqlite3* db, void*, int argc, const char* const* argv, sqlite3_vtab** table,
            char** errorText) {
  // argv holds the module, database and table names first, so argv[3] is the first argument, the
  // path. The second argument, the stamp, is not read here; it only makes the CREATE text differ.
  if (argc < 4) {
    *errorText = sqlite3_mprintf("%s", "the table file is not named");
    return SQLITE_ERROR;
  }
  try {
    std::string path = Unquote(argv[3]);
    std::unique_ptr<TLocalTableReader> reader = OpenLocalTable(path);
    std::string declaration = "CREATE TABLE x(";
    std::vector<std::string> names;
    for (const TLocalColumn& column : reader->Columns()) {
      std::string name = column.Name;
      // Names that repeat, compared without regard to case, get a suffix; for example, A and a
      // become A and a_2.
      for (int suffix = 2;
           std::any_of(names.begin(), names.end(),
                       [&name](const std::string& other) { return SameText(other, name); });
           ++suffix)
        name = column.Name + "_" + std::to_string(suffix);
      if (!names.empty()) declaration += ", ";
      declaration += QuoteIdentifier(name) + " " + column.Declared;
      names.push_back(name);
    }
    declaration += ")";
    int rc = sqlite3_declare_vtab(db, declaration.c_str());
    if (rc != SQLITE_OK) {
      *errorText = sqlite3_mprintf("%s", sqlite3_errmsg(db));
      return rc;
    }
    // Allocated only after the declaration succeeds; Disconnect frees it.
    auto* vtab = new TLocalVtab;
    vtab->path = path;
    *table = &vtab->base;
    return SQLITE_OK;
  } catch (const std::exception& error) {
    *errorText = sqlite3_mprintf("%s", ExceptionMessage(error).c_str());
    return SQLITE_ERROR;
  }
}

int BestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
  // No constraint is claimed, so every query is a full scan at a fixed cost.
  info->estimatedCost = 1e6;
  return SQLITE_OK;
}

int Disconnect(sqlite3_vtab* vtab) {
  sqlite3_free(vtab->zErrMsg);
  delete reinterpret_cast<TLocalVtab*>(vtab);
  return SQLITE_OK;
}

int Open(sqlite3_vtab*, sqlite3_vtab_cursor** cursor) {
  // No file is opened here; Filter does it.
  auto* state = new TLocalVtabCursor;
  *cursor = &state->base;
  return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor* cursor) {
  delete reinterpret_cast<TLocalVtabCursor*>(cursor);
  return SQLITE_OK;
}

int Next(sqlite3_vtab_cursor* cursor) {
  auto* state = reinterpret_cast<TLocalVtabCursor*>(cursor);
  try {
    // eof comes from the reader, and rowid still advances past the last row.
    state->eof = !state->reader->Next(state->row);
    ++state->rowid;
    return SQLITE_OK;
  } catch (const std::exception& error) {
    return Failure(cursor->pVtab, error);
  }
}

int Filter(sqlite3_vtab_cursor* cursor, int, const char*, int, sqlite3_value**) {
  auto* state = reinterpret_cast<TLocalVtabCursor*>(cursor);
  try {
    // Index number and arguments are ignored. A second scan on the same cursor rewinds the reader
    // instead of reopening the file.
    if (state->reader)
      state->reader->Rewind();
    else
      state->reader = OpenLocalTable(reinterpret_cast<TLocalVtab*>(cursor->pVtab)->path);
    // Reset to 0 so the first Next gives the first row rowid 1.
    state->rowid = 0;
    return Next(cursor);
  } catch (const std::exception& error) {
    return Failure(cursor->pVtab, error);
  }
}

int Eof(sqlite3_vtab_cursor* cursor) { return reinterpret_cast<TLocalVtabCursor*>(cursor)->eof; }

int Column(sqlite3_vtab_cursor* cursor, sqlite3_context* context, int index) {
  auto* state = reinterpret_cast<TLocalVtabCursor*>(cursor);
  // A column beyond the values the reader gave reads as NULL.
  if (index < 0 || static_cast<size_t>(index) >= state->row.size()) {
    sqlite3_result_null(context);
    return SQLITE_OK;
  }
  const TLocalValue& value = state->row[static_cast<size_t>(index)];
  switch (value.Kind) {
    case TLocalValue::kNull:
      sqlite3_result_null(context);
      break;
    case TLocalValue::kInteger:
      sqlite3_result_int64(context, value.Integer);
      break;
    case TLocalValue::kReal:
      sqlite3_result_double(context, value.Real);
      break;
    case TLocalValue::kText:
      // SQLITE_TRANSIENT makes SQLite copy the text, since row changes at the next Next.
      sqlite3_result_text(context, value.Text.data(), static_cast<int>(value.Text.size()),
                          SQLITE_TRANSIENT);
      break;
  }
  return SQLITE_OK;
}

int Rowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* rowid) {
  *rowid = reinterpret_cast<TLocalVtabCursor*>(cursor)->rowid;
  return SQLITE_OK;
}

// Version 0. The same functions serve create and connect, and disconnect and destroy, because
// nothing is stored. The null update slot makes the table read-only.
const sqlite3_module kModule = {0,       Connect, Connect, BestIndex, Disconnect, Disconnect,
                                Open,    Close,   Filter,  Next,      Eof,        Column,
                                Rowid,   nullptr, nullptr, nullptr,   nullptr,    nullptr,
                                nullptr, nullptr, nullptr, nullptr,   nullptr,    nullptr};

// Binds parameter as ?1. Answers whether a row came back and, if text is given, stores that row's
// first column, with NULL stored as "".
bool StatementAnswers(sqlite3* db, const std::string& sql, const std::string& parameter,
                      std::string* text = nullptr) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) RaiseSqliteError(db);
  sqlite3_bind_text(stmt, 1, parameter.c_str(), static_cast<int>(parameter.size()),
                    SQLITE_TRANSIENT);
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW && text) {
    const unsigned char* value = sqlite3_column_text(stmt, 0);
    *text = value ? reinterpret_cast<const char*>(value) : "";
  }
  sqlite3_finalize(stmt);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) RaiseSqliteError(db);
  return rc == SQLITE_ROW;
}

void Run(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  // Prefers the message from sqlite3_exec, frees it, then raises with the copy.
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : sqlite3_errmsg(db);
    sqlite3_free(error);
    throw EMxException(message);
  }
}

// Size and change time of a file and its companions: a table file replaced since its
// virtual table was made gets a new one (its columns may have changed).
std::string FileStamp(const std::string& fileName) {
  // Missing companion files are skipped, and no file at all gives "". The inode is included, so a
  // file replaced by one with the same size and time still changes the stamp.
  std::string stamp;
  for (const std::string& name :
       {fileName, FindDbfMemoFile(fileName), TextSchemaFileName(fileName)}) {
    struct stat info;
    if (::stat(name.c_str(), &info) != 0) continue;
    stamp += std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
             std::to_string(info.st_mtim.tv_nsec) + ":" + std::to_string(info.st_ino) + ";";
  }
  return stamp;
}

std::string SqlString(const std::string& text) {
  // Doubles each quote, so O'Brien becomes 'O''Brien'; Unquote undoes this.
  std::string quoted = "'";
  for (char c : text) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

}  // namespace

// The file of a table of a directory; names of the model may differ in case from the
// files of the directory.
std::string TablePath(const std::string& directory, const std::string& fileName) {
  std::string path = directory.empty() ? fileName : directory + "/" + fileName;
  struct stat info;
  // The exact name is tried first. Otherwise the directory is scanned for a name equal without
  // regard to case, and an iteration error ends the scan and leads to the error below.
  if (::stat(path.c_str(), &info) == 0) return path;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(directory.empty() ? "." : directory, error), end;
       !error && entry != end; entry.increment(error)) {
    std::string name = entry->path().filename().string();
    if (SameText(name, fileName)) return directory.empty() ? name : directory + "/" + name;
  }
  throw EMxException(
      TranslateFormat("The table %s does not exist in the directory %s", fileName, directory));
}

std::string OpenLocalTableInSession(sqlite3* session, const std::string& directory,
                                    const std::string& fileName) {
  std::string path = TablePath(directory, fileName);
  // The module is registered only once per connection.
  if (!StatementAnswers(session, "SELECT 1 FROM pragma_module_list WHERE name = ?1", kModuleName)) {
    int rc = sqlite3_create_module_v2(session, kModuleName, &kModule, nullptr, nullptr);
    if (rc != SQLITE_OK) RaiseSqliteError(session);
  }
  std::string arguments = SqlString(path) + ", " + SqlString(FileStamp(path));
  std::string name = path;
  // Each table is named by its path in the temp schema. A table whose stored CREATE text holds the
  // same path and stamp is reused. Otherwise it is dropped, and when the drop fails, path#1,
  // path#2 and so on are checked in the same way.
  for (int attempt = 1;; ++attempt) {
    std::string existing;
    if (!StatementAnswers(session,
                          "SELECT sql FROM temp.sqlite_schema WHERE type = 'table' AND name = ?1",
                          name, &existing))
      break;
    if (existing.find(arguments) != std::string::npos) return "temp." + QuoteIdentifier(name);
    try {
      Run(session, "DROP TABLE temp." + QuoteIdentifier(name));
      break;
    } catch (const EMxException&) {
      // Still read by an open result: the new content gets a name of its own.
      name = path + "#" + std::to_string(attempt);
    }
  }
  // The path and stamp reach Connect as quoted arguments.
  Run(session, "CREATE VIRTUAL TABLE temp." + QuoteIdentifier(name) + " USING " + kModuleName +
                   "(" + arguments + ")");
  return "temp." + QuoteIdentifier(name);
}

void RegisterLocalTables() {
  TLocalTableFormats formats;
  formats.OpenTable = OpenLocalTableInSession;
  formats.DumpTable = DumpLocalTable;
  // Reads the key fields from the file directly, without any session.
  formats.KeyFields = [](const std::string& directory, const std::string& fileName) {
    return OpenLocalTable(TablePath(directory, fileName))->KeyFields();
  };
  SetLocalTableFormats(std::move(formats));
}

}  // namespace sorbelin
