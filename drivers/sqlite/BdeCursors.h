// The results of the embedded engine: a streaming cursor over an SQLite statement, and
// the field types of SQLite's declared column types.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "drivers/DataCursors.h"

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

// A statement's result, read from SQLite as the caller moves (see TStreamingCursor).
class TSqliteCursor : public TStreamingCursor {
 public:
  // Prepares the statement and reads its first row; raises EMxException with SQLite's
  // message when the text does not prepare or run. A statement without result columns
  // runs to its end and gives an empty result.
  TSqliteCursor(TSqliteHandle db, const std::string& sql);
  ~TSqliteCursor() override;
  TSqliteCursor(const TSqliteCursor&) = delete;
  TSqliteCursor& operator=(const TSqliteCursor&) = delete;

  bool Active() const override { return stmt_ != nullptr; }
  void Close() override;

  // The statement as SQLite runs it, and the connection it runs on (a table dump runs
  // it again there to read the values with their types).
  const std::string& Sql() const { return sql_; }
  const TSqliteHandle& Connection() const { return db_; }

 protected:
  bool FetchRow() override;
  std::string RowText(int index) const override;
  void RunAgain() override;
  long long CountAllRows() override;

 private:
  void BuildFieldDefs();

  TSqliteHandle db_;
  std::string sql_;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace sorbelin
