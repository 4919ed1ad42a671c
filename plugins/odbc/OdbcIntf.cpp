/*
 * Connects the ODBC driver's catalog and cursor hooks to the OdbcApi layer, each call passing the
 * current connection's handles. Cursors, table names, fields and keys are read through
 * Connection()->Handles(). Data source and driver names are gathered into a TStringList and packed
 * into the caller's buffer by ListToBuffer. GetDatabaseDriver looks a data source up by name and
 * never raises.
 */
#include "OdbcIntf.h"

#include "OdbcCursor.h"
#include "framework/MxStringBuffers.h"
#include "framework/MxText.h"

namespace sorbelin {

bool TMxOdbcDriver::IsDriverFor(const std::string& engineName) {
  std::string name = UpperCaseAscii(engineName);
  return name == "QD32ODBC" || name == "MXDBODBC";
}

// Connection() is dereferenced without a check, so these calls need an open connection; each
// cursor shares the connection's handles.
std::unique_ptr<TDataCursor> TMxOdbcDriver::OpenCursor(const std::string& sql) {
  return std::make_unique<TOdbcCursor>(Connection()->Handles(), sql);
}

std::vector<std::string> TMxOdbcDriver::TableNames() {
  return OdbcTableNames(Connection()->Handles());
}

std::vector<TDataCursor::FieldDef> TMxOdbcDriver::TableFields(const std::string& table) {
  std::vector<TDataCursor::FieldDef> fields;
  const TOdbcHandlesPtr& handles = Connection()->Handles();
  // Each column is converted by FieldDefOf, in the order OdbcTableColumns returns them.
  for (const TOdbcColumn& column : OdbcTableColumns(handles, table))
    fields.push_back(FieldDefOf(*handles, column));
  return fields;
}

std::vector<std::string> TMxOdbcDriver::PrimaryKey(const std::string& table) {
  return OdbcPrimaryKey(Connection()->Handles(), table);
}

std::vector<TIMxForeignKey> TMxOdbcDriver::ForeignKeys(const std::string& table) {
  return OdbcForeignKeys(Connection()->Handles(), table);
}

void TMxOdbcDriver::GetDatabaseNames(uint8_t* buffer, size_t bufferSize) {
  TStringList names;
  for (const TOdbcDataSource& source : OdbcDataSources()) names.Add(source.Name);
  ListToBuffer(names, buffer, bufferSize);
}

void TMxOdbcDriver::GetDriverNames(uint8_t* buffer, size_t bufferSize) {
  TStringList names;
  for (const std::string& name : OdbcDrivers()) names.Add(name);
  ListToBuffer(names, buffer, bufferSize);
}

std::string TMxOdbcDriver::GetDatabaseDriver(const std::string& databaseName) {
  try {
    // Case-insensitive; the first matching source wins. A failure while listing sources gives an
    // empty driver name, as does no match.
    for (const TOdbcDataSource& source : OdbcDataSources())
      if (SameText(source.Name, databaseName)) return source.Driver;
  } catch (...) {
  }
  return {};
}

}  // namespace sorbelin
