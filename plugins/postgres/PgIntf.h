// QD32PG, the engine library for PostgreSQL over its own client library (libpq): when the
// engine selected at start is "QD32PG" (-dbeng PG), the programs load it and take its
// driver with GetMxDriver; every database of the data model is then a libpq connection
// string ("host=db1 dbname=sales", "postgresql://db1/sales") or the name of a service of
// pg_service.conf. The library holds one driver with at most one connection, over our
// own thin layer on libpq (PgApi.h); results stream as the caller moves (PgCursor.h). Its
// classes come from the program that loads it.
#pragma once

#include <memory>
#include <string>

#include "PgApi.h"
#include "drivers/DataIntf.h"

namespace sorbelin {

// A result or a table description of a PostgreSQL database.
class TMxPgDataset : public TMxDataset {
 public:
  const char* ClassName() const override { return "TMxPgDataset"; }
  // No key index: empty name, the key field list is left as it is (GetTable fills it
  // from the catalogue's primary key).
  std::string GetKeyIndex() override { return {}; }
  // Server results are not copied into table files: the table destinations write nothing.
  void DumpTable(const std::string&) override {}
};

// The name of the SQL dialect of PostgreSQL databases in the library's dialect file.
inline constexpr const char* kPgDialect = "PostgreSQL";

class TMxPgDriver : public TMxDriver {
 public:
  TMxPgDriver();
  ~TMxPgDriver() override;
  const char* ClassName() const override { return "TMxPgDriver"; }

  // "QD32PG", in any case.
  static bool IsDriverFor(const std::string& engineName);

  std::string GetDriverName() override { return "PostgreSQL Driver"; }
  std::string GetDriverVersion() override { return "1.0"; }
  // The view name is not used: the databases get no views, a view's statement runs as
  // a plain query (as under the ODBC engine, so that a query runs the same on both).
  TIMxDataset* OpenQuery(const uint8_t* sql, size_t sqlSize, const std::string& databaseName,
                         const std::string& viewName, const std::string& userName,
                         const std::string& password) override;
  TIMxDataset* GetTable(const std::string& databaseName, const std::string& tableName) override;
  void DropView(const std::string&, const std::string&, const std::string&,
                const std::string&) override {}
  void GetTableNames(const std::string& databaseName, uint8_t* buffer, size_t bufferSize) override;
  // The services of the service files.
  void GetDatabaseNames(uint8_t* buffer, size_t bufferSize) override;
  void GetDriverNames(uint8_t* buffer, size_t bufferSize) override;
  // Every database speaks the one dialect, kPgDialect.
  std::string GetDatabaseDriver(const std::string&) override { return kPgDialect; }
  std::string GetPassword(const std::string& databaseName) override;
  std::string GetUserName(const std::string& databaseName) override;
  // The connection to the database entry: kept when it is the same entry without regard
  // to case (connected or not); otherwise the old one is closed and a new one made. The
  // login is the caller's, else libpq's own sources (the service, PGUSER and PGPASSWORD,
  // ~/.pgpass). A connection refused for its login asks the host's login question and
  // tries the answer; a server that cannot be reached asks nothing. When no connection
  // results, with the caller's login the connection is answered unconnected (the query
  // that needs it shows why); without one the driver is left without connection and the
  // failure, naming the entry with the server's reason, goes to the caller.
  TObject* Connect(const std::string& databaseName, const std::string& userName,
                   const std::string& password) override;
  // Asks the server to cancel the statements under way (safe from another thread).
  void Cancel() override { CancelPgStatements(); }

  // The current connection object (tests).
  TPgConnection* Connection() const { return connection_.get(); }

 protected:
  std::unique_ptr<TIMxDataset> OpenValues(const std::string& databaseName,
                                          const std::string& userName, const std::string& password,
                                          const std::string& sql) override;
  const char* ValuesDatasetClass() const override { return "TMxPgDataset"; }

 private:
  // The open connection's sessions; raises with the reason when there is none.
  const TPgSessionsPtr& RequireConnection(const std::string& databaseName) const;
  std::unique_ptr<TPgConnection> connection_;
};

}  // namespace sorbelin
