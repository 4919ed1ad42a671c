/*
 * Wraps the unixODBC C API for the ODBC engine: a shared environment handle, connection handles
 * that statements and cursors keep alive through shared pointers, statement handles registered for
 * cancelling from another thread, catalogue queries and the driver manager's lists. Every failing
 * call goes through CheckOdbc, which gathers the driver's diagnostic records into an EOdbcError.
 * TOdbcConnection builds a connection string from its data source and login, then has TOdbcHandles
 * connect and prepare the session. Catalogue functions open a TOdbcStatement, run one catalogue
 * call and read its rows with ReadRows and ReadText.
 */
#include "OdbcApi.h"

#include <odbcinst.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>

#include "framework/MxText.h"
#include "framework/MxTranslate.h"
#include "framework/ScopeGuard.h"

namespace sorbelin {

namespace {

// The environment lives while a connection, a result or a listing uses it: freeing it
// unloads the drivers, which only the last of them may do.
std::shared_ptr<void> Environment() {
  // Held weakly, so the environment is freed when its last holder lets go, and a later call
  // allocates a new one.
  static std::weak_ptr<void> current;
  static std::mutex guard;
  // Two threads asking at once get the same environment rather than allocating two.
  std::lock_guard<std::mutex> lock(guard);
  if (std::shared_ptr<void> environment = current.lock()) return environment;
  SQLHENV env = SQL_NULL_HENV;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
    throw EOdbcError(Translate("Le gestionnaire de pilotes ODBC ne peut pas être initialisé"), "");
  // Owned before the version is set, so a failing SQLSetEnvAttr frees the handle while its
  // exception unwinds.
  std::shared_ptr<void> environment(env,
                                    [](void* handle) { SQLFreeHandle(SQL_HANDLE_ENV, handle); });
  SQLRETURN result =
      SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!SQL_SUCCEEDED(result))
    throw EOdbcError(Translate("Le gestionnaire de pilotes ODBC ne peut pas être initialisé"), "");
  current = environment;
  return environment;
}

// Reads the buffer up to its zero byte, so it needs a terminated text.
std::string Text(const SQLCHAR* text) { return reinterpret_cast<const char*>(text); }

// The driver receives a pointer into `text`, so `text` must outlive the call that uses it.
SQLCHAR* Sql(const std::string& text) {
  return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str()));
}

// Reads a catalogue answer row by row, a column's text at a time.
void ReadRows(TOdbcStatement& statement, const std::function<void()>& row) {
  // Stops at SQL_NO_DATA; any other failure raises through the statement's diagnostics, and `row`
  // is called once per fetched row.
  for (;;) {
    SQLRETURN result = SQLFetch(statement.Handle());
    if (result == SQL_NO_DATA) return;
    statement.Check(result, "SQLFetch");
    row();
  }
}

// An empty text becomes a null argument, which the catalogue functions read as no restriction, for
// instance any schema.
SQLCHAR* OrNull(const std::string& text) { return text.empty() ? nullptr : Sql(text); }

}  // namespace

void CheckOdbc(SQLRETURN result, SQLSMALLINT handleType, SQLHANDLE handle, const char* what) {
  // SQL_NO_DATA counts as success here, so callers that end a loop on it may still pass it
  // through.
  if (SQL_SUCCEEDED(result) || result == SQL_NO_DATA) return;
  std::string message, firstState;
  if (result != SQL_INVALID_HANDLE) {
    // At most 8 diagnostic records are read; the loop ends early at the first record SQLGetDiagRec
    // cannot give.
    for (SQLSMALLINT record = 1; record <= 8; ++record) {
      SQLCHAR state[6] = {0};
      SQLINTEGER native = 0;
      std::vector<SQLCHAR> text(1024);
      SQLSMALLINT length = 0;
      SQLRETURN got = SQLGetDiagRec(handleType, handle, record, state, &native, text.data(),
                                    static_cast<SQLSMALLINT>(text.size()), &length);
      // The message was cut: `length` is the full size, so the buffer grows to it plus the
      // terminating zero and the same record is read again.
      if (got == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(text.size())) {
        text.resize(static_cast<size_t>(length) + 1);
        got = SQLGetDiagRec(handleType, handle, record, state, &native, text.data(),
                            static_cast<SQLSMALLINT>(text.size()), &length);
      }
      if (!SQL_SUCCEEDED(got)) break;
      std::string line = TrimRight(Text(text.data()));
      // Only the first record's SQLSTATE is kept; a record with an empty text still supplies it.
      if (firstState.empty()) firstState = Text(state);
      if (!line.empty()) message += (message.empty() ? "" : "\n") + line;
    }
  }
  // For SQL_INVALID_HANDLE no record is read, so this fallback names the failed call instead.
  if (message.empty()) message = TranslateFormat("%s a échoué sans message du pilote ODBC", what);
  throw EOdbcError(std::move(message), std::move(firstState));
}

