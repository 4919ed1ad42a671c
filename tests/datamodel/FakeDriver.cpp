/*
 * An in-memory driver for tests. Databases maps a database name to its tables, each with columns,
 * key fields and rows, and Aliases maps an alias to a driver, user and password. OpenDatabase,
 * GetTable and GetQueryField each append a line to Log. Each dataset handed out raises
 * OpenDatasets and FreeDataset lowers it again, so a test can check that every dataset was freed.
 * FakeDriverScope builds one driver, keeps a raw pointer for the test and passes ownership through
 * a factory, while DriverFactoryScope installs a factory and drops the engine's driver on entry
 * and on exit.
 */
#include "tests/datamodel/FakeDriver.h"

#include <set>

namespace sorbelin::testing {

// An out-of-range current row or column gives an empty string instead of failing.
std::string FakeDataset::FieldValue(int index) {
  if (row_ < 0 || row_ >= static_cast<int>(rows_.size())) return {};
  const auto& row = rows_[row_];
  return index >= 0 && index < static_cast<int>(row.size()) ? row[index] : std::string();
}

// Names compare exactly and the first match wins; an unknown name gives an empty string.
std::string FakeDataset::FieldValueByName(const std::string& name) {
  for (int i = 0; i < FieldCount(); ++i)
    if (Fields[i].Name == name) return FieldValue(i);
  return {};
}

std::string FakeDataset::FieldName(int index) const {
  return index >= 0 && index < FieldCount() ? Fields[index].Name : std::string();
}

int FakeDataset::FieldSize(int index) const {
  return index >= 0 && index < FieldCount() ? Fields[index].Size : 0;
}

std::string FakeDataset::FieldTypeName(int index) const {
  // An index out of range gives "UNKNOWN".
  return index >= 0 && index < FieldCount() ? FieldTypeNameOf(Fields[index].DataType) : "UNKNOWN";
}

// Gives nullptr when either the database or the table is unknown, otherwise a pointer into the
// map.
FakeTable* FakeDriver::Find(const std::string& database, const std::string& table) {
  auto db = Databases.find(database);
  if (db == Databases.end()) return nullptr;
  auto t = db->second.find(table);
  return t == db->second.end() ? nullptr : &t->second;
}

bool FakeDriver::OpenDatabase(const std::string& database, const std::string& user,
                              const std::string&) {
  Log.push_back("OpenDatabase " + database + " " + user);
  // The result is true only for a database listed in Databases, and the password is ignored.
  return Databases.count(database) > 0;
}

TIMxDataset* FakeDriver::GetTable(const std::string& database, const std::string& tableName) {
  Log.push_back("GetTable " + database + " " + tableName);
  FakeTable* table = Find(database, tableName);
  if (!table) return nullptr;
  // The dataset carries the table's columns and key fields but no rows.
  auto* dataset = new FakeDataset({});
  for (const FakeColumn& column : table->Columns)
    dataset->Fields.push_back({column.Name, column.DataType, column.Size, column.Decimals});
  for (const std::string& key : table->KeyFields) dataset->KeyFields.Add(key);
  ++OpenDatasets;
  return dataset;
}

TIMxDataset* FakeDriver::GetQueryField(const std::string& database, const std::string& tableName,
                                       const std::string& field, const std::string& user,
                                       const std::string&, TSQLSyntaxProperties) {
  Log.push_back("GetQueryField " + database + " " + tableName + " " + field + " " + user);
  FakeTable* table = Find(database, tableName);
  if (!table) return nullptr;
  int column = -1;
  // The loop does not break, so if two columns share the name, the last one is used.
  for (size_t i = 0; i < table->Columns.size(); ++i)
    if (table->Columns[i].Name == field) column = static_cast<int>(i);
  if (column < 0) return nullptr;
  // distinct values, in first-seen order
  std::vector<std::vector<std::string>> rows;
  std::set<std::string> seen;
  for (const auto& row : table->Rows)
    if (seen.insert(row[column]).second) rows.push_back({row[column]});
  auto* dataset = new FakeDataset(std::move(rows));
  dataset->Fields.push_back({field, table->Columns[column].DataType, table->Columns[column].Size});
  ++OpenDatasets;
  return dataset;
}

TIMxDataset* FakeDriver::GetFieldVar(const std::string& database, const std::string& table,
                                     const std::string& field, const std::string& user,
                                     const std::string& password, TSQLSyntaxProperties syntax) {
  TIMxDataset* dataset = GetQueryField(database, table, field, user, password, syntax);
  // The result is the same as GetQueryField's, but positioned on its first row.
  if (dataset) dataset->First();
  return dataset;
}

void FakeDriver::FreeDataset(TIMxDataset* dataset) {
  // A null dataset is ignored and leaves OpenDatasets unchanged.
  if (!dataset) return;
  dataset->Close();
  delete dataset;
  --OpenDatasets;
}

std::string FakeDriver::GetDatabaseDriver(const std::string& database) {
  auto it = Aliases.find(database);
  return it == Aliases.end() ? std::string() : it->second.Driver;
}

std::string FakeDriver::GetPassword(const std::string& database) {
  auto it = Aliases.find(database);
  return it == Aliases.end() ? std::string() : it->second.Password;
}

std::string FakeDriver::GetUserName(const std::string& database) {
  auto it = Aliases.find(database);
  return it == Aliases.end() ? std::string() : it->second.User;
}

FakeDriverScope::FakeDriverScope() {
  auto driver = std::make_unique<FakeDriver>();
  driver_ = driver.get();
  auto shared = std::make_shared<std::unique_ptr<FakeDriver>>(std::move(driver));
  // The factory moves the driver out of the shared holder, so only its first call yields the
  // driver and later calls give an empty pointer.
  factory_.emplace([shared]() -> std::unique_ptr<TIMxDriver> { return std::move(*shared); });
  EnsureDriver();
}

DriverFactoryScope::DriverFactoryScope(std::function<std::unique_ptr<TIMxDriver>()> factory) {
  services_->DriverFactory = std::move(factory);
  DropEngineDriver();
}

DriverFactoryScope::~DriverFactoryScope() { DropEngineDriver(); }

}  // namespace sorbelin::testing
