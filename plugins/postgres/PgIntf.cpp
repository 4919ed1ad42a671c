#include "PgIntf.h"

#include "PgCursor.h"
#include "drivers/DataCursors.h"
#include "drivers/MxLoaders.h"
#include "framework/F_Errors.h"
#include "framework/MxStringBuffers.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"
#include "framework/ScopeGuard.h"

namespace sorbelin {

const TPgSessionsPtr& TMxPgDriver::RequireConnection(const std::string& databaseName) const {
  if (!connection_)
    throw EPgError(
        TranslateFormat("La source de données %s n'est pas connectée", PgDisplayName(databaseName)),
        "08003");
  return connection_->Sessions();  // raises with the refusal's message when unconnected
}

TMxPgDriver::TMxPgDriver() = default;

TMxPgDriver::~TMxPgDriver() = default;

bool TMxPgDriver::IsDriverFor(const std::string& engineName) {
  return UpperCaseAscii(engineName) == "QD32PG";
}

TObject* TMxPgDriver::Connect(const std::string& databaseName, const std::string& userName,
                              const std::string& password) {
  if (!connection_) connection_ = std::make_unique<TPgConnection>();
  if (connection_->Connected() || !connection_->Database.empty())
    if (SameText(connection_->Database, databaseName)) return connection_.get();
  connection_->Close();
  connection_->Database = databaseName;
  connection_->Prompt = TPgPrompt::HostLogin;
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

TIMxDataset* TMxPgDriver::OpenQuery(const uint8_t* sql, size_t sqlSize,
                                    const std::string& databaseName, const std::string&,
                                    const std::string& userName, const std::string& password) {
  auto answer = std::make_unique<TMxPgDataset>();
  try {
    OpenDatabase(databaseName, userName, password);  // a refusal shows at the query below
    answer->SetDataset(
        std::make_unique<TPgCursor>(RequireConnection(databaseName), StatementText(sql, sqlSize)));
    return answer.release();
  } catch (const std::exception& error) {
    Messages().ShowError(Translate("Erreur lors de l'éxecution de la requête : ") +
                         ExceptionMessage(error));
    return nullptr;
  }
}

std::unique_ptr<TIMxDataset> TMxPgDriver::OpenValues(const std::string& databaseName,
                                                     const std::string& userName,
                                                     const std::string& password,
                                                     const std::string& sql) {
  OpenDatabase(databaseName, userName, password);
  auto answer = std::make_unique<TMxPgDataset>();
  answer->SetDataset(std::make_unique<TPgCursor>(RequireConnection(databaseName), sql));
  return answer;
}

TIMxDataset* TMxPgDriver::GetTable(const std::string& databaseName, const std::string& tableName) {
  try {
    Connect(databaseName, {}, {});
    TPgSessions& sessions = *RequireConnection(databaseName);
    std::vector<TDataCursor::FieldDef> fields;
    for (const TPgColumn& column : PgTableColumns(sessions, tableName))
      fields.push_back(
          PgFieldDef(column.Name, column.TypeOid, column.TypeModifier, TPgDescription::Catalogue));
    auto answer = std::make_unique<TMxPgDataset>();
    answer->SetDataset(
        std::make_unique<TTableCursor>(std::move(fields), std::vector<TDataCursor::IndexDef>{}));
    for (const std::string& name : PgPrimaryKey(sessions, tableName)) answer->KeyFields.Add(name);
    return answer.release();
  } catch (const std::exception& error) {
    ErrorReport("TMxPgDriver.GetTable", error);
    return nullptr;
  }
}

void TMxPgDriver::GetTableNames(const std::string& databaseName, uint8_t* buffer,
                                size_t bufferSize) {
  TStringList names;
  try {
    Connect(databaseName, {}, {});
    for (const std::string& name : PgTableNames(*RequireConnection(databaseName))) names.Add(name);
  } catch (const std::exception& error) {
    names.Clear();
    Messages().ShowError(ExceptionMessage(error));
  }
  ListToBuffer(names, buffer, bufferSize);
}

void TMxPgDriver::GetDatabaseNames(uint8_t* buffer, size_t bufferSize) {
  TStringList names;
  for (const std::string& name : PgServiceNames()) names.Add(name);
  ListToBuffer(names, buffer, bufferSize);
}

void TMxPgDriver::GetDriverNames(uint8_t* buffer, size_t bufferSize) {
  TStringList names;
  names.Add(kPgDialect);
  ListToBuffer(names, buffer, bufferSize);
}

std::string TMxPgDriver::GetPassword(const std::string& databaseName) {
  try {
    Connect(databaseName, {}, {});
    return connection_ ? connection_->Password : std::string();
  } catch (...) {
    return {};
  }
}

std::string TMxPgDriver::GetUserName(const std::string& databaseName) {
  try {
    Connect(databaseName, {}, {});
    return connection_ ? connection_->UserName : std::string();
  } catch (...) {
    return {};
  }
}

}  // namespace sorbelin
