// What the destination libraries' tests share: datasets of typed columns over values made
// on demand, so that a large result needs no memory (a dump must walk them to their end:
// asking for the count is a failure), and the search for the programs that read the
// written files back.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "drivers/MxIntf.h"
#include "framework/MxExceptions.h"
#include "framework/MxPersistent.h"

namespace sorbelin::testing {

struct Column {
  std::string Name;
  std::string TypeName;  // "ALPHA", "NUMBER"...
  int Width = 10;
  int Decimals = 0;  // the values given are those the engine's dataset shows at them
};

// A dataset over values made on demand.
class GeneratedDataset : public TIMxDataset {
 public:
  using TValueOf = std::function<std::string(long long row, int column)>;
  GeneratedDataset(std::vector<Column> columns, long long rows, TValueOf valueOf)
      : columns_(std::move(columns)), rows_(rows), valueOf_(std::move(valueOf)) {}

  int FieldCount() const override { return static_cast<int>(columns_.size()); }
  std::string FieldValue(int index) override {
    if (row_ == FailAtRow) throw EMxException("The engine lost the connection");
    EXPECT_FALSE(Eof()) << "a value read past the last row";
    return valueOf_(row_, index);
  }
  std::string FieldValueByName(const std::string& name) override {
    for (size_t i = 0; i < columns_.size(); ++i)
      if (columns_[i].Name == name) return FieldValue(static_cast<int>(i));
    return {};
  }
  std::string FieldName(int index) const override { return columns_.at(index).Name; }
  int FieldDisplayWidth(int index) override { return columns_.at(index).Width; }
  int FieldSize(int index) const override { return columns_.at(index).Width; }
  int FieldDecimals(int index) const override { return columns_.at(index).Decimals; }
  int RecordCount() override {
    ADD_FAILURE() << "RecordCount was called";
    return static_cast<int>(rows_);
  }
  bool Active() override { return true; }
  std::string FieldTypeName(int index) const override { return columns_.at(index).TypeName; }
  void First() override {
    row_ = 0;
    ++FirstCalls;
  }
  void Last() override { row_ = rows_ > 0 ? rows_ - 1 : 0; }
  void Next() override {
    if (row_ < rows_) ++row_;
  }
  void Prior() override {
    if (row_ > 0) --row_;
  }
  bool Bof() override { return row_ == 0; }
  bool Eof() override { return row_ >= rows_; }
  void Close() override {}
  void MoveBy(int distance) override { row_ = std::max<long long>(0, row_ + distance); }
  TBookmark GetBookmark() override { return std::make_shared<long long>(row_); }
  void GotoBookmark(TBookmark mark) override { row_ = *static_cast<long long*>(mark.get()); }
  void DumpTable(const std::string&) override {}

  long long FailAtRow = -1;
  int FirstCalls = 0;

 private:
  std::vector<Column> columns_;
  long long rows_;
  TValueOf valueOf_;
  long long row_ = 5;  // somewhere: the dump must start from the first row itself
};

// A dataset over rows given in full.
inline std::unique_ptr<GeneratedDataset> Rows(std::vector<Column> columns,
                                              std::vector<std::vector<std::string>> rows) {
  long long count = static_cast<long long>(rows.size());
  return std::make_unique<GeneratedDataset>(
      std::move(columns), count,
      [rows = std::move(rows)](long long row, int column) { return rows.at(row).at(column); });
}

// The first executable of that name in PATH, or empty.
inline std::string FindInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream directories(path ? path : "");
  for (std::string directory; std::getline(directories, directory, ':');) {
    std::string candidate = (directory.empty() ? std::string(".") : directory) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// The published properties, as the property editors and the object stream reach them.
inline const TPropInfo& Prop(const TPersistent& object, const char* name) {
  const TPropInfo* prop = object.ClassType().FindProperty(name);
  if (!prop) throw std::runtime_error(std::string("no property ") + name);
  return *prop;
}
inline long long Get(const TPersistent& object, const char* name) {
  return Prop(object, name).GetOrdinal(object);
}
inline void Set(TPersistent& object, const char* name, long long value) {
  Prop(object, name).SetOrdinal(object, value);
}

}  // namespace sorbelin::testing
