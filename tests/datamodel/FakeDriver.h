// An engine driver over tables held in memory, for tests of everything that reads
// databases through the driver interface.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drivers/MxIntf.h"
#include "framework/MxServices.h"

namespace sorbelin::testing {

struct FakeColumn {
  std::string Name;
  int DataType = ftString;
  int Size = 0;
  int Decimals = 0;
};

struct FakeTable {
  std::vector<FakeColumn> Columns;
  std::vector<std::string> KeyFields;  // names in key order
  std::vector<std::vector<std::string>> Rows;
};

class FakeDataset : public TIMxDataset {
 public:
  explicit FakeDataset(std::vector<std::vector<std::string>> rows) : rows_(std::move(rows)) {}
  int FieldCount() const override { return static_cast<int>(Fields.size()); }
  std::string FieldValue(int index) override;
  std::string FieldValueByName(const std::string& name) override;
  std::string FieldName(int index) const override;
  int FieldDisplayWidth(int index) override { return FieldSize(index); }
  int FieldSize(int index) const override;
  int RecordCount() override { return static_cast<int>(rows_.size()); }
  bool Active() override { return open_; }
  std::string FieldTypeName(int index) const override;
  void First() override { row_ = 0; }
  void Last() override { row_ = rows_.empty() ? 0 : static_cast<int>(rows_.size()) - 1; }
  void Next() override {
    if (row_ < static_cast<int>(rows_.size())) ++row_;
  }
  void Prior() override {
    if (row_ > 0) --row_;
  }
  bool Bof() override { return row_ == 0; }
  bool Eof() override { return row_ >= static_cast<int>(rows_.size()); }
  void Close() override { open_ = false; }
  void MoveBy(int distance) override { row_ = std::max(0, row_ + distance); }
  TBookmark GetBookmark() override { return std::make_shared<int>(row_); }
  void GotoBookmark(TBookmark mark) override { row_ = *static_cast<int*>(mark.get()); }
  void DumpTable(const std::string&) override {}

 private:
  std::vector<std::vector<std::string>> rows_;
  int row_ = 0;
  bool open_ = true;
};

class FakeDriver : public TIMxDriver {
 public:
  // database name -> table name -> table
  std::map<std::string, std::map<std::string, FakeTable>> Databases;
  // alias -> driver name, user, password
  struct Alias {
    std::string Driver, User, Password;
  };
  std::map<std::string, Alias> Aliases;
  std::vector<std::string> Log;  // calls of interest: "OpenDatabase DB user", "GetQueryField ..."
  int OpenDatasets = 0;          // datasets handed out and not yet freed

  std::string GetDriverName() override { return "Fake"; }
  std::string GetDriverVersion() override { return "1"; }
  bool OpenDatabase(const std::string& database, const std::string& user,
                    const std::string&) override;
  TIMxDataset* OpenQuery(const uint8_t*, size_t, const std::string&, const std::string&,
                         const std::string&, const std::string&) override {
    return nullptr;
  }
  TIMxDataset* GetFieldVar(const std::string& database, const std::string& table,
                           const std::string& field, const std::string& user,
                           const std::string& password, TSQLSyntaxProperties syntax) override;
  TIMxDataset* GetQueryField(const std::string& database, const std::string& table,
                             const std::string& field, const std::string& user,
                             const std::string& password, TSQLSyntaxProperties syntax) override;
  void FreeDataset(TIMxDataset* dataset) override;
  TIMxDataset* GetTable(const std::string& database, const std::string& table) override;
  void DropView(const std::string&, const std::string&, const std::string&,
                const std::string&) override {}
  void GetTableNames(const std::string&, uint8_t*, size_t) override {}
  void GetDatabaseNames(uint8_t*, size_t) override {}
  void GetDriverNames(uint8_t*, size_t) override {}
  std::string GetDatabaseDriver(const std::string& database) override;
  std::string GetPassword(const std::string& database) override;
  std::string GetUserName(const std::string& database) override;
  void Cancel() override {}

 private:
  FakeTable* Find(const std::string& database, const std::string& table);
};

// The engine driver comes from `factory` for the life of the object: the driver of before
// is dropped when it starts, the factory's when it ends.
class DriverFactoryScope {
 public:
  explicit DriverFactoryScope(std::function<std::unique_ptr<TIMxDriver>()> factory);
  ~DriverFactoryScope();
  DriverFactoryScope(const DriverFactoryScope&) = delete;
  DriverFactoryScope& operator=(const DriverFactoryScope&) = delete;

 private:
  TServicesScope services_;
};

// Installs a fresh FakeDriver as the engine driver for the life of the object.
class FakeDriverScope {
 public:
  FakeDriverScope();
  FakeDriver& Driver() { return *driver_; }

 private:
  FakeDriver* driver_ = nullptr;
  std::optional<DriverFactoryScope> factory_;
};

}  // namespace sorbelin::testing
