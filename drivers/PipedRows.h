// A destination's rows read from the engine on one thread and formatted and written on
// another: the two cores of a machine share a dump instead of taking turns.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "drivers/MxIntf.h"
#include "framework/MxExceptions.h"
#include "framework/MxInterrupt.h"
#include "framework/MxPipeline.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"

// In a header: the destination libraries that call it compile it in, so that it does not
// depend on what a program loading them happens to link.
namespace sorbelin {

namespace piped_rows {

// Rows in one hand-over: enough that handing over costs nothing next to the rows, few
// enough that the writer starts at once. A block of long texts ends at its byte budget.
inline constexpr size_t kBlockRows = 256;
inline constexpr size_t kBlockBytes = 256 << 10;
// Blocks waiting for the writer, at most.
inline constexpr size_t kPipeDepth = 4;

// The values of some rows, row after row, as the engine gave them (their texts are made
// on the writing thread), or as texts when the dataset cannot give them so (kShown).
struct TRowBlock {
  std::vector<TEngineValue> Values;
  size_t Rows = 0;
};

using TRowPipe = TBlockPipe<TRowBlock>;

// What the writing thread reads: the rows of the blocks, forward only.
class TPipedDataset : public TIMxDataset {
 public:
  // What describes the fields is read through the source's interface (not only its
  // Fields, which a dataset may leave empty), before the rows.
  explicit TPipedDataset(TIMxDataset& source) : source_(source) {
    Fields = source.Fields;
    KeyFields.Assign(&source.KeyFields);
    for (int i = 0; i < source.FieldCount(); ++i)
      columns_.push_back({source.FieldName(i), source.FieldTypeName(i), source.FieldDisplayWidth(i),
                          source.FieldSize(i), source.FieldDecimals(i)});
    for (int i = 0; i < source.KeyFieldCount(); ++i) keys_.push_back(source.KeyFieldName(i));
  }
  const char* ClassName() const override { return "TPipedDataset"; }

  void Attach(TRowPipe& pipe) { pipe_ = &pipe; }

  int FieldCount() const override { return static_cast<int>(columns_.size()); }
  std::string FieldValue(int index) override {
    Start();
    if (eof_ || !InRange(index)) return {};
    const TEngineValue& value = block_.Values[row_ * columns_.size() + static_cast<size_t>(index)];
    return value.Kind == TEngineValue::kShown ? value.Text : source_.RawValueText(index, value);
  }
  std::string FieldValueByName(const std::string& name) override {
    for (size_t i = 0; i < columns_.size(); ++i)
      if (SameText(columns_[i].Name, name)) return FieldValue(static_cast<int>(i));
    return {};
  }
  std::string FieldName(int index) const override {
    return InRange(index) ? Column(index).Name : std::string();
  }
  int FieldDisplayWidth(int index) override { return InRange(index) ? Column(index).Width : 0; }
  int FieldSize(int index) const override { return InRange(index) ? Column(index).Size : 0; }
  int FieldDecimals(int index) const override {
    return InRange(index) ? Column(index).Decimals : 0;
  }
  std::string FieldTypeName(int index) const override {
    return InRange(index) ? Column(index).TypeName : FieldTypeNameOf(ftUnknown);
  }
  int KeyFieldCount() const override { return static_cast<int>(keys_.size()); }
  std::string KeyFieldName(int index) const override {
    return index >= 0 && index < KeyFieldCount() ? keys_[static_cast<size_t>(index)]
                                                 : std::string();
  }
  bool Active() override { return true; }
  void First() override {
    if (started_ && (moved_ || eof_))
      Unsupported("First");  // the rows went by: they are not read again
    Start();
  }
  void Next() override {
    Start();
    if (eof_) return;
    moved_ = true;
    if (++row_ >= block_.Rows) NextBlock();
  }
  bool Eof() override {
    Start();
    return eof_;
  }
  bool Bof() override { Unsupported("Bof"); }
  int RecordCount() override { Unsupported("RecordCount"); }
  void Last() override { Unsupported("Last"); }
  void Prior() override { Unsupported("Prior"); }
  void MoveBy(int) override { Unsupported("MoveBy"); }
  TBookmark GetBookmark() override { Unsupported("GetBookmark"); }
  void GotoBookmark(TBookmark) override { Unsupported("GotoBookmark"); }
  void DumpTable(const std::string&) override { Unsupported("DumpTable"); }
  void Close() override {}

