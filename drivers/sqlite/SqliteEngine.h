// The embedded engine driver, compiled into the programs and registered at start for the
// engine names "QD32BDE" and "MXDBBDE": databases are SQLite files and directories of
// local table files, named by aliases (SqliteAliases.h) and held in one SQLite session
// (SqliteSession.h); results stream from SQLite as the caller moves (SqliteCursors.h).
#pragma once

#include <memory>
#include <string>

#include "drivers/DataIntf.h"

namespace sorbelin {

class TBdeSession;
class TBdeDatabase;

// A result or a table description of the engine.
class TMxBdeDataset : public TMxDataset {
 public:
  const char* ClassName() const override { return "TMxBdeDataset"; }
  // The common behaviour; a table description then fills its key field names.
  void SetDataset(std::unique_ptr<TDataCursor> cursor) override;
  // The key of a table: its primary index, else its first unique index. Fills the key
  // field names and answers the index's name; empty when there is none.
  std::string GetKeyIndex() override;
  // Copies the rows into a table file; failures go to ErrorReport.
  void DumpTable(const std::string& fileName) override;
};

class TMxBdeDriver : public TMxDriver {
 public:
  TMxBdeDriver();
  ~TMxBdeDriver() override;
  const char* ClassName() const override { return "TMxBdeDriver"; }

  static bool IsDriverFor(const std::string& engineName);

  std::string GetDriverName() override;
  std::string GetDriverVersion() override;
  TIMxDataset* OpenQuery(const uint8_t* sql, size_t sqlSize, const std::string& databaseName,
                         const std::string& viewName, const std::string& userName,
                         const std::string& password) override;
  TIMxDataset* GetTable(const std::string& databaseName, const std::string& tableName) override;
  void DropView(const std::string& databaseName, const std::string& viewName,
                const std::string& userName, const std::string& password) override;
  void GetTableNames(const std::string& databaseName, uint8_t* buffer, size_t bufferSize) override;
  void GetDatabaseNames(uint8_t* buffer, size_t bufferSize) override;
  void GetDriverNames(uint8_t* buffer, size_t bufferSize) override;
  std::string GetDatabaseDriver(const std::string& databaseName) override;
  std::string GetPassword(const std::string& databaseName) override;
  std::string GetUserName(const std::string& databaseName) override;
  // The database of that name, opened on first use; the login of later calls is not used.
  TObject* Connect(const std::string& databaseName, const std::string& userName,
                   const std::string& password) override;
  // Interrupts the session's statements (sqlite3_interrupt, safe from any thread).
  void Cancel() override;

  TBdeSession& Session() { return *session_; }

 protected:
  std::unique_ptr<TIMxDataset> OpenValues(const std::string& databaseName,
                                          const std::string& userName, const std::string& password,
                                          const std::string& sql) override;
  const char* ValuesDatasetClass() const override { return "TMxBdeDataset"; }

 private:
  std::unique_ptr<TBdeSession> session_;
};

// Registers the driver class with its reference files (BDEDRIV.MXF, BDEDST32.MXF); a
// second call does nothing.
void RegisterBdeDriver();

}  // namespace sorbelin
