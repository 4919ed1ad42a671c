/*
 * Wraps SQLite's prepare, bind, step and column calls in a move-only holder that finalises its
 * statement when it is destroyed or reassigned. Failing result codes become ESqliteError, which
 * carries SQLite's message and extended code. RunStatement uses these in order: it prepares the
 * text, binds each text parameter from ?1 on, then steps until no row is left.
 */
#include "drivers/sqlite/SqliteStatement.h"

#include <sqlite3.h>

#include <utility>

namespace sorbelin {

void RaiseSqliteError(sqlite3* db) {
  throw ESqliteError(sqlite3_errmsg(db), sqlite3_extended_errcode(db));
}

TSqliteStatement::TSqliteStatement(sqlite3* db, const std::string& sql, const char** tail)
    : db_(db) {
  // The length counts the terminating NUL: SQLite then need not copy the text.
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()) + 1, &stmt_, tail) !=
      SQLITE_OK)
    RaiseSqliteError(db);
}

TSqliteStatement TSqliteStatement::TryPrepare(sqlite3* db, const std::string& sql) {
  TSqliteStatement statement;
  statement.db_ = db;
  // A text that does not prepare leaves the holder empty.
  sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()) + 1, &statement.stmt_, nullptr);
  return statement;
}

TSqliteStatement::TSqliteStatement(TSqliteStatement&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)) {}

TSqliteStatement& TSqliteStatement::operator=(TSqliteStatement&& other) noexcept {
  if (this != &other) {
    // The statement this holder owned is finalised before the other's is taken. The self-check
    // keeps a self-move from finalising the only handle.
    Finalize();
    db_ = other.db_;
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

void TSqliteStatement::Finalize() {
  // sqlite3_finalize accepts a null handle and does nothing, so empty and moved-from holders also
  // pass through here.
  sqlite3_finalize(stmt_);
  stmt_ = nullptr;
}

TSqliteStatement& TSqliteStatement::Bind(int index, const std::string& value) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so `value` may be destroyed before Step runs.
  sqlite3_bind_text(stmt_, index, value.c_str(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  return *this;
}

bool TSqliteStatement::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The message and code are read before the reset, so the error reports what this step produced.
  ESqliteError error(sqlite3_errmsg(db_), sqlite3_extended_errcode(db_));
  sqlite3_reset(stmt_);
  throw error;
}

void TSqliteStatement::Reset() { sqlite3_reset(stmt_); }

std::string TSqliteStatement::Text(int column) const {
  const unsigned char* text = sqlite3_column_text(stmt_, column);
  // sqlite3_column_text gives null for a NULL column, which becomes empty text here.
  return text ? reinterpret_cast<const char*>(text) : std::string();
}

long long TSqliteStatement::Integer(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

void RunStatement(sqlite3* db, const std::string& sql, const std::vector<std::string>& parameters) {
  TSqliteStatement statement(db, sql);
  for (size_t i = 0; i < parameters.size(); ++i)
    statement.Bind(static_cast<int>(i) + 1, parameters[i]);
  // Any rows the statement yields are stepped over and discarded.
  while (statement.Step()) {
  }
}

}  // namespace sorbelin
