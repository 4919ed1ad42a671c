// Local table files: dBASE (.DBF), Paradox (.DB) and text (.TXT with its schema file)
// tables, read row by row and written from the rows of a result. The engine makes them
// readable to SQL and dumps its results into them; this module knows the files only, not
// the engine. The formats themselves (DbfTable, ParadoxTable, TextTable) are private to
// it: other modules use what this header declares.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/DataIntf.h"

namespace sorbelin {

// --- reading ---

// The bytes of a table file, read at any offset: the file itself or memory (fuzzing).
class TTableBytes {
 public:
  explicit TTableBytes(std::string name) : name_(std::move(name)) {}
  virtual ~TTableBytes() = default;
  virtual uint64_t Size() const = 0;
  // Reads exactly `size` bytes at `offset`; raises naming the file when they are not all
  // there (a truncated file).
  virtual void ReadAt(uint64_t offset, void* out, size_t size) const = 0;
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};

// The file; raises naming it when it cannot be opened. `optional` files answer nullptr
// when they do not exist.
std::unique_ptr<TTableBytes> OpenFileBytes(const std::string& fileName, bool optional = false);
// A copy of `bytes` under a file name used in messages.
std::unique_ptr<TTableBytes> MemoryBytes(std::string name, std::string_view bytes);

// One value of a row as the readers give it: texts are UTF-8, dates ISO texts.
struct TLocalValue {
  enum TKind : uint8_t { kNull, kInteger, kReal, kText };
  TKind Kind = kNull;
  long long Integer = 0;
  double Real = 0;
  std::string Text;
  void SetNull() { Kind = kNull; }
  void SetInteger(long long value) {
    Kind = kInteger;
    Integer = value;
  }
  void SetReal(double value) {
    Kind = kReal;
    Real = value;
  }
};

struct TLocalColumn {
  std::string Name;
  std::string Declared;  // the column's type as SQL declares it ("VARCHAR(20)", "DATE"...)
};

// A table file opened for reading, row after row, in file order. Damaged files raise
// EMxException naming the file, at opening or at the row where the damage is found.
class TLocalTableReader {
 public:
  virtual ~TLocalTableReader() = default;
  const std::vector<TLocalColumn>& Columns() const { return columns_; }
  // The fields of the table's primary key (Paradox), in key order.
  const std::vector<std::string>& KeyFields() const { return keyFields_; }
  virtual void Rewind() = 0;
  // The next row (deleted rows are skipped); false at the end.
  virtual bool Next(std::vector<TLocalValue>& row) = 0;

 protected:
  std::vector<TLocalColumn> columns_;
  std::vector<std::string> keyFields_;
};

enum class TLocalFormat { dBASE, Paradox, Text };

// The format a file is read as: ".TXT" text, ".DB" Paradox unless its header is a dBASE
// one (a dump to "result.db" is dBASE), anything else dBASE.
TLocalFormat ReadFormatOf(const std::string& fileName);
// The format a dump writes for a file name: ".DB" Paradox, ".DBF" dBASE and ".TXT" text,
// in any case (a destination keeps the case its extension was typed in); any other
// extension dBASE.
TLocalFormat WriteFormatOf(const std::string& fileName);

std::unique_ptr<TLocalTableReader> OpenLocalTable(const std::string& fileName);

// The file of the table `fileName` of `directory`, found without regard to case when no
// file has that exact name; raises when there is none.
std::string TablePath(const std::string& directory, const std::string& fileName);

// Size, change time and inode of a table file and of its companions (memo and schema
// files): a different stamp means the table was replaced on disk.
std::string TableFileStamp(const std::string& fileName);

// --- writing ---

enum class TDumpKind { Text, Memo, Integer, Number, Date, DateTime, Logical };

// A column of a dump, as the first pass over the rows found it.
struct TDumpColumn {
  std::string Name;  // the result's column name (UTF-8)
  TDumpKind Kind = TDumpKind::Text;
  int Width = 0;     // texts: longest value in code page 1252 bytes; numbers: characters
  int Decimals = 0;  // numbers: fraction digits
};

// The rows of a result being dumped, read again from the first for every pass.
class TDumpRows {
 public:
  virtual ~TDumpRows() = default;
  virtual int ColumnCount() const = 0;
  virtual void Rewind() = 0;
  virtual bool Next() = 0;
  virtual bool IsNull(int column) const = 0;
  virtual bool IsInteger(int column) const = 0;
  virtual bool IsReal(int column) const = 0;
  virtual long long Integer(int column) const = 0;
  virtual double Real(int column) const = 0;
  // The value as UTF-8 text (numbers as the result writes them).
  virtual std::string_view Text(int column) const = 0;

  // Filled by PlanDump.
  std::vector<TDumpColumn> Columns;
  uint64_t RowCount = 0;
};

// The rows of `source`, read from it once and kept in a temporary file while the first
// pass goes over them; every later pass reads them back from that file. The source runs
// once, memory stays bounded, and every pass sees the same rows.
std::unique_ptr<TDumpRows> SpooledRows(std::unique_ptr<TDumpRows> source);

// Runs `consume` on a thread of its own with rows that go once through those of `source`
// (Rewind, then Next to the end), while the calling thread reads them from `source` and
// hands them over in blocks (framework/MxPipeline.h: bounded memory, the messages of
// `consume` shown on the calling thread, its error raised again there, an error of the
// source met by `consume` at the row where it happened). A second pass over the given
// rows raises EMxInternal: `consume` spools them when it needs more.
void PipeDumpRows(TDumpRows& source,
                  const std::function<void(std::unique_ptr<TDumpRows> rows)>& consume);

// The first pass: column kinds and widths from the declared types and the data, and the
// number of rows. Refuses a text that code page 1252 cannot hold, naming the column.
// `declared` gives the result's field types (TFieldType codes).
void PlanDump(TDumpRows& rows, const std::vector<TDataCursor::FieldDef>& declared);

// Writes the planned rows (PlanDump done) into `fileName` in the format WriteFormatOf
// gives. A failed write leaves the previous table whole.
void WriteLocalTable(const std::string& fileName, TDumpRows& rows);

// The field names a table of the format gets for columns of these names: only letters,
// digits and "_", starting with a letter, as long as the format allows (dBASE 10 in
// upper case, Paradox 25, text tables 31), unique without regard to case (suffixes "_2",
// "_3"...). A later step reads the table by these names.
std::vector<std::string> ValidFieldNames(TLocalFormat format,
                                         const std::vector<std::string>& columnNames);
std::vector<std::string> ValidFieldNames(TLocalFormat format,
                                         const std::vector<TDumpColumn>& columns);

}  // namespace sorbelin
