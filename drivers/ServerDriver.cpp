/*
 * Holds what the server engines share: whether a failed connection was refused for its login, the
 * split of "schema.table" names, and the driver operations built on one connection. Connect keeps
 * or replaces that connection and opens it, and a refused login leads Open to ask the host once
 * and try again. The queries and catalogue reads then pass RequireConnection before calling the
 * engine's own overrides. On failure, OpenQuery and GetTable report and answer nullptr,
 * GetTableNames writes an empty list and the login getters answer empty text; OpenValues lets the
 * error through.
 */
#include "drivers/ServerDriver.h"

#include "drivers/MxLoaders.h"
#include "framework/F_Errors.h"
#include "framework/MxServices.h"
#include "framework/MxStringBuffers.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"
#include "framework/ScopeGuard.h"

namespace sorbelin {

bool IsLoginRefusal(const std::string& sqlState, const std::string& message) {
  // A five-character state of class 28, such as "28P01", settles it; "08001" or an empty state
  // falls through to the message texts.
  if (sqlState.size() == 5 && sqlState.compare(0, 2, "28") == 0) return true;
  // What the PostgreSQL server sends as 28P01 and 28000 (a wrong password, a method that
  // refuses the user, a host rule without an entry for the user, an unknown role) and
  // the client library's own word for a password that was never given.
  std::string text = UpperCaseAscii(message);
  for (const char* marker : {"AUTHENTICATION FAILED", "NO PASSWORD SUPPLIED",
                             "NO PG_HBA.CONF ENTRY", "PG_HBA.CONF REJECTS"})
    if (text.find(marker) != std::string::npos) return true;
  // For 'role "bob" does not exist' the closing part is looked for from just after the six
  // characters of 'ROLE "', so it must follow the role's name.
  size_t role = text.find("ROLE \"");
  return role != std::string::npos && text.find("\" DOES NOT EXIST", role + 6) != std::string::npos;
}

void SplitTableName(const std::string& table, std::string& schema, std::string& name) {
  // Only the first dot splits: "a.b.c" gives schema "a" and name "b.c".
  size_t dot = table.find('.');
  if (dot == std::string::npos) {
    schema.clear();
    name = table;
  } else {
    schema = table.substr(0, dot);
    name = table.substr(dot + 1);
  }
}

// --- TServerConnection ---

void TServerConnection::Fail(const EServerError& error, const std::string& more) {
  // LastError is kept so that RaiseNotConnected can later repeat the same reason; the original
  // SQLSTATE goes with the new error.
  LastError = TranslateFormat("Connexion impossible à la source de données %s : %s", ShownName(),
                              error.Message());
  if (!more.empty()) LastError += "\n" + more;
  throw EServerError(LastError, error.SqlState());
}

void TServerConnection::RaiseNotConnected() const {
  if (!LastError.empty()) throw EServerError(LastError, "08003");
  throw EServerError(TranslateFormat("La source de données %s n'est pas connectée", ShownName()),
                     "08003");
}

void TServerConnection::Open() {
  // Each Open starts from a closed connection and without an earlier failure's message.
  Close();
  LastError.clear();
  try {
    TryConnect();
    return;
  } catch (const EServerError& refused) {
    const auto& login = Services().Login;
    // Fail always raises, so going past this line means the refusal was for the login and the host
    // may be asked.
    if (!HostLogin || !login || !IsLoginRefusal(refused.SqlState(), refused.Message()))
      Fail(refused);
    // Copies: a declined or failed question leaves the stored login as it was.
    std::string user = UserName, password = Password;
    bool answered = false;
    try {
      answered = login(TranslateFormat("Connexion à %s", ShownName()), user, password);
    } catch (const std::exception&) {
      // A host with nobody to ask (a batch run): after the reason, where such a login is
      // kept. The host's own word is about the model's login, which never reaches the
      // database.
      Fail(refused, WhereTheLoginIsKept());
    }
    if (!answered) Fail(refused);
    UserName = user;
    Password = password;
  }
  // The second attempt comes only after an answered question; its failure is final, so the host is
  // asked at most once per Open.
  try {
    TryConnect();
  } catch (const EServerError& again) {
    Fail(again);
  }
}

// --- TMxServerDriver ---

TServerConnection& TMxServerDriver::RequireConnection(const std::string& databaseName) const {
  if (!connection_)
    throw EServerError(TranslateFormat("La source de données %s n'est pas connectée", databaseName),
                       "08003");
  if (!connection_->Connected()) connection_->RaiseNotConnected();
  return *connection_;
}

TObject* TMxServerDriver::Connect(const std::string& databaseName, const std::string& userName,
                                  const std::string& password) {
  if (!connection_) connection_ = NewConnection();
  // A connection to the same database is kept even when unconnected, as long as its DataSource is
  // set; it then keeps its LastError for the query.
  if (connection_->Connected() || !connection_->DataSource.empty())
    if (SameText(connection_->DataSource, databaseName)) return connection_.get();
  connection_->Close();
  connection_->DataSource = databaseName;
  connection_->HostLogin = true;
  connection_->UserName = userName;
  connection_->Password = password;
  // With the caller's login a failure is swallowed: the unconnected connection stays and
  // RequireConnection reports its LastError.
  if (!userName.empty() || !password.empty()) {
    try {
      connection_->Open();
    } catch (const std::exception&) {
      // the caller's login: the query that needs the connection reports why it failed
    }
  } else {
    // Without a login the failure goes to the caller and the driver is left without a connection.
    TScopeFailure forget([this] { connection_.reset(); });
    connection_->Open();
  }
  return connection_.get();
}

TIMxDataset* TMxServerDriver::OpenQuery(const uint8_t* sql, size_t sqlSize,
                                        const std::string& databaseName, const std::string&,
                                        const std::string& userName, const std::string& password) {
  // Owned until handed over by release, so a failure before that frees it.
  std::unique_ptr<TMxServerDataset> answer = NewDataset();
  try {
    OpenDatabase(databaseName, userName, password);  // a refusal shows at the query below
    RequireConnection(databaseName);
    answer->SetDataset(OpenCursor(StatementText(sql, sqlSize)));
    return answer.release();
  } catch (const std::exception& error) {
    Messages().ShowError(Translate("Erreur lors de l'éxecution de la requête : ") +
                         ExceptionMessage(error));
    return nullptr;
  }
}

// Unlike OpenQuery, nothing is caught: the caller gets the failure.
std::unique_ptr<TIMxDataset> TMxServerDriver::OpenValues(const std::string& databaseName,
                                                         const std::string& userName,
                                                         const std::string& password,
                                                         const std::string& sql) {
  OpenDatabase(databaseName, userName, password);
  RequireConnection(databaseName);
  std::unique_ptr<TMxServerDataset> answer = NewDataset();
  answer->SetDataset(OpenCursor(sql));
  return answer;
}

TIMxDataset* TMxServerDriver::GetTable(const std::string& databaseName,
                                       const std::string& tableName) {
  try {
    Connect(databaseName, {}, {});
    RequireConnection(databaseName);
    std::unique_ptr<TMxServerDataset> answer = NewDataset();
    // A description only: the catalogue's columns and no index definitions, with no rows opened.
    answer->SetDataset(std::make_unique<TTableCursor>(TableFields(tableName),
                                                      std::vector<TDataCursor::IndexDef>{}));
    for (const std::string& name : PrimaryKey(tableName)) answer->KeyFields.Add(name);
    answer->ForeignKeys = ForeignKeys(tableName);
    return answer.release();
  } catch (const std::exception& error) {
    ErrorReport(std::string(DriverClass()) + ".GetTable", error);
    return nullptr;
  }
}

void TMxServerDriver::GetTableNames(const std::string& databaseName, uint8_t* buffer,
                                    size_t bufferSize) {
  TStringList names;
  try {
    Connect(databaseName, {}, {});
    RequireConnection(databaseName);
    for (const std::string& name : TableNames()) names.Add(name);
  } catch (const std::exception& error) {
    // Names read before the failure are dropped, so the buffer gets an empty list.
    names.Clear();
    Messages().ShowError(ExceptionMessage(error));
  }
  ListToBuffer(names, buffer, bufferSize);
}

std::string TMxServerDriver::GetPassword(const std::string& databaseName) {
  try {
    Connect(databaseName, {}, {});
    // The login may be the host's answer rather than the one given.
    return connection_ ? connection_->Password : std::string();
  } catch (...) {
    return {};
  }
}

std::string TMxServerDriver::GetUserName(const std::string& databaseName) {
  try {
    Connect(databaseName, {}, {});
    return connection_ ? connection_->UserName : std::string();
  } catch (...) {
    return {};
  }
}

}  // namespace sorbelin
