/*
 * Connects the engine's SQLite session to local table files in both directions. DumpLocalTable
 * wraps a cursor as rows: a SQLite cursor's statement is run again on its connection through
 * TStatementRows, and any other cursor is read as display texts through TCursorRows. The field
 * types are corrected from the query's type letters, and the rows are handed to PipeDumpRows,
 * whose callback spools, plans and writes them. OpenLocalTableInSession registers the virtual
 * table module once per connection, then reuses or creates a temp virtual table whose arguments
 * are the file's path and stamp. The module's callbacks give each cursor its own reader, opened on
 * the first Filter.
 */
#include "drivers/sqlite/SqliteLocalTables.h"

#include <sqlite3.h>

#include <algorithm>

#include "drivers/sqlite/SqliteCursors.h"
#include "drivers/sqlite/SqliteSqlText.h"
#include "drivers/sqlite/SqliteStatement.h"
#include "drivers/tablefiles/TableFiles.h"
#include "framework/MxText.h"

namespace sorbelin {

namespace {

// --- the rows of a result ---

// A statement's rows, run again on the engine's connection for every pass: values keep
// their SQLite types (NULLs, numbers, ISO dates), which display texts lose.
class TStatementRows : public TDumpRows {
 public:
  // Only the column names are read here, from the prepared statement; types_ gets one slot per
  // column, which stays unset until Next succeeds.
  TStatementRows(sqlite3* db, const std::string& sql) : statement_(db, sql) {
    int count = sqlite3_column_count(statement_.Handle());
    types_.resize(static_cast<size_t>(count));
    Columns.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
      Columns[static_cast<size_t>(i)].Name = sqlite3_column_name(statement_.Handle(), i);
  }

  int ColumnCount() const override { return static_cast<int>(types_.size()); }
  // Each pass runs the statement again from its first row.
  void Rewind() override { statement_.Reset(); }
  bool Next() override {
    if (!statement_.Step()) return false;
    // Read now: asking for a text later converts the value.
    for (size_t i = 0; i < types_.size(); ++i)
      types_[i] = sqlite3_column_type(statement_.Handle(), static_cast<int>(i));
    return true;
  }
  // The three type tests use the types captured by the last successful Next, so they hold only
  // after Next answered true.
  bool IsNull(int c) const override { return types_[static_cast<size_t>(c)] == SQLITE_NULL; }
  bool IsInteger(int c) const override { return types_[static_cast<size_t>(c)] == SQLITE_INTEGER; }
  bool IsReal(int c) const override { return types_[static_cast<size_t>(c)] == SQLITE_FLOAT; }
  long long Integer(int c) const override { return sqlite3_column_int64(statement_.Handle(), c); }
  double Real(int c) const override { return sqlite3_column_double(statement_.Handle(), c); }
  std::string_view Text(int c) const override {
    // A BLOB column is not copied: it answers the fixed text "(BLOB)".
    if (types_[static_cast<size_t>(c)] == SQLITE_BLOB) return "(BLOB)";
    // The view's length comes from sqlite3_column_bytes. SQLite gives a null pointer for a NULL
    // value, which becomes an empty view.
    const unsigned char* text = sqlite3_column_text(statement_.Handle(), c);
    return text
               ? std::string_view(reinterpret_cast<const char*>(text),
                                  static_cast<size_t>(sqlite3_column_bytes(statement_.Handle(), c)))
               : std::string_view();
  }