 private:
  bool InRange(int index) const { return index >= 0 && index < FieldCount(); }

  // On the first row: the source was put there before the rows were handed over.
  void Start() {
    if (started_) return;
    started_ = true;
    NextBlock();
  }
  void NextBlock() {
    row_ = 0;
    block_.Rows = 0;
    while (block_.Rows == 0)
      if (!pipe_->Take(block_)) {
        eof_ = true;
        return;
      }
  }
  [[noreturn]] static void Unsupported(const char* operation) {
    throw EMxInternal(TranslateFormat(
        "Les lignes données à une destination se lisent une fois, dans l'ordre (%s)", operation));
  }

  struct TColumn {
    std::string Name, TypeName;
    int Width = 0, Size = 0, Decimals = 0;
  };
  const TColumn& Column(int index) const { return columns_[static_cast<size_t>(index)]; }

  const TIMxDataset& source_;  // makes the texts; read on the other thread, never moved
  TRowPipe* pipe_ = nullptr;
  std::vector<TColumn> columns_;
  std::vector<std::string> keys_;
  TRowBlock block_;
  size_t row_ = 0;
  bool started_ = false, moved_ = false, eof_ = false;
};

}  // namespace piped_rows

// Runs `write` on a thread of its own with a dataset that gives the rows of `source`
// from its first, while the calling thread reads them from `source` and hands them over
// in blocks (framework/MxPipeline.h: bounded memory, the messages `write` shows shown on
// the calling thread, its error raised again there, an error of the engine met by
// `write` at the row where it happened). `write` may read what describes the fields
// (names, types, sizes, decimals, display widths and key fields, read from `source`
// before the rows) and go through the rows once: First before the first row, then Eof,
// FieldValue, FieldValueByName and Next. Moving back, bookmarks, counting and dumping
// raise EMxInternal. The calling thread stops reading when the work is interrupted or
// `write` ends.
inline void PipeRows(TIMxDataset& source, const std::function<void(TIMxDataset& rows)>& write) {
  using namespace piped_rows;
  TPipedDataset rows(source);
  TRowPipe pipe(kPipeDepth, [&rows, &write](TRowPipe& self) {
    rows.Attach(self);
    write(rows);
  });
  const auto columns = static_cast<size_t>(rows.FieldCount());
  try {
    source.First();
    TRowBlock block = pipe.Empty();
    size_t bytes = 0;
    block.Rows = 0;
    bool wanted = true;
    while (wanted && !source.Eof()) {
      // the rows stop where the writer's count would have stopped them
      CheckInterrupt();
      size_t first = block.Rows * columns;
      if (block.Values.size() < first + columns) block.Values.resize(first + columns);
      for (size_t i = 0; i < columns; ++i) {
        TEngineValue& value = block.Values[first + i];
        auto column = static_cast<int>(i);
        if (!source.FieldRawValue(column, value)) {
          value.Kind = TEngineValue::kShown;
          value.Text = source.FieldValue(column);
        }
        if (value.Kind == TEngineValue::kText || value.Kind == TEngineValue::kShown)
          bytes += value.Text.size();
      }
      if (++block.Rows == kBlockRows || bytes >= kBlockBytes) {
        wanted = pipe.Put(std::move(block));
        block = pipe.Empty();
        block.Rows = 0;
        bytes = 0;
      }
      source.Next();
    }
    if (wanted && block.Rows > 0) pipe.Put(std::move(block));
    pipe.Close();
  } catch (...) {
    pipe.Close(std::current_exception());
  }
  pipe.Finish();
}

}  // namespace sorbelin