// Example: "abc" stays as it is, "a;b" gives "{a;b}", " a" gives "{ a}", and "x}y" gives "{x}}y}",
// each closing brace doubled inside the braces; an empty value stays empty.
std::string ConnectionValue(const std::string& value) {
  bool plain = !value.empty() && value.find_first_of(";{}=") == std::string::npos &&
               value.front() != ' ' && value.back() != ' ';
  if (plain || value.empty()) return value;
  std::string braced = "{";
  for (char c : value) {
    braced += c;
    if (c == '}') braced += '}';
  }
  return braced + "}";
}

// --- TOdbcHandles ---

TOdbcHandles::TOdbcHandles() : env_(Environment()) {
  // env_ is set in the initializer list, so the environment is held before the connection handle
  // depends on it.
  SQLHENV env = static_cast<SQLHENV>(env_.get());
  CheckOdbc(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc_), SQL_HANDLE_ENV, env, "SQLAllocHandle");
  // no wait longer than this for a server that does not answer the connection
  SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(15), 0);
}

TOdbcHandles::~TOdbcHandles() {
  // Disconnect runs before the handle is freed, since a connected handle is disconnected first.
  Disconnect();
  if (dbc_ != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
}

void TOdbcHandles::DriverConnect(const std::string& connectionString) {
  // Drops any earlier session so the same handle can connect again.
  Disconnect();
  SQLCHAR completed[1024];
  SQLSMALLINT length = 0;
  SQLRETURN result =
      SQLDriverConnect(dbc_, nullptr, Sql(connectionString), SQL_NTS, completed,
                       static_cast<SQLSMALLINT>(sizeof completed), &length, SQL_DRIVER_NOPROMPT);
  // the completed string holds the password: it goes at once
  std::memset(completed, 0, sizeof completed);
  // connected_ becomes true only once the driver accepted the connection; on failure it stays
  // false and the destructor skips SQLDisconnect.
  CheckOdbc(result, SQL_HANDLE_DBC, dbc_, "SQLDriverConnect");
  connected_ = true;
}

// The DBMS name decides the settings: a failed SQLGetInfo leaves the session as it is and
// postgreSql_ false, since Disconnect cleared it before the connection was made.
void TOdbcHandles::PrepareSession() {
  char dbms[128] = {0};
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLGetInfo(dbc_, SQL_DBMS_NAME, dbms, sizeof dbms, &length))) return;
  std::string name = UpperCaseAscii(dbms);
  postgreSql_ = name.find("POSTGRESQL") != std::string::npos;
  if (name.find("MARIADB") == std::string::npos && name.find("MYSQL") == std::string::npos) return;
  // MariaDB and MySQL read || as a logical OR unless told otherwise: the dialects join
  // texts with ||, which would give 0 or 1 instead of the joined text. The session's
  // other modes are kept.
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  CheckOdbc(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt), SQL_HANDLE_DBC, dbc_, "SQLAllocHandle");
  // Frees the statement handle whether the SET succeeds or raises.
  TScopeExit release([stmt] { SQLFreeHandle(SQL_HANDLE_STMT, stmt); });
  // NULLIF turns an empty mode into NULL, which CONCAT_WS skips: '' gives 'PIPES_AS_CONCAT' with
  // no leading comma, and 'STRICT_TRANS_TABLES' gives 'STRICT_TRANS_TABLES,PIPES_AS_CONCAT'.
  std::string statement =
      "SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), 'PIPES_AS_CONCAT')";
  SQLRETURN result = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(statement.data()), SQL_NTS);
  if (!SQL_SUCCEEDED(result)) CheckOdbc(result, SQL_HANDLE_STMT, stmt, "SQLExecDirect");
}

void TOdbcHandles::Disconnect() {
  if (!connected_) return;
  // The flags are cleared before the call, so a failing disconnect still leaves the object
  // disconnected.
  connected_ = false;
  postgreSql_ = false;
  SQLDisconnect(dbc_);  // a server already gone is no failure here
}

// --- TOdbcConnection ---

