// SQLite's failures and the one holder of the engine's prepared statements: a statement
// is finalised by its holder, on every path out.
#pragma once

#include <string>
#include <vector>

#include "framework/MxExceptions.h"

struct sqlite3;
struct sqlite3_stmt;

namespace sorbelin {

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

class TSqliteStatement {
 public:
  TSqliteStatement() = default;
  // Prepares the first statement of `sql`; raises SQLite's failure when it does not
  // prepare. `tail`, when given, receives the text after that statement. A text of blanks
  // and comments only gives an empty holder.
  TSqliteStatement(sqlite3* db, const std::string& sql, const char** tail = nullptr);
  // The same without raising: an empty holder when the text does not prepare.
  static TSqliteStatement TryPrepare(sqlite3* db, const std::string& sql);
  ~TSqliteStatement() { Finalize(); }
  TSqliteStatement(TSqliteStatement&& other) noexcept;
  TSqliteStatement& operator=(TSqliteStatement&& other) noexcept;
  TSqliteStatement(const TSqliteStatement&) = delete;
  TSqliteStatement& operator=(const TSqliteStatement&) = delete;

  sqlite3_stmt* Handle() const { return stmt_; }
  explicit operator bool() const { return stmt_ != nullptr; }
  void Finalize();

  // Binds the text parameter ?index (from 1).
  TSqliteStatement& Bind(int index, const std::string& value);
  // Runs to the next row: true on a row, false at the end. A failure raises SQLite's
  // message after resetting the statement, so that it can run again.
  bool Step();
  // Back before the first row.
  void Reset();
  // A column of the current row; NULL gives empty text, 0.
  std::string Text(int column) const;
  long long Integer(int column) const;

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

// Runs a statement, with its text parameters ?1, ?2..., to its end.
void RunStatement(sqlite3* db, const std::string& sql,
                  const std::vector<std::string>& parameters = {});

}  // namespace sorbelin
