/*
 * Wraps one prepared SQLite statement as a streaming cursor, and maps SQLite's declared column
 * types to field type codes. The constructor prepares the text and rejects empty or
 * multi-statement input. It then either runs the statement to its end or hands it to ReadFirstRow,
 * and builds the field definitions from the declared types or, for expressions, from the first
 * row's values. FetchRow steps the statement and RunAgain rewinds it. RowText renders the current
 * row using those definitions, and CountAllRows counts with its own statement on the shared
 * connection. stmt_ is finalized by Close, by the destructor, or when anything in the constructor
 * throws.
 */
#include "drivers/sqlite/BdeCursors.h"

#include <sqlite3.h>

#include <cctype>
#include <charconv>
#include <cstring>

#include "framework/MxText.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

namespace {

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// Text after the statement: only blanks, semicolons and comments may follow it.
bool OnlyBlanks(const char* tail) {
  // A null tail counts as nothing left over. Line comments run to the newline, and an unclosed
  // block comment takes the rest of the text. For example, "; -- note\n" passes, while "; SELECT
  // 2" stops at the S and fails.
  while (tail && *tail) {
    if (std::isspace(static_cast<unsigned char>(*tail)) || *tail == ';') {
      ++tail;
    } else if (tail[0] == '-' && tail[1] == '-') {
      while (*tail && *tail != '\n') ++tail;
    } else if (tail[0] == '/' && tail[1] == '*') {
      const char* end = std::strstr(tail + 2, "*/");
      tail = end ? end + 2 : tail + std::strlen(tail);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

void RaiseSqliteError(sqlite3* db) {
  // Reads the connection's last error, so it must run before any other call on db that could
  // replace that error.
  throw ESqliteError(sqlite3_errmsg(db), sqlite3_extended_errcode(db));
}

int FieldTypeOfDeclaration(const std::string& declaredType, int& size) {
  // size is cleared first, so every path leaves it at 0 unless a positive length is parsed.
  size = 0;
  std::string type = UpperCaseAscii(declaredType);
  size_t open = type.find('(');
  if (open != std::string::npos) {
    size_t digits = open + 1;
    while (digits < type.size() && type[digits] == ' ') ++digits;
    int value = 0;
    // Blanks after '(' are skipped. For "VARCHAR( 40)", value becomes 40 and type is cut to
    // "VARCHAR", which gives ftString. "DECIMAL(10,2)" keeps 10 and gives ftFloat. A zero,
    // negative or non-numeric length leaves size at 0, and lengths are capped at 65535.
    auto [end, error] = std::from_chars(type.data() + digits, type.data() + type.size(), value);
    (void)end;
    if (error == std::errc() && value > 0) size = std::min(value, 65535);
    type.resize(open);
  }
  // An empty declaration, or one that is only a parenthesis, answers ftUnknown so BuildFieldDefs
  // can look at the values instead.
  if (Trim(type).empty()) return ftUnknown;
  // The order matters: DATETIME holds DATE and TIME, POINT holds INT...
  if (Contains(type, "BOOL")) return ftBoolean;
  if (Contains(type, "TIMESTAMP") || Contains(type, "DATETIME")) return ftDateTime;
  if (Contains(type, "DATE")) return ftDate;
  if (Contains(type, "TIME")) return ftTime;
  // Checked before INT, which both names contain.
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
  // Any declaration that matches no keyword, such as "XYZ", is taken as text.
  return ftString;
}

// --- TSqliteCursor ---

TSqliteCursor::TSqliteCursor(TSqliteHandle db, const std::string& sql) : db_(std::move(db)) {
  const char* tail = nullptr;
  // The length passed includes the terminating NUL, which SQLite accepts for a NUL-terminated
  // string.
  int rc =
      sqlite3_prepare_v2(db_.get(), sql.c_str(), static_cast<int>(sql.size()) + 1, &stmt_, &tail);
  if (rc != SQLITE_OK) RaiseSqliteError(db_.get());
  // Text that is empty or holds only comments prepares successfully but leaves stmt_ null.
  if (!stmt_) throw EMxException(Translate("The SQL text holds no statement"));
  // The destructor does not run when a constructor throws, so the statement is finalized here by
  // hand.
  if (!OnlyBlanks(tail)) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    throw EMxException(Translate("The SQL text holds more than one statement"));
  }
  // This is the text of the first statement only, without the trailing part, and CountAllRows
  // reuses it.
  sql_ = sqlite3_sql(stmt_);
  // Only read-only statements may be run a second time by CountAllRows.
  rerunnable_ = sqlite3_stmt_readonly(stmt_) != 0;
  try {
    // Statements without result columns, such as INSERT or DDL, are run to completion here, so
    // their effect happens when the cursor opens.
    if (sqlite3_column_count(stmt_) == 0) {
      while (FetchRow()) {
      }
      HasNoResult();
    } else {
      ReadFirstRow();
    }
    // Runs after the first row is read, so expression columns can take the type of that row's
    // values.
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

// A column without a name gets "". A declared length stays in Size, for example VARCHAR(40) gives
// 40.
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
      switch (StatementHasRow() ? sqlite3_column_type(stmt_, i) : SQLITE_TEXT) {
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
    // A string column without a declared length, such as "TEXT", gets kDefaultStringSize.
    if (def.DataType == ftString && def.Size == 0) def.Size = kDefaultStringSize;
    defs_.push_back(std::move(def));
  }
}

bool TSqliteCursor::FetchRow() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The error is captured before the reset, and the reset leaves the statement able to run again
  // after the failure.
  ESqliteError error(sqlite3_errmsg(db_.get()), sqlite3_extended_errcode(db_.get()));
  sqlite3_reset(stmt_);
  throw error;
}

void TSqliteCursor::RunAgain() { sqlite3_reset(stmt_); }

// A NULL gives "", and a BLOB gives the fixed kBlobText. Texts of date and time fields are
// rendered by DateTimeText according to defs_, so defs_ must already be built.
std::string TSqliteCursor::RowText(int index) const {
  switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER: {
      // 24 characters are enough for any 64-bit integer, sign included.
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
      if (IsDateTimeType(defs_[index].DataType))
        return DateTimeText(defs_[index].DataType, text, length);
      return std::string(text, length);
    }
    case SQLITE_BLOB:
      return kBlobText;
    default:
      return {};
  }
}

long long TSqliteCursor::CountAllRows() {
  // SQLite counts a subquery without producing its columns.
  std::string counting = "SELECT count(*) FROM (\n" + WithoutStatementEnd(sql_) + "\n)";
  sqlite3_stmt* stmt = nullptr;
  // Stays at -1 when the subquery yields no row, and control then falls through to the second
  // method.
  long long count = -1;
  if (sqlite3_prepare_v2(db_.get(), counting.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
    if (sqlite3_step(stmt) == SQLITE_ROW) count = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    if (count >= 0) return count;
  } else if (stmt) {
    sqlite3_finalize(stmt);
  }
  // Statements that cannot be a subquery (PRAGMA...): run a copy to its end.
  if (!rerunnable_) throw EMxException(Translate("The rows of this result cannot be counted"));
  stmt = nullptr;
  // This runs a separate statement, so the cursor's own stmt_ and its position are untouched.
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

void TSqliteCursor::Close() {
  // After this, Active reports false; ForgetRows runs last.
  if (stmt_) sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  ForgetRows();
}

}  // namespace sorbelin