bool DataSourceSetting(const std::string& dataSource, const char* key) {
  char value[256] = {0};
  int length =
      SQLGetPrivateProfileString(dataSource.c_str(), key, "", value, sizeof value, "odbc.ini");
  return length > 0 && value[0] != '\0';
}

void TOdbcConnection::TryConnect() {
  // Each value goes through ConnectionValue, so a password holding ';' cannot end its value early;
  // UID and PWD are left out when empty.
  std::string connection = "DSN=" + ConnectionValue(DataSource);
  if (!UserName.empty()) connection += ";UID=" + ConnectionValue(UserName);
  if (!Password.empty()) connection += ";PWD=" + ConnectionValue(Password);
  // The PostgreSQL driver reads a whole result into memory unless it goes through a
  // server cursor: rows then come in blocks of this many, unless the data source's own
  // settings say how.
  for (const TOdbcDataSource& source : OdbcDataSources())
    if (SameText(source.Name, DataSource) &&
        UpperCaseAscii(source.Driver).find("POSTGRES") != std::string::npos &&
        !DataSourceSetting(DataSource, "UseDeclareFetch"))
      connection += ";UseDeclareFetch=1;Fetch=2000";
  // the password must not stay in memory, whatever the outcome
  TScopeExit wipe([&connection] { std::fill(connection.begin(), connection.end(), '\0'); });
  // New handles are built aside and take the place of handles_ only after both connecting and
  // preparing succeeded, so a failure keeps the previous connection, if any.
  auto handles = std::make_shared<TOdbcHandles>();
  handles->DriverConnect(connection);
  handles->PrepareSession();
  handles_ = std::move(handles);
}

// Names only the data source, never the login itself.
std::string TOdbcConnection::WhereTheLoginIsKept() const {
  return TranslateFormat(
      "L'identifiant de la source de données %s s'enregistre dans la base du "
      "modèle de données ou dans odbc.ini",
      DataSource);
}

const TOdbcHandlesPtr& TOdbcConnection::Handles() const {
  if (!Connected()) RaiseNotConnected();
  return handles_;
}

// --- TOdbcStatement ---

namespace {

// The statement handles alive in the library.
TLiveStatements<SQLHSTMT>& LiveStatements() {
  // A statement's destructor can still reach this list late in the process; the list itself is
  // never destroyed.
  static auto* live = new TLiveStatements<SQLHSTMT>;  // statements may outlive static destruction
  return *live;
}

}  // namespace

// The shared pointer keeps the connection handle alive as long as this statement lives.
TOdbcStatement::TOdbcStatement(TOdbcHandlesPtr handles) : handles_(std::move(handles)) {
  if (!handles_ || !handles_->Connected())
    throw EOdbcError(Translate("La connexion ODBC est fermée"), "08003");
  CheckOdbc(SQLAllocHandle(SQL_HANDLE_STMT, handles_->Connection(), &stmt_), SQL_HANDLE_DBC,
            handles_->Connection(), "SQLAllocHandle");
  // Registered only after allocation succeeded; a failed allocation throws before the handle
  // enters the list.
  LiveStatements().Add(stmt_);
}

TOdbcStatement::~TOdbcStatement() {
  // A statement that never got a handle has nothing to remove or free.
  if (stmt_ == SQL_NULL_HSTMT) return;
  // Taken out of the list before being freed, so a later cancel does not reach a freed handle.
  LiveStatements().Remove(stmt_);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
}

void CancelOdbcStatements() {
  // A statement the driver is not working on ignores it (ODBC 3); one being executed or
  // fetched stops with an error in the thread that waits for it.
  LiveStatements().ForEach([](SQLHSTMT handle) { SQLCancel(handle); });
}

// Reads the column in pieces of up to 4095 bytes each; a column already read to its end answers
// SQL_NO_DATA and ends with the text gathered so far.
bool TOdbcStatement::ReadText(SQLUSMALLINT column, std::string& text) const {
  text.clear();
  char chunk[4096];
  for (;;) {
    SQLLEN length = 0;
    SQLRETURN result = SQLGetData(stmt_, column, SQL_C_CHAR, chunk, sizeof chunk, &length);
    if (result == SQL_NO_DATA) return true;
    Check(result, "SQLGetData");
    if (length == SQL_NULL_DATA) return false;
    // a piece that did not fit: the buffer is full but for its terminating zero
    bool more = result == SQL_SUCCESS_WITH_INFO &&
                (length == SQL_NO_TOTAL || length >= static_cast<SQLLEN>(sizeof chunk));
    if (more) {
      // The last byte of the piece is the driver's terminating zero, so only 4095 bytes are text.
      text.append(chunk, sizeof chunk - 1);
    } else {
      // A negative length other than SQL_NULL_DATA counts as an empty piece.
      text.append(chunk, static_cast<size_t>(std::max<SQLLEN>(length, 0)));
      return true;
    }
  }
}

