// The results of the embedded engine: a streaming cursor over an SQLite statement and
// the description of a table (columns and indexes, no rows).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "DataIntf.h"

struct sqlite3;
struct sqlite3_stmt;

namespace sorbelin {

// The engine's connection, shared by the session and the cursors it made, so that a
// dataset kept after its driver still closes cleanly.
using TSqliteHandle = std::shared_ptr<sqlite3>;

// A failure that SQLite reports: its message, and its result code for the callers that
// act on the kind of failure.
class ESqliteError : public EMxException {
 public:
  ESqliteError(std::string message, int code) : EMxException(std::move(message)), code_(code) {}
  const char* ClassName() const override { return "ESqliteError"; }
  int Code() const { return code_; }  // extended result code

 private:
  int code_;
};
// Raises the last failure of the connection.
[[noreturn]] void RaiseSqliteError(sqlite3* db);

// The field type code of a declared column type ("VARCHAR(40)", "DATE"...), with the
// declared length in `size` (0 when none). An empty declaration answers ftUnknown.
int FieldTypeOfDeclaration(const std::string& declaredType, int& size);

// Display text of a real: up to 15 significant digits, "." as decimal point, no
// thousands separators and no trailing zeros (0.1 + 0.2 shows 0.3, 2.50 shows 2.5).
std::string RealText(double value);

// Display text of an ISO date, time or date and time ("2024-03-15", "10:30:00",
// "2024-03-15 10:30:00") in the process-wide format settings, for a column of that type
// code; any other text comes back as it is.
std::string DateTimeText(int dataType, const char* text, size_t length);

// A statement's result, read from SQLite as the caller moves. Forward moves step the
// statement; nothing is kept while the caller only goes forward. From the first move
// back on, the most recent rows (up to 1,024, fewer for wide rows) are kept as text, so
// that a grid scrolling back reads them again at once; a row older than that is reached
// by running the statement again and stepping to it. Memory therefore stays bounded
// whatever the size of the result.
//
// Positions follow the dataset conventions of the system: the current row never goes
// past the last one; Eof becomes true when a forward move finds no more rows (and after
// Last), Bof after First and when a backward move finds none.
class TSqliteCursor : public TDataCursor {
 public:
  // Prepares the statement and reads its first row; raises EMxException with SQLite's
  // message when the text does not prepare or run. A statement without result columns
  // runs to its end and gives an empty result.
  TSqliteCursor(TSqliteHandle db, const std::string& sql);
  ~TSqliteCursor() override;
  TSqliteCursor(const TSqliteCursor&) = delete;
  TSqliteCursor& operator=(const TSqliteCursor&) = delete;

  const std::vector<FieldDef>& FieldDefs() const override { return defs_; }
  std::string FieldText(int index) override;
  int FieldDisplayWidth(int index) override;
  int RecordCount() override;
  bool Active() const override { return stmt_ != nullptr; }
  void First() override;
  void Last() override;
  void Next() override { MoveBy(1); }
  void Prior() override { MoveBy(-1); }
  bool Bof() override { return bof_; }
  bool Eof() override { return eof_; }
  void MoveBy(int distance) override;
  TBookmark GetBookmark() override;
  void GotoBookmark(const TBookmark& bookmark) override;
  void Close() override;

  // The statement as SQLite runs it, and the connection it runs on (a table dump runs
  // it again there to read the values with their types).
  const std::string& Sql() const { return sql_; }
  const TSqliteHandle& Connection() const { return db_; }

 private:
  void CheckOpen() const;
  void BuildFieldDefs();
  // One step of the statement; false at its end (the row count is then known).
  bool Step(bool keep);
  // Runs the statement again from its start.
  void Restart();
  // Makes row `row` readable (from the statement or the kept rows); false when the
  // result has no such row.
  bool Locate(long long row);
  void EnableWindow();
  bool InWindow(long long row) const;
  void KeepStatementRow();
  std::string StatementText(int index) const;
  long long CountRows();

  TSqliteHandle db_;
  std::string sql_;
  sqlite3_stmt* stmt_ = nullptr;
  bool rerunnable_ = true;  // running it again has no side effect
  std::vector<FieldDef> defs_;

  long long pos_ = -1;       // current row, -1 for an empty result
  long long stmtRow_ = -1;   // the last row the statement stepped to
  bool stmtHasRow_ = false;  // the statement still holds the values of stmtRow_
  bool stmtDone_ = false;    // the statement has stepped past its last row
  long long count_ = -1;     // number of rows, once known
  bool bof_ = true, eof_ = true;

  // Rows kept for moves back: a ring of `windowSize_` slots holding rows
  // [windowFirst_, windowFirst_ + windowCount_).
  bool windowOn_ = false;
  size_t windowSize_ = 0;
  std::vector<std::vector<std::string>> window_;
  size_t windowHead_ = 0;
  long long windowFirst_ = 0;
  size_t windowCount_ = 0;
};

// The description of one table: its columns and indexes; the rows are not opened.
class TTableCursor : public TDataCursor {
 public:
  TTableCursor(std::vector<FieldDef> fields, std::vector<IndexDef> indexes)
      : defs_(std::move(fields)), indexes_(std::move(indexes)) {}
  const std::vector<FieldDef>& FieldDefs() const override { return defs_; }
  std::string FieldText(int) override { return {}; }
  int FieldDisplayWidth(int index) override;
  int RecordCount() override { return 0; }
  bool Active() const override { return false; }
  void First() override { Closed(); }
  void Last() override { Closed(); }
  void Next() override { Closed(); }
  void Prior() override { Closed(); }
  bool Bof() override { return true; }
  bool Eof() override { return true; }
  void MoveBy(int) override { Closed(); }
  TBookmark GetBookmark() override {
    Closed();
    return {};
  }
  void GotoBookmark(const TBookmark&) override { Closed(); }
  void Close() override {}
  bool IsTable() const override { return true; }
  std::vector<IndexDef> IndexDefs() const override { return indexes_; }

 private:
  [[noreturn]] static void Closed();
  std::vector<FieldDef> defs_;
  std::vector<IndexDef> indexes_;
};

// Display width of a column of that type and declared size.
int DisplayWidthOf(const TDataCursor::FieldDef& def);

}  // namespace sorbelin
