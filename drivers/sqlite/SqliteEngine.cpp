/*
 * Implements the SQLite-backed driver. TMxBdeDriver serves host requests through its single
 * TBdeSession: it connects, runs statements, views and table descriptions, and wraps each
 * resulting cursor in a TMxBdeDataset. Once given a table cursor, the dataset picks key fields
 * from its primary index, or else its first unique one, and can dump the table using its fields'
 * query types. Many entry points report failures and return null or empty values, but OpenValues,
 * and DropView's connect step, let exceptions through. RegisterBdeDriver adds the driver class to
 * the service registry unless "QD32BDE" already resolves to this class.
 */
#include "drivers/sqlite/SqliteEngine.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

#include "drivers/DataCursors.h"
#include "drivers/sqlite/SqliteAliases.h"
#include "drivers/sqlite/SqliteLocalTables.h"
#include "drivers/sqlite/SqliteSession.h"
#include "framework/F_Errors.h"
#include "framework/MxPaths.h"
#include "framework/MxServices.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"
#include "framework/MxTypes.h"

namespace sorbelin {

// --- TMxBdeDataset ---

void TMxBdeDataset::SetDataset(std::unique_ptr<TDataCursor> cursor) {
  TMxDataset::SetDataset(std::move(cursor));
  // Key fields are read as soon as a table cursor arrives, and the returned index name is
  // discarded.
  if (dataset_ && dataset_->IsTable()) GetKeyIndex();
}

// A primary index beats a unique one, and among several of a kind the first listed wins. Any
// exception, such as from listing indexes, gives an empty name.
std::string TMxBdeDataset::GetKeyIndex() {
  try {
    if (!dataset_ || !dataset_->IsTable()) return {};
    std::vector<TDataCursor::IndexDef> indexes = dataset_->IndexDefs();
    auto winner = std::find_if(indexes.begin(), indexes.end(),
                               [](const TDataCursor::IndexDef& index) { return index.Primary; });
    if (winner == indexes.end())
      winner = std::find_if(indexes.begin(), indexes.end(),
                            [](const TDataCursor::IndexDef& index) { return index.Unique; });
    if (winner == indexes.end()) return {};
    // The index's fields come as one ';'-separated string, so "ID;LINE" gives two key fields.
    SplitString(winner->Fields, KeyFields, ";");
    return winner->Name;
  } catch (...) {
    return {};
  }
}

void TMxBdeDataset::DumpTable(const std::string& fileName) {
  try {
    if (!dataset_) throw EMxInternal(Translate("Le jeu de données n'a pas de résultat"));
    std::vector<char> queryTypes;
    // One query type per field, in field order, is handed to the dump.
    for (const TIMxField& field : Fields) queryTypes.push_back(field.QueryType);
    DumpLocalTable(*dataset_, fileName, queryTypes);
  } catch (const std::exception& error) {
    // The error is reported rather than thrown, so a failed dump returns normally.
    ErrorReport("TMxBdeDataset.DumpTable", error);
  }
}

// --- TMxBdeDriver ---

TMxBdeDriver::TMxBdeDriver() : session_(std::make_unique<TBdeSession>()) {}

TMxBdeDriver::~TMxBdeDriver() = default;

bool TMxBdeDriver::IsDriverFor(const std::string& engineName) {
  std::string name = UpperCaseAscii(engineName);
  // Either engine name, in any case, selects this driver.
  return name == "QD32BDE" || name == "MXDBBDE";
}

std::string TMxBdeDriver::GetDriverName() { return "SQLite Database Engine Driver"; }

std::string TMxBdeDriver::GetDriverVersion() { return sqlite3_libversion(); }

TObject* TMxBdeDriver::Connect(const std::string& databaseName, const std::string& userName,
                               const std::string& password) {
  // The result is the address of the session's database object, not a new allocation.
  return &session_->Connect(databaseName, userName, password);
}

void TMxBdeDriver::Cancel() {
  // The session and its connection live as long as the driver.
  sqlite3_interrupt(session_->Handle().get());
}

TIMxDataset* TMxBdeDriver::OpenQuery(const uint8_t* sql, size_t sqlSize,
                                     const std::string& databaseName, const std::string& viewName,
                                     const std::string& userName, const std::string& password) {
  // Prepared before the attempts so that a failed creation can also report why the earlier drop
  // failed.
  std::string dropReport = Translate("Drop view error = ");
  try {
    TBdeDatabase& database = session_->Connect(databaseName, userName, password);
    auto answer = std::make_unique<TMxBdeDataset>();
    std::string text = StatementLines(sql, sqlSize);
    if (viewName.empty()) {
      answer->SetDataset(session_->OpenStatement(database, text));
    } else {
      // A view of that name from an earlier run goes first; its absence is no error.
      try {
        session_->DropView(database, viewName);
      } catch (const std::exception& error) {
        dropReport += ExceptionMessage(error);
      }
      std::string unstored;
      try {
        unstored = session_->CreateView(database, viewName, text);
        answer->SetDataset(session_->OpenView(database, viewName));
      } catch (const std::exception& error) {
        // "\r" separates the creation error from the drop report in the one message.
        throw EMxException(Translate("Error : ") + ExceptionMessage(error) + "\r" + dropReport);
      }
      // the run has its rows; only other programs miss them
      if (!unstored.empty()) Messages().ShowWarning(unstored);
    }
    // Ownership passes to the caller as a raw pointer. Any failure above shows an error and gives
    // nullptr.
    return answer.release();
  } catch (const std::exception& error) {
    Messages().ShowError(Translate("Erreur lors de l'éxecution de la requête : ") +
                         ExceptionMessage(error));
    return nullptr;
  }
}

std::unique_ptr<TIMxDataset> TMxBdeDriver::OpenValues(const std::string& databaseName,
                                                      const std::string& userName,
                                                      const std::string& password,
                                                      const std::string& sql) {
  // Unlike OpenQuery, this lets connection and statement errors reach the caller as exceptions.
  TBdeDatabase& database = session_->Connect(databaseName, userName, password);
  auto answer = std::make_unique<TMxBdeDataset>();
  answer->SetDataset(session_->OpenStatement(database, sql));
  return answer;
}

TIMxDataset* TMxBdeDriver::GetTable(const std::string& databaseName, const std::string& tableName) {
  try {
    // Tables are opened with no user name or password.
    TBdeDatabase& database = session_->Connect(databaseName, {}, {});
    auto answer = std::make_unique<TMxBdeDataset>();
    answer->SetDataset(session_->DescribeTable(database, tableName));
    // A failure in either the description or the foreign keys is reported and gives nullptr.
    answer->ForeignKeys = session_->ForeignKeys(database, tableName);
    return answer.release();
  } catch (const std::exception& error) {
    ErrorReport("TMxBdeDriver.GetTable", error);
    return nullptr;
  }
}

void TMxBdeDriver::DropView(const std::string& databaseName, const std::string& viewName,
                            const std::string& userName, const std::string& password) {
  // Connect sits outside the try, so a connection failure still reaches the caller; only the
  // drop's own failure is swallowed.
  TBdeDatabase& database = session_->Connect(databaseName, userName, password);
  try {
    session_->DropView(database, viewName);
  } catch (const std::exception&) {
    // A view that is not there any more is what the caller wants.
  }
}

void TMxBdeDriver::GetTableNames(const std::string& databaseName, uint8_t* buffer,
                                 size_t bufferSize) {
  TStringList names;
  try {
    TBdeDatabase& database = session_->Connect(databaseName, {}, {});
    session_->TableNames(database, names);
  } catch (const std::exception& error) {
    Messages().ShowError(ExceptionMessage(error));
  }
  // The buffer is filled even after an error, with whatever names were gathered, possibly none.
  ListToBuffer(names, buffer, bufferSize);
}

void TMxBdeDriver::GetDatabaseNames(uint8_t* buffer, size_t bufferSize) {
  TStringList names;
  // Only alias names, in merged order, are listed; directory databases are not.
  for (const TBdeAlias& alias : LoadAliases()) names.Add(alias.Name);
  ListToBuffer(names, buffer, bufferSize);
}

void TMxBdeDriver::GetDriverNames(uint8_t* buffer, size_t bufferSize) {
  TStringList names;
  names.Add(kStandardDriverType);
  names.Add(kSqliteDriverType);
  ListToBuffer(names, buffer, bufferSize);
}

// An open session entry wins, then a directory-like name, then the alias file's Type. An unknown
// name gives an empty string.
std::string TMxBdeDriver::GetDatabaseDriver(const std::string& databaseName) {
  try {
    if (TBdeDatabase* database = session_->Find(databaseName)) return database->Type;
    if (IsDirectoryName(databaseName)) return kStandardDriverType;
    std::optional<TBdeAlias> alias = FindAlias(databaseName);
    return alias ? alias->Type : std::string();
  } catch (...) {
    return {};
  }
}

std::string TMxBdeDriver::GetPassword(const std::string& databaseName) {
  try {
    TBdeDatabase* database = session_->Find(databaseName);
    // A password given at connect time beats the alias's. When the name has no open database, the
    // alias files are read directly.
    if (database && !database->Password.empty()) return database->Password;
    if (database) return database->AliasPassword;
    std::optional<TBdeAlias> alias = FindAlias(databaseName);
    return alias ? alias->Password : std::string();
  } catch (...) {
    return {};
  }
}

std::string TMxBdeDriver::GetUserName(const std::string& databaseName) {
  try {
    TBdeDatabase* database = session_->Find(databaseName);
    // The same order as for the password: connect-time user name, then the alias's.
    if (database && !database->UserName.empty()) return database->UserName;
    if (database) return database->AliasUserName;
    std::optional<TBdeAlias> alias = FindAlias(databaseName);
    return alias ? alias->UserName : std::string();
  } catch (...) {
    return {};
  }
}

void RegisterBdeDriver() {
  // Checking which class answers "QD32BDE" keeps a repeated call from adding this driver twice.
  // Another class answering that name does not stop the registration.
  const TMxDriverClass* existing = GetClassByName("QD32BDE");
  if (existing && existing->ClassName == "TMxBdeDriver") return;
  Services().DriverClasses.push_back(TMxDriverClass{
      "TMxBdeDriver", &TMxBdeDriver::IsDriverFor,
      [] { return std::unique_ptr<TIMxDriver>(std::make_unique<TMxBdeDriver>()); },
      [] { return std::string("BDEDRIV.MXF"); }, [] { return std::string("BDEDST32.MXF"); }});
}

}  // namespace sorbelin