// --- catalogue ---

std::vector<std::string> OdbcTableNames(const TOdbcHandlesPtr& handles) {
  // Column 2 is the schema and column 3 the table name in a SQLTables answer; only the name is
  // kept.
  TOdbcStatement statement(handles);
  std::string types = "TABLE,VIEW";
  statement.Check(
      SQLTables(statement.Handle(), nullptr, 0, nullptr, 0, nullptr, 0, Sql(types), SQL_NTS),
      "SQLTables");
  std::vector<std::string> names;
  std::string schema, name;
  ReadRows(statement, [&] {
    statement.ReadText(2, schema);
    statement.ReadText(3, name);
    // the PostgreSQL catalogue lists its own schemas' tables too
    if (SameText(schema, "pg_catalog") || SameText(schema, "information_schema")) return;
    names.push_back(name);
  });
  return names;
}

// Example: NUMERIC(10,2) gives 2, a DOUBLE gives 0, and on PostgreSQL a NUMERIC described with
// size 28 gives 0; a negative scale gives 0.
int DeclaredDecimals(const TOdbcHandles& handles, const TOdbcColumn& column) {
  // the precision psqlODBC gives a numeric without one
  constexpr SQLULEN kPsqlOdbcUnknownPrecision = 28;
  if (column.SqlType != SQL_NUMERIC && column.SqlType != SQL_DECIMAL) return 0;
  if (handles.PostgreSql() && column.Size == kPsqlOdbcUnknownPrecision) return 0;
  return std::max<int>(column.Decimals, 0);
}

std::vector<TOdbcColumn> OdbcTableColumns(const TOdbcHandlesPtr& handles,
                                          const std::string& table) {
  std::string schema, name;
  // The table name is split into schema and name so the schema can limit the search; an empty
  // schema searches all.
  SplitTableName(table, schema, name);
  TOdbcStatement statement(handles);
  statement.Check(SQLColumns(statement.Handle(), nullptr, 0, OrNull(schema), SQL_NTS, Sql(name),
                             SQL_NTS, nullptr, 0),
                  "SQLColumns");
  std::vector<TOdbcColumn> columns;
  std::string text;
  ReadRows(statement, [&] {
    TOdbcColumn column;
    // Columns 4, 5, 7 and 9 are the name, SQL type, size and decimal digits; a NULL leaves that
    // field at its default.
    statement.ReadText(4, column.Name);
    if (statement.ReadText(5, text))
      column.SqlType = static_cast<SQLSMALLINT>(std::atoi(text.c_str()));
    if (statement.ReadText(7, text)) column.Size = static_cast<SQLULEN>(std::atoll(text.c_str()));
    if (statement.ReadText(9, text))
      column.Decimals = static_cast<SQLSMALLINT>(std::atoi(text.c_str()));
    columns.push_back(std::move(column));
  });
  // No row means the table is unknown to the catalogue, raised as SQLSTATE 42S02.
  if (columns.empty())
    throw EOdbcError(
        TranslateFormat("La table %s n'est pas dans le catalogue de la source de données", table),
        "42S02");
  return columns;
}