 private:
  TSqliteStatement statement_;
  std::vector<int> types_;
};

// Any other cursor: its display texts (a table description has no rows at all).
class TCursorRows : public TDumpRows {
 public:
  explicit TCursorRows(TDataCursor& cursor) : cursor_(cursor) {
    for (const auto& def : cursor.FieldDefs()) Columns.push_back(TDumpColumn{def.Name});
    values_.resize(Columns.size());
  }
  int ColumnCount() const override { return static_cast<int>(Columns.size()); }
  // Rewinding only forgets the start; the next Next calls First on the cursor.
  void Rewind() override { started_ = false; }
  bool Next() override {
    // An inactive cursor has no rows, as with a table description.
    if (!cursor_.Active()) return false;
    if (!started_) {
      cursor_.First();
      started_ = true;
    } else {
      cursor_.Next();
    }
    // Eof right after First means an empty result.
    if (cursor_.Eof()) return false;
    for (size_t i = 0; i < values_.size(); ++i) values_[i] = cursor_.FieldText(static_cast<int>(i));
    return true;
  }
  // An empty text counts as NULL here, so an empty string and a NULL are written alike. No value
  // is ever reported as a number.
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

}  // namespace

void DumpLocalTable(TDataCursor& cursor, const std::string& fileName,
                    const std::vector<char>& queryTypes) {
  std::unique_ptr<TDumpRows> rows;
  // Only a TSqliteCursor gives a connection and SQL text that can be run again; every other cursor
  // is read through its texts.
  if (auto* statement = dynamic_cast<TSqliteCursor*>(&cursor))
    rows = std::make_unique<TStatementRows>(statement->Connection().get(), statement->Sql());
  else
    rows = std::make_unique<TCursorRows>(cursor);
  // A letter only changes a field whose type came from its first value, and only when the letter
  // is known. With 3 fields and 2 letters, the third field keeps its type.
  std::vector<TDataCursor::FieldDef> declared = cursor.FieldDefs();
  for (size_t i = 0; i < declared.size() && i < queryTypes.size(); ++i)
    if (int type = FieldTypeOfLetter(queryTypes[i]); declared[i].TypeFromValue && type != ftUnknown)
      declared[i].DataType = type;
  // the engine reads the rows on this thread; they are spooled, planned and written on
  // another
  PipeDumpRows(*rows, [&](std::unique_ptr<TDumpRows> piped) {
    // PlanDump and then WriteLocalTable both read the same spooled rows.
    std::unique_ptr<TDumpRows> spooled = SpooledRows(std::move(piped));
    PlanDump(*spooled, declared);
    WriteLocalTable(fileName, *spooled);
  });
}

// --- the virtual tables ---

namespace {

constexpr const char* kModuleName = "sorbelin_local_table";

// base is the first member: the callbacks cast the sqlite3_vtab pointer that SQLite hands back
// into this struct.
struct TLocalVtab {
  sqlite3_vtab base{};
  std::string path;
};

// Per-cursor state: row holds the current values, and eof stays true until Filter finds a row.
// rowid counts from 1, because Filter sets it to 0 and then calls Next.
struct TLocalVtabCursor {
  sqlite3_vtab_cursor base{};
  std::unique_ptr<TLocalTableReader> reader;
  std::vector<TLocalValue> row;
  bool eof = true;
  sqlite3_int64 rowid = 0;
};

// Any earlier message is freed before the new one is stored.
int Failure(sqlite3_vtab* vtab, const std::exception& error) {
  sqlite3_free(vtab->zErrMsg);
  vtab->zErrMsg = sqlite3_mprintf("%s", ExceptionMessage(error).c_str());
  return SQLITE_ERROR;
}

// The text of an argument of CREATE VIRTUAL TABLE: a quoted SQL string.
std::string Unquote(const char* argument) {
  std::string text = argument;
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

// Serves as both xCreate and xConnect. argv[3] is the first module argument, the file path, so
// with argc below 4 no file is named.
int Connect(sqlite3* db, void*, int argc, const char* const* argv, sqlite3_vtab** table,
            char** errorText) {
  if (argc < 4) {
    *errorText = sqlite3_mprintf("%s", "the table file is not named");
    return SQLITE_ERROR;
  }
  try {
    std::string path = Unquote(argv[3]);
    std::unique_ptr<TLocalTableReader> reader = OpenLocalTable(path);
    // SQLite ignores the table name in a vtab declaration, so the placeholder x is enough.
    std::string declaration = "CREATE TABLE x(";
    std::vector<std::string> names;
    for (const TLocalColumn& column : reader->Columns()) {
      std::string name = column.Name;
      // A name already taken (by SameText) gets a suffix from _2 upward. With columns A, A, A: the
      // second becomes A_2; the third tries A_2, finds it taken, and becomes A_3.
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
    // Only the path is kept; this reader is freed on return, and the stamp argument is not read
    // here.
    auto* vtab = new TLocalVtab;
    vtab->path = path;
    *table = &vtab->base;
    return SQLITE_OK;
  } catch (const std::exception& error) {
    *errorText = sqlite3_mprintf("%s", ExceptionMessage(error).c_str());
    return SQLITE_ERROR;
  }
}

// No constraint is used, so each query scans the whole file at a fixed cost.
int BestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
  info->estimatedCost = 1e6;
  return SQLITE_OK;
}

// Serves as both xDisconnect and xDestroy; the table file itself is left untouched.
int Disconnect(sqlite3_vtab* vtab) {
  sqlite3_free(vtab->zErrMsg);
  delete reinterpret_cast<TLocalVtab*>(vtab);
  return SQLITE_OK;
}

int Open(sqlite3_vtab*, sqlite3_vtab_cursor** cursor) {
  auto* state = new TLocalVtabCursor;
  *cursor = &state->base;
  return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor* cursor) {
  delete reinterpret_cast<TLocalVtabCursor*>(cursor);
  return SQLITE_OK;
}

// rowid grows even on the call that reaches the end.
int Next(sqlite3_vtab_cursor* cursor) {
  auto* state = reinterpret_cast<TLocalVtabCursor*>(cursor);
  try {
    state->eof = !state->reader->Next(state->row);
    ++state->rowid;
    return SQLITE_OK;
  } catch (const std::exception& error) {
    return Failure(cursor->pVtab, error);
  }
}

// The index number and arguments are ignored, since BestIndex offers no constraints. A cursor
// filtered again rewinds its reader instead of opening the file anew.
int Filter(sqlite3_vtab_cursor* cursor, int, const char*, int, sqlite3_value**) {
  auto* state = reinterpret_cast<TLocalVtabCursor*>(cursor);
  try {
    if (state->reader)
      state->reader->Rewind();
    else
      state->reader = OpenLocalTable(reinterpret_cast<TLocalVtab*>(cursor->pVtab)->path);
    state->rowid = 0;
    return Next(cursor);
  } catch (const std::exception& error) {
    return Failure(cursor->pVtab, error);
  }
}

int Eof(sqlite3_vtab_cursor* cursor) { return reinterpret_cast<TLocalVtabCursor*>(cursor)->eof; }

int Column(sqlite3_vtab_cursor* cursor, sqlite3_context* context, int index) {
  auto* state = reinterpret_cast<TLocalVtabCursor*>(cursor);
  // A column past the end of the current row answers NULL.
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
      // SQLITE_TRANSIENT makes SQLite copy the text, because row is overwritten by the next Next.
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

// Connect and Disconnect each fill two slots. With no xUpdate the tables are read-only.
const sqlite3_module kModule = {0,       Connect, Connect, BestIndex, Disconnect, Disconnect,
                                Open,    Close,   Filter,  Next,      Eof,        Column,
                                Rowid,   nullptr, nullptr, nullptr,   nullptr,    nullptr,
                                nullptr, nullptr, nullptr, nullptr,   nullptr,    nullptr};

// Answers true when the statement yields a row; text then receives the first column of that first
// row.
bool StatementAnswers(sqlite3* db, const std::string& sql, const std::string& parameter,
                      std::string* text = nullptr) {
  TSqliteStatement statement(db, sql);
  statement.Bind(1, parameter);
  if (!statement.Step()) return false;
  if (text) *text = statement.Text(0);
  return true;
}

// The failures of these statements are the table file's (the reader's message): they are
// raised as EMxException, like every failure of the formats, not as ESqliteError.
void Run(sqlite3* db, const std::string& sql) {
  // The message comes from sqlite3_exec's error when there is one, else from the connection, and
  // is freed before the throw.
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : sqlite3_errmsg(db);
    sqlite3_free(error);
    throw EMxException(message);
  }
}

// The inverse of Unquote: O'Neil becomes 'O''Neil'.
std::string SqlString(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

}  // namespace

std::string OpenLocalTableInSession(sqlite3* session, const std::string& directory,
                                    const std::string& fileName) {
  std::string path = TablePath(directory, fileName);
  if (!StatementAnswers(session, "SELECT 1 FROM pragma_module_list WHERE name = ?1", kModuleName)) {
    int rc = sqlite3_create_module_v2(session, kModuleName, &kModule, nullptr, nullptr);
    if (rc != SQLITE_OK) RaiseSqliteError(session);
  }
  // The stamp is part of the CREATE text that SQLite stores, so a file changed on disk no longer
  // matches the stored text.
  std::string arguments = SqlString(path) + ", " + SqlString(TableFileStamp(path));
  std::string name = path;
  // Each pass either reuses a matching table, drops a stale one and creates anew under that name,
  // or moves on to the next name. Example: a stale, busy /d/A.DB is retried as /d/A.DB#1; if that
  // is stale but droppable, it is recreated as /d/A.DB#1.
  for (int attempt = 1;; ++attempt) {
    std::string existing;
    if (!StatementAnswers(session,
                          "SELECT sql FROM temp.sqlite_schema WHERE type = 'table' AND name = ?1",
                          name, &existing))
      break;
    // A substring test: the stored SQL holds this path and this stamp.
    if (existing.find(arguments) != std::string::npos) return "temp." + QuoteIdentifier(name);
    try {
      Run(session, "DROP TABLE temp." + QuoteIdentifier(name));
      break;
    } catch (const EMxException&) {
      // Still read by an open result: the new content gets a name of its own.
      name = path + "#" + std::to_string(attempt);
    }
  }
  // Creating the table runs Connect, which opens the file, so an unreadable file fails here and
  // the reader's message reaches Run.
  Run(session, "CREATE VIRTUAL TABLE temp." + QuoteIdentifier(name) + " USING " + kModuleName +
                   "(" + arguments + ")");
  return "temp." + QuoteIdentifier(name);
}

}  // namespace sorbelin
