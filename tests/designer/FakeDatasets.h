// Datasets for the grid tests: one of N made-up rows that counts every move and can fail
// at a chosen row, and a wrapper that counts what a grid asks of a real engine dataset.
// Both move as the engine's datasets do: the current row never goes past the last one,
// Eof becomes true when a move forward finds no row.
#pragma once

#include <algorithm>
#include <string>

#include "drivers/MxIntf.h"
#include "framework/MxExceptions.h"

namespace sorbelin::testing {

// One counter per counted call. Both datasets raise a counter before they act, so a call that
// throws is still counted.
struct TMoveCounts {
  int First = 0, Next = 0, Prior = 0, MoveBy = 0, Last = 0, RecordCount = 0, Values = 0;
};

// Rows and columns are fixed at construction. A test reads Row() and Counts to see where a grid
// left the dataset and how many moves it took to get there.
class TFakeDataset : public TIMxDataset {
 public:
  // The fields are named F0, F1, and so on, each ftString of size 20. With zero rows there is no
  // current row and both Bof and Eof are true. Otherwise the dataset starts on row 0 with Bof
  // true.
  TFakeDataset(int rows, int columns) : rows_(rows), columns_(columns) {
    for (int c = 0; c < columns; ++c) Fields.push_back({"F" + std::to_string(c), ftString, 20});
    pos_ = rows > 0 ? 0 : -1;
    eof_ = rows == 0;
  }
  // The text of a cell: "r<row>c<column>".
  static std::string Text(int row, int column) {
    // For example, Text(3, 1) is "r3c1", so a test can compute the expected cell without moving
    // the dataset.
    return "r" + std::to_string(row) + "c" + std::to_string(column);
  }

  TMoveCounts Counts;
  // The default of -1 never fires, because MoveTo only compares rows that are at least 0.
  int FailOnRow = -1;  // a move onto this row raises

  int Row() const { return pos_; }
  int FieldCount() const override { return columns_; }
  std::string FieldValue(int index) override {
    ++Counts.Values;
    // Each read is counted, including reads out of range or with no current row, which return an
    // empty string.
    return pos_ >= 0 && index >= 0 && index < columns_ ? Text(pos_, index) : std::string();
  }
  std::string FieldValueByName(const std::string& name) override {
    // A name that is found goes through FieldValue and is counted. An unknown name returns empty
    // without being counted.
    for (int c = 0; c < columns_; ++c)
      if (Fields[static_cast<size_t>(c)].Name == name) return FieldValue(c);
    return {};
  }
  std::string FieldName(int index) const override {
    return index >= 0 && index < columns_ ? Fields[static_cast<size_t>(index)].Name : "";
  }
  int FieldDisplayWidth(int) override { return 8; }
  int FieldSize(int) const override { return 20; }
  int RecordCount() override {
    ++Counts.RecordCount;
    return rows_;
  }
  bool Active() override { return true; }
  std::string FieldTypeName(int) const override { return "ALPHA"; }
  // If FailOnRow is 0, this counts the call and then throws before the flags are set.
  void First() override {
    ++Counts.First;
    MoveTo(rows_ > 0 ? 0 : -1);
    bof_ = true;
    eof_ = rows_ == 0;
  }
  // Eof is set to true even though the dataset stands on the last row, and Bof keeps its value.
  // With zero rows, the row becomes -1.
  void Last() override {
    ++Counts.Last;
    MoveTo(rows_ - 1);
    eof_ = true;
  }
  void Next() override {
    ++Counts.Next;
    Step(1);
  }
  void Prior() override {
    ++Counts.Prior;
    Step(-1);
  }
  bool Bof() override { return bof_; }
  bool Eof() override { return eof_; }
  void Close() override {}
  void MoveBy(int distance) override {
    ++Counts.MoveBy;
    Step(distance);
  }
  // The bookmark holds only the row index. GotoBookmark goes through MoveTo, so it can throw on
  // FailOnRow, and it leaves Bof and Eof untouched.
  TBookmark GetBookmark() override { return std::make_shared<int>(pos_); }
  void GotoBookmark(TBookmark bookmark) override { MoveTo(*static_cast<int*>(bookmark.get())); }
  void DumpTable(const std::string&) override {}

 private:
  // The check comes before the assignment, so a failed move leaves the current row where it was.
  void MoveTo(int row) {
    if (row >= 0 && row == FailOnRow) throw EMxException("row " + std::to_string(row) + " lost");
    pos_ = row;
  }
  // With zero rows, nothing changes. Otherwise both flags are cleared and then the target is
  // clamped. With 5 rows at row 3, a step of 4 gives target 7, which sets Eof and lands on row 4.
  // At row 0, a step of -1 sets Bof and stays on row 0. The flags are set before MoveTo, so they
  // change even when the move throws.
  void Step(int distance) {
    if (rows_ == 0) return;
    bof_ = eof_ = false;
    int target = pos_ + distance;
    if (target >= rows_) {
      eof_ = true;
      target = rows_ - 1;
    } else if (target < 0) {
      bof_ = true;
      target = 0;
    }
    MoveTo(target);
  }

  int rows_, columns_;
  int pos_ = -1;
  bool bof_ = true, eof_ = true;
};

// Forwards every operation to an engine dataset and counts the moves and the counting.
class TCountingDataset : public TIMxDataset {
 public:
  // This keeps a reference, so the wrapped dataset must outlive the wrapper.
  explicit TCountingDataset(TIMxDataset& inner) : inner_(inner) { Fields = inner.Fields; }
  TMoveCounts Counts;

  int FieldCount() const override { return inner_.FieldCount(); }
  // Only values, record counts and moves are counted. Names, widths, sizes and bookmarks pass
  // straight through.
  std::string FieldValue(int index) override {
    ++Counts.Values;
    return inner_.FieldValue(index);
  }
  // This calls the wrapped dataset directly, so a read by name is never added to Counts.Values.
  std::string FieldValueByName(const std::string& name) override {
    return inner_.FieldValueByName(name);
  }
  std::string FieldName(int index) const override { return inner_.FieldName(index); }
  int FieldDisplayWidth(int index) override { return inner_.FieldDisplayWidth(index); }
  int FieldSize(int index) const override { return inner_.FieldSize(index); }
  int RecordCount() override {
    ++Counts.RecordCount;
    return inner_.RecordCount();
  }
  bool Active() override { return inner_.Active(); }
  std::string FieldTypeName(int index) const override { return inner_.FieldTypeName(index); }
  void First() override {
    ++Counts.First;
    inner_.First();
  }
  void Last() override {
    ++Counts.Last;
    inner_.Last();
  }
  void Next() override {
    ++Counts.Next;
    inner_.Next();
  }
  void Prior() override {
    ++Counts.Prior;
    inner_.Prior();
  }
  bool Bof() override { return inner_.Bof(); }
  bool Eof() override { return inner_.Eof(); }
  void Close() override { inner_.Close(); }
  void MoveBy(int distance) override {
    ++Counts.MoveBy;
    inner_.MoveBy(distance);
  }
  TBookmark GetBookmark() override { return inner_.GetBookmark(); }
  void GotoBookmark(TBookmark bookmark) override { inner_.GotoBookmark(std::move(bookmark)); }
  void DumpTable(const std::string& fileName) override { inner_.DumpTable(fileName); }

 private:
  TIMxDataset& inner_;
};

}  // namespace sorbelin::testing
