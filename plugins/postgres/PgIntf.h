// QD32PG, the engine library for PostgreSQL over its own client library (libpq): when the
// engine selected at start is "QD32PG" (-dbeng PG), the programs load it and take its
// driver with GetMxDriver; every database of the data model is then a libpq connection
// string ("host=db1 dbname=sales", "postgresql://db1/sales") or the name of a service of
// pg_service.conf, its login the model's or libpq's own (the service, PGUSER and
// PGPASSWORD, ~/.pgpass). The library holds one driver with at most one connection (the
// server engines' common driver, drivers/ServerDriver.h), over our own thin layer on
// libpq (PgApi.h); results stream as the caller moves (PgCursor.h). Its classes come from
// the program that loads it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "PgApi.h"
#include "drivers/ServerDriver.h"

namespace sorbelin {

// A result or a table description of a PostgreSQL database.
class TMxPgDataset : public TMxServerDataset {
 public:
  const char* ClassName() const override { return "TMxPgDataset"; }
};

// The name of the SQL dialect of PostgreSQL databases in the library's dialect file.
inline constexpr const char* kPgDialect = "PostgreSQL";

class TMxPgDriver : public TMxServerDriver {
 public:
  const char* ClassName() const override { return "TMxPgDriver"; }

  // "QD32PG", in any case.
  static bool IsDriverFor(const std::string& engineName);

  std::string GetDriverName() override { return "PostgreSQL Driver"; }
  std::string GetDriverVersion() override { return "1.0"; }
  // The services of the service files.
  void GetDatabaseNames(uint8_t* buffer, size_t bufferSize) override;
  void GetDriverNames(uint8_t* buffer, size_t bufferSize) override;
  // Every database speaks the one dialect, kPgDialect.
  std::string GetDatabaseDriver(const std::string&) override { return kPgDialect; }
  // Asks the server to cancel the statements under way (safe from another thread).
  void Cancel() override { CancelPgStatements(); }

  // The current connection object (tests).
  TPgConnection* Connection() const { return static_cast<TPgConnection*>(ServerConnection()); }

 protected:
  const char* ValuesDatasetClass() const override { return "TMxPgDataset"; }
  std::unique_ptr<TServerConnection> NewConnection() const override {
    return std::make_unique<TPgConnection>();
  }
  std::unique_ptr<TMxServerDataset> NewDataset() const override {
    return std::make_unique<TMxPgDataset>();
  }
  const char* DriverClass() const override { return "TMxPgDriver"; }
  std::unique_ptr<TDataCursor> OpenCursor(const std::string& sql) override;
  std::vector<std::string> TableNames() override;
  std::vector<TDataCursor::FieldDef> TableFields(const std::string& table) override;
  std::vector<std::string> PrimaryKey(const std::string& table) override;
  std::vector<TIMxForeignKey> ForeignKeys(const std::string& table) override;
};

}  // namespace sorbelin
