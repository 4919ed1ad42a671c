#include "OdbcIntf.h"

#include <cctype>
#include <cstring>

#include "OdbcCursor.h"
#include "drivers/DataCursors.h"
#include "drivers/MxLoaders.h"
#include "framework/F_Errors.h"
#include "framework/MxStringBuffers.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"
#include "framework/ScopeGuard.h"

namespace sorbelin {

const TOdbcHandlesPtr& TMxOdbcDriver::RequireConnection(const std::string& databaseName) const {
  if (!connection_)
    throw EOdbcError(TranslateFormat("La source de données %s n'est pas connectée", databaseName),
                     "08003");
  return connection_->Handles();  // raises with the refusal's message when unconnected
}

// --- TMxOdbcDriver ---

TMxOdbcDriver::TMxOdbcDriver() = default;

TMxOdbcDriver::~TMxOdbcDriver() = default;

bool TMxOdbcDriver::IsDriverFor(const std::string& engineName) {
  std::string name = UpperCaseAscii(engineName);
  return name == "QD32ODBC" || name == "MXDBODBC";
}

TObject* TMxOdbcDriver::Connect(const std::string& databaseName, const std::string& userName,
                                const std::string& password) {
  if (!connection_) connection_ = std::make_unique<TOdbcConnection>();
  if (connection_->Connected() || !connection_->DataSource.empty())
    if (SameText(connection_->DataSource, databaseName)) return connection_.get();
  connection_->Close();
  connection_->DataSource = databaseName;
  connection_->Prompt = TOdbcPrompt::HostLogin;
  connection_->UserName = userName;
  connection_->Password = password;
  if (!userName.empty() || !password.empty()) {
    try {
      connection_->Open();
    } catch (const std::exception&) {
      // the caller's login: the query that needs the connection reports why it failed
    }
  } else {
    TScopeFailure forget([this] { connection_.reset(); });
    connection_->Open();
  }
  return connection_.get();
}

TIMxDataset* TMxOdbcDriver::OpenQuery(const uint8_t* sql, size_t sqlSize,
                                      const std::string& databaseName, const std::string&,
                                      const std::string& userName, const std::string& password) {
  auto answer = std::make_unique<TMxOdbcDataset>();
  try {
    OpenDatabase(databaseName, userName, password);  // a refusal shows at the query below
    answer->SetDataset(std::make_unique<TOdbcCursor>(RequireConnection(databaseName),
                                                     StatementText(sql, sqlSize)));
    return answer.release();
  } catch (const std::exception& error) {
    Messages().ShowError(Translate("Erreur lors de l'éxecution de la requête : ") +
                         ExceptionMessage(error));
    return nullptr;
  }
}

std::unique_ptr<TIMxDataset> TMxOdbcDriver::OpenValues(const std::string& databaseName,
                                                       const std::string& userName,
                                                       const std::string& password,
                                                       const std::string& sql) {
  OpenDatabase(databaseName, userName, password);
  auto answer = std::make_unique<TMxOdbcDataset>();
  answer->SetDataset(std::make_unique<TOdbcCursor>(RequireConnection(databaseName), sql));
  return answer;
}

TIMxDataset* TMxOdbcDriver::GetTable(const std::string& databaseName,
                                     const std::string& tableName) {
  try {
    Connect(databaseName, {}, {});
    std::vector<TDataCursor::FieldDef> fields;
    for (const TOdbcColumn& column : OdbcTableColumns(RequireConnection(databaseName), tableName))
      fields.push_back(FieldDefOf(column));
    auto answer = std::make_unique<TMxOdbcDataset>();
    answer->SetDataset(
        std::make_unique<TTableCursor>(std::move(fields), std::vector<TDataCursor::IndexDef>{}));
    for (const std::string& name : OdbcPrimaryKey(RequireConnection(databaseName), tableName))
      answer->KeyFields.Add(name);
    return answer.release();
  } catch (const std::exception& error) {
    ErrorReport("TMxOdbcDriver.GetTable", error);
    return nullptr;
  }
}

void TMxOdbcDriver::GetTableNames(const std::string& databaseName, uint8_t* buffer,
                                  size_t bufferSize) {
  TStringList names;
  try {
    Connect(databaseName, {}, {});
    for (const std::string& name : OdbcTableNames(RequireConnection(databaseName))) names.Add(name);
  } catch (const std::exception& error) {
    names.Clear();
    Messages().ShowError(ExceptionMessage(error));
  }
  ListToBuffer(names, buffer, bufferSize);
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
    for (const TOdbcDataSource& source : OdbcDataSources())
      if (SameText(source.Name, databaseName)) return source.Driver;
  } catch (...) {
  }
  return {};
}

std::string TMxOdbcDriver::GetPassword(const std::string& databaseName) {
  try {
    Connect(databaseName, {}, {});
    return connection_ ? connection_->Password : std::string();
  } catch (...) {
    return {};
  }
}

std::string TMxOdbcDriver::GetUserName(const std::string& databaseName) {
  try {
    Connect(databaseName, {}, {});
    return connection_ ? connection_->UserName : std::string();
  } catch (...) {
    return {};
  }
}

}  // namespace sorbelin
