// QD32ODBC, the engine library for ODBC data sources: when the engine selected at start is
// "QD32ODBC" (-dbeng ODBC), the programs load it and take its driver with GetMxDriver;
// every database of the data model is then an ODBC data source name. The library holds
// one driver with at most one connection (the server engines' common driver,
// drivers/ServerDriver.h), over our own thin layer on unixODBC (OdbcApi.h); results
// stream as the caller moves (OdbcCursor.h). Its classes come from the program that
// loads it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "OdbcApi.h"
#include "drivers/ServerDriver.h"

namespace sorbelin {

// A result or a table description of an ODBC data source.
class TMxOdbcDataset : public TMxServerDataset {
 public:
  const char* ClassName() const override { return "TMxOdbcDataset"; }
};

class TMxOdbcDriver : public TMxServerDriver {
 public:
  const char* ClassName() const override { return "TMxOdbcDriver"; }

  // "QD32ODBC" and "MXDBODBC", in any case.
  static bool IsDriverFor(const std::string& engineName);

  std::string GetDriverName() override { return "ODBC Driver"; }
  std::string GetDriverVersion() override { return "1.1"; }
  void GetDatabaseNames(uint8_t* buffer, size_t bufferSize) override;
  void GetDriverNames(uint8_t* buffer, size_t bufferSize) override;
  std::string GetDatabaseDriver(const std::string& databaseName) override;
  // Cancels the statements under way (SQLCancel, safe from another thread).
  void Cancel() override { CancelOdbcStatements(); }

  // The current connection object (tests).
  TOdbcConnection* Connection() const { return static_cast<TOdbcConnection*>(ServerConnection()); }

 protected:
  const char* ValuesDatasetClass() const override { return "TMxOdbcDataset"; }
  std::unique_ptr<TServerConnection> NewConnection() const override {
    return std::make_unique<TOdbcConnection>();
  }
  std::unique_ptr<TMxServerDataset> NewDataset() const override {
    return std::make_unique<TMxOdbcDataset>();
  }
  const char* DriverClass() const override { return "TMxOdbcDriver"; }
  std::unique_ptr<TDataCursor> OpenCursor(const std::string& sql) override;
  std::vector<std::string> TableNames() override;
  std::vector<TDataCursor::FieldDef> TableFields(const std::string& table) override;
  std::vector<std::string> PrimaryKey(const std::string& table) override;
  std::vector<TIMxForeignKey> ForeignKeys(const std::string& table) override;
};

}  // namespace sorbelin