std::vector<std::string> OdbcPrimaryKey(const TOdbcHandlesPtr& handles, const std::string& table) {
  std::string schema, name;
  SplitTableName(table, schema, name);
  std::vector<std::pair<int, std::string>> keyColumns;
  // Any failure of the catalogue call, including one that comes while reading rows, returns an
  // empty key.
  try {
    TOdbcStatement statement(handles);
    statement.Check(
        SQLPrimaryKeys(statement.Handle(), nullptr, 0, OrNull(schema), SQL_NTS, Sql(name), SQL_NTS),
        "SQLPrimaryKeys");
    std::string column, sequence;
    ReadRows(statement, [&] {
      statement.ReadText(4, column);
      statement.ReadText(5, sequence);
      // Column 4 is the column name and column 5 its place in the key.
      keyColumns.emplace_back(std::atoi(sequence.c_str()), column);
    });
  } catch (const EOdbcError&) {
    return {};  // a driver without primary keys in its catalogue knows no key
  }
  // Stable, so columns with the same place keep the driver's order.
  std::stable_sort(keyColumns.begin(), keyColumns.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> key;
  for (auto& column : keyColumns) key.push_back(std::move(column.second));
  return key;
}

std::vector<TIMxForeignKey> OdbcForeignKeys(const TOdbcHandlesPtr& handles,
                                            const std::string& table) {
  std::string schema, name;
  SplitTableName(table, schema, name);
  struct TPart {
    std::string Key, Master, MasterColumn, DetailColumn;
    int Sequence = 0;
  };
  std::vector<TPart> parts;
  try {
    TOdbcStatement statement(handles);
    // the keys of the table as the detail: the foreign key side named
    statement.Check(SQLForeignKeys(statement.Handle(), nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                                   0, OrNull(schema), SQL_NTS, Sql(name), SQL_NTS),
                    "SQLForeignKeys");
    std::string sequence;
    ReadRows(statement, [&] {
      TPart part;
      // Columns 3, 4, 8, 9 and 12 are the master table, master column, detail column, place in the
      // key and the key's name.
      statement.ReadText(3, part.Master);
      statement.ReadText(4, part.MasterColumn);
      statement.ReadText(8, part.DetailColumn);
      statement.ReadText(9, sequence);
      statement.ReadText(12, part.Key);
      part.Sequence = std::atoi(sequence.c_str());
      parts.push_back(std::move(part));
    });
  } catch (const EOdbcError&) {
    return {};  // a driver without foreign keys in its catalogue declares none
  }
  // one key per name (or per master table when the driver names none), in the order met
  std::stable_sort(parts.begin(), parts.end(),
                   [](const TPart& a, const TPart& b) { return a.Sequence < b.Sequence; });
  std::vector<TIMxForeignKey> keys;
  std::vector<std::string> keyNames;
  for (const TPart& part : parts) {
    const std::string keyName = part.Key.empty() ? part.Master : part.Key;
    auto found = std::find(keyNames.begin(), keyNames.end(), keyName);
    // When the name is new, `index` equals the size before the push, which is the new key's
    // position.
    size_t index = static_cast<size_t>(found - keyNames.begin());
    if (found == keyNames.end()) {
      keyNames.push_back(keyName);
      keys.push_back({part.Master, {}, {}});
    }
    keys[index].MasterColumns.push_back(part.MasterColumn);
    keys[index].DetailColumns.push_back(part.DetailColumn);
  }
  return keys;
}

// --- the driver manager's lists ---

std::vector<TOdbcDataSource> OdbcDataSources() {
  // Held for the whole listing, so the environment cannot be freed between SQL_FETCH_FIRST and the
  // last SQL_FETCH_NEXT.
  std::shared_ptr<void> environment = Environment();
  SQLHENV env = static_cast<SQLHENV>(environment.get());
  std::vector<TOdbcDataSource> sources;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  for (;;) {
    SQLCHAR name[SQL_MAX_DSN_LENGTH + 1] = {0};
    SQLCHAR driver[512] = {0};
    SQLSMALLINT nameLength = 0, driverLength = 0;
    SQLRETURN result = SQLDataSources(env, direction, name, sizeof name, &nameLength, driver,
                                      sizeof driver, &driverLength);
    // Reached at the first call when no data source is defined, which gives an empty list.
    if (result == SQL_NO_DATA) break;
    CheckOdbc(result, SQL_HANDLE_ENV, env, "SQLDataSources");
    sources.push_back({Text(name), Text(driver)});
    direction = SQL_FETCH_NEXT;
  }
  return sources;
}

std::vector<std::string> OdbcDrivers() {
  // Same pattern as OdbcDataSources; each driver's attributes are fetched but not kept.
  std::shared_ptr<void> environment = Environment();
  SQLHENV env = static_cast<SQLHENV>(environment.get());
  std::vector<std::string> drivers;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  for (;;) {
    SQLCHAR name[512] = {0};
    SQLCHAR attributes[2048];
    SQLSMALLINT nameLength = 0, attributesLength = 0;
    SQLRETURN result = SQLDrivers(env, direction, name, sizeof name, &nameLength, attributes,
                                  sizeof attributes, &attributesLength);
    if (result == SQL_NO_DATA) break;
    CheckOdbc(result, SQL_HANDLE_ENV, env, "SQLDrivers");
    drivers.push_back(Text(name));
    direction = SQL_FETCH_NEXT;
  }
  return drivers;
}

}  // namespace sorbelin
