// QD32ODBC, the engine library for ODBC data sources: when the engine selected at start is
// "QD32ODBC" (-dbeng ODBC), the programs load it and take its driver with GetMxDriver;
// every database of the data model is then an ODBC data source name. The library holds
// one driver with at most one connection, over our own thin layer on unixODBC
// (OdbcApi.h); results stream as the caller moves (OdbcCursor.h). Its classes come from
// the program that loads it.
#pragma once

#include <memory>
#include <string>

#include "OdbcApi.h"
#include "drivers/DataIntf.h"

namespace sorbelin {

// A result or a table description of an ODBC data source.
class TMxOdbcDataset : public TMxDataset {
 public:
  const char* ClassName() const override { return "TMxOdbcDataset"; }
  // ODBC results have no key index: empty name, the key field list is left as it is
  // (GetTable fills it from the catalogue's primary key).
  std::string GetKeyIndex() override { return {}; }
  // ODBC results are not copied into table files: the table destinations write nothing.
  void DumpTable(const std::string&) override {}
};

class TMxOdbcDriver : public TMxDriver {
 public:
  TMxOdbcDriver();
  ~TMxOdbcDriver() override;
  const char* ClassName() const override { return "TMxOdbcDriver"; }

  // "QD32ODBC" and "MXDBODBC", in any case.
  static bool IsDriverFor(const std::string& engineName);

  std::string GetDriverName() override { return "ODBC Driver"; }
  std::string GetDriverVersion() override { return "1.1"; }
  // The view name is not used: ODBC data sources get no views, a view's statement runs
  // as a plain query.
  TIMxDataset* OpenQuery(const uint8_t* sql, size_t sqlSize, const std::string& databaseName,
                         const std::string& viewName, const std::string& userName,
                         const std::string& password) override;
  TIMxDataset* GetTable(const std::string& databaseName, const std::string& tableName) override;
  void DropView(const std::string&, const std::string&, const std::string&,
                const std::string&) override {}
  void GetTableNames(const std::string& databaseName, uint8_t* buffer, size_t bufferSize) override;
  void GetDatabaseNames(uint8_t* buffer, size_t bufferSize) override;
  void GetDriverNames(uint8_t* buffer, size_t bufferSize) override;
  std::string GetDatabaseDriver(const std::string& databaseName) override;
  std::string GetPassword(const std::string& databaseName) override;
  std::string GetUserName(const std::string& databaseName) override;
  // The connection to the data source: kept when it is the same data source without
  // regard to case (connected or not); otherwise the old one is closed and a new one
  // made. The login is the caller's, else the data source's own (odbc.ini). A connection
  // refused for its login asks the host's login question and tries the answer; a server
  // that cannot be reached asks nothing. When no connection results, with the caller's
  // login the connection is answered unconnected (the query that needs it shows why);
  // without one the driver is left without connection and the failure, naming the data
  // source with the driver's reason, goes to the caller.
  TObject* Connect(const std::string& databaseName, const std::string& userName,
                   const std::string& password) override;
  // Cancels the statements under way (SQLCancel, safe from another thread).
  void Cancel() override { CancelOdbcStatements(); }

  // The current connection object (tests).
  TOdbcConnection* Connection() const { return connection_.get(); }

 protected:
  std::unique_ptr<TIMxDataset> OpenValues(const std::string& databaseName,
                                          const std::string& userName, const std::string& password,
                                          const std::string& sql) override;
  const char* ValuesDatasetClass() const override { return "TMxOdbcDataset"; }

 private:
  // The open connection's handles; raises with the reason when there is none.
  const TOdbcHandlesPtr& RequireConnection(const std::string& databaseName) const;
  std::unique_ptr<TOdbcConnection> connection_;
};

}  // namespace sorbelin
