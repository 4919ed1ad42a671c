// Our own thin layer over the unixODBC C API, for the ODBC engine library: the process's
// environment handle, a connection with its data source, login and prompt mode,
// statements, the catalogue (tables, columns, primary keys) and the driver manager's
// lists of data sources and drivers. Texts are UTF-8 both ways. Failures raise
// EOdbcError with the driver's diagnostics; no message ever holds a password or a
// connection string.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <string>
#include <vector>

#include "drivers/ServerDriver.h"
#include "framework/MxExceptions.h"
#include "framework/MxTypes.h"

namespace sorbelin {

// A failure reported by the driver manager or a driver: the diagnostic records' texts,
// and the SQLSTATE of the first one.
class EOdbcError : public EServerError {
 public:
  using EServerError::EServerError;
  const char* ClassName() const override { return "EOdbcError"; }
};

// Raises the diagnostics of a handle when `result` is a failure; `what` says what was
// being done, for a failure that leaves no diagnostic.
void CheckOdbc(SQLRETURN result, SQLSMALLINT handleType, SQLHANDLE handle, const char* what);

// The environment and one connection handle. Statements and cursors share it, so that a
// result kept after its driver moved to another data source still closes cleanly.
class TOdbcHandles {
 public:
  TOdbcHandles();
  ~TOdbcHandles();
  TOdbcHandles(const TOdbcHandles&) = delete;
  TOdbcHandles& operator=(const TOdbcHandles&) = delete;
  SQLHDBC Connection() const { return dbc_; }
  bool Connected() const { return connected_; }
  // Connects with a connection string (never shown); raises EOdbcError on failure.
  void DriverConnect(const std::string& connectionString);
  // Session settings the generated SQL relies on, for the servers that need them; notes
  // which server the data source reaches.
  void PrepareSession();
  void Disconnect();
  // The data source reaches a PostgreSQL server (known once PrepareSession ran).
  bool PostgreSql() const { return postgreSql_; }

 private:
  std::shared_ptr<void> env_;  // the process's environment, held while the handle lives
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  bool connected_ = false;
  bool postgreSql_ = false;
};
using TOdbcHandlesPtr = std::shared_ptr<TOdbcHandles>;

// The driver's connection object: a data source of the driver manager with its login.
class TOdbcConnection : public TServerConnection {
 public:
  const char* ClassName() const override { return "TOdbcConnection"; }
  bool Connected() const override { return handles_ && handles_->Connected(); }
  // Results still open keep the handles and read on; the last of them disconnects.
  void Close() override { handles_.reset(); }
  // The open connection's handles; raises when not connected.
  const TOdbcHandlesPtr& Handles() const;

 protected:
  void TryConnect() override;
  std::string WhereTheLoginIsKept() const override;

 private:
  TOdbcHandlesPtr handles_;
};

// A statement handle of a connection, freed with the object.
class TOdbcStatement {
 public:
  explicit TOdbcStatement(TOdbcHandlesPtr handles);
  ~TOdbcStatement();
  TOdbcStatement(const TOdbcStatement&) = delete;
  TOdbcStatement& operator=(const TOdbcStatement&) = delete;
  SQLHSTMT Handle() const { return stmt_; }
  const TOdbcHandlesPtr& Handles() const { return handles_; }
  void Check(SQLRETURN result, const char* what) const {
    if (!SQL_SUCCEEDED(result)) CheckOdbc(result, SQL_HANDLE_STMT, stmt_, what);
  }
  // Text of a column of the current row (SQLGetData, any length); false for NULL.
  bool ReadText(SQLUSMALLINT column, std::string& text) const;

 private:
  TOdbcHandlesPtr handles_;
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
};

// SQLCancel on every statement of the library, from any thread (the run being
// interrupted while another thread waits for the data source).
void CancelOdbcStatements();

// One column of a catalogue answer or a result.
struct TOdbcColumn {
  std::string Name;
  SQLSMALLINT SqlType = SQL_UNKNOWN_TYPE;
  SQLULEN Size = 0;
  SQLSMALLINT Decimals = 0;  // as the driver describes the column
};

// The digits after the point that a column declares: the decimals of an exact number
// (NUMERIC, DECIMAL), 0 for every other type, whose decimal digits mean something else
// (a timestamp's fractions) or nothing. psqlODBC describes a PostgreSQL numeric of no
// declared precision as one of 28 digits, with a scale that follows the values it has
// seen (6 in the catalogue): no declaration, so 28 digits from a PostgreSQL server give
// none, and the values show as the server writes them.
int DeclaredDecimals(const TOdbcHandles& handles, const TOdbcColumn& column);

// The catalogue of a connection.
std::vector<std::string> OdbcTableNames(const TOdbcHandlesPtr& handles);
std::vector<TOdbcColumn> OdbcTableColumns(const TOdbcHandlesPtr& handles, const std::string& table);
// The primary key's columns in key order; empty when the driver knows none.
std::vector<std::string> OdbcPrimaryKey(const TOdbcHandlesPtr& handles, const std::string& table);
// The foreign keys the table declares (SQLForeignKeys), columns in key order; empty for a
// driver whose catalogue has none.
std::vector<TIMxForeignKey> OdbcForeignKeys(const TOdbcHandlesPtr& handles,
                                            const std::string& table);

// The driver manager's lists.
struct TOdbcDataSource {
  std::string Name;
  std::string Driver;  // the driver's name (its section in odbcinst.ini)
};
std::vector<TOdbcDataSource> OdbcDataSources();
std::vector<std::string> OdbcDrivers();

// Whether the data source's section of odbc.ini (the user's or the system's) sets `key`.
bool DataSourceSetting(const std::string& dataSource, const char* key);

// A value of a connection string, in braces when it holds characters the string's
// syntax would read otherwise.
std::string ConnectionValue(const std::string& value);

}  // namespace sorbelin
