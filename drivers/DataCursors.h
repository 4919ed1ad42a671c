// The cursors the engines' datasets are made of: a statement's result streamed as the
// caller moves, whatever engine reads the rows, and the description of a table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "drivers/DataIntf.h"
#include "drivers/FieldDisplay.h"

namespace sorbelin {

// A statement's result, read from its engine as the caller moves. Forward moves read the
// statement on; nothing is kept while the caller only goes forward. From the first move
// back on, the most recent rows (up to 1,024, fewer for wide rows) are kept as text, so
// that a grid scrolling back reads them again at once; a row older than that is reached
// by running the statement again and reading up to it. Memory therefore stays bounded
// whatever the size of the result.
//
// Positions follow the dataset conventions of the system: the current row never goes
// past the last one; Eof becomes true when a forward move finds no more rows (and after
// Last), Bof after First and when a backward move finds none.
//
// An engine gives the statement: it reads the next row, shows a value of that row, runs
// the statement again and counts its rows.
class TStreamingCursor : public TDataCursor {
 public:
  const std::vector<FieldDef>& FieldDefs() const override { return defs_; }
  std::string FieldText(int index) override;
  bool RawValue(int index, TEngineValue& value) override;
  std::string RawText(int index, const TEngineValue& value) const override;
  int FieldDisplayWidth(int index) override;
  int RecordCount() override;
  void First() override;
  void Last() override;
  void Next() override { MoveBy(1); }
  void Prior() override { MoveBy(-1); }
  bool Bof() override { return bof_; }
  bool Eof() override { return eof_; }
  void MoveBy(int distance) override;
  TBookmark GetBookmark() override;
  void GotoBookmark(const TBookmark& bookmark) override;

 protected:
  // Reads the statement's next row; false at its end. Raises the engine's error when the
  // read fails; the statement is not read further then.
  virtual bool FetchRow() = 0;
  // Display text of a column of the row read last.
  virtual std::string RowText(int index) const = 0;
  // The same value as the engine gave it (RawDisplayText makes RowText's text of it);
  // false when the engine cannot say.
  virtual bool RowRaw(int /*index*/, TEngineValue& /*value*/) const { return false; }
  // Runs the statement again from its start (only when it is rerunnable).
  virtual void RunAgain() = 0;
  // The number of rows of the result, without moving this cursor.
  virtual long long CountAllRows() = 0;

  // Reads the first row, once the statement runs and its columns are described.
  void ReadFirstRow();
  // The statement has no result columns: it was run to its end.
  void HasNoResult();
  // Forgets the rows; every Close calls it (a closed cursor then has no current row).
  void ForgetRows();
  bool StatementHasRow() const { return statementHasRow_; }
  void CheckOpen() const;

  std::vector<FieldDef> defs_;
  bool rerunnable_ = false;  // running the statement again has no side effect

 private:
  // One row of the statement, kept for moves back when `keep`; false at its end.
  bool Step(bool keep);
  void Restart();
  // Makes row `row` readable (from the statement or the kept rows); false when the
  // result has no such row.
  bool Locate(long long row);
  void EnableWindow();
  bool InWindow(long long row) const;
  void KeepStatementRow();

  long long pos_ = -1;            // current row, -1 for an empty result
  long long statementRow_ = -1;   // the last row the statement read
  bool statementHasRow_ = false;  // the statement still holds the values of statementRow_
  bool statementDone_ = false;    // the statement has read past its last row
  long long count_ = -1;          // number of rows, once known
  bool bof_ = true, eof_ = true;

  // Rows kept for moves back: a ring of `windowSize_` slots holding rows
  // [windowFirst_, windowFirst_ + windowCount_).
  bool windowOn_ = false;
  size_t windowSize_ = 0;
  std::vector<std::vector<std::string>> window_;
  size_t windowHead_ = 0;
  long long windowFirst_ = 0;
  size_t windowCount_ = 0;
};

// Whether running the statement again from its start changes nothing: only queries
// (SELECT, WITH, VALUES) are run again; leading comments and parentheses are skipped.
bool IsQueryText(const std::string& sql);

// The statement to run for a step's SQL text: a "CREATE VIEW name [(columns)] AS" header
// is taken away, for the engines that make no views on their server.
std::string PlainQueryText(const std::string& sql);

// The statement of a step's SQL lines buffer (a string-list buffer): its lines joined
// with line breaks.
std::string StatementLines(const uint8_t* sql, size_t sqlSize);
// The same without a view header (PlainQueryText).
std::string StatementText(const uint8_t* sql, size_t sqlSize);

// A statement's text without the blanks and semicolons that end it, to be wrapped in a
// counting query.
std::string WithoutStatementEnd(std::string sql);

// The description of one table: its columns and indexes; the rows are not opened.
class TTableCursor : public TDataCursor {
 public:
  TTableCursor(std::vector<FieldDef> fields, std::vector<IndexDef> indexes)
      : defs_(std::move(fields)), indexes_(std::move(indexes)) {}
  const std::vector<FieldDef>& FieldDefs() const override { return defs_; }
  std::string FieldText(int) override { return {}; }
  int FieldDisplayWidth(int index) override;
  int RecordCount() override { return 0; }
  bool Active() const override { return false; }
  void First() override { Closed(); }
  void Last() override { Closed(); }
  void Next() override { Closed(); }
  void Prior() override { Closed(); }
  bool Bof() override { return true; }
  bool Eof() override { return true; }
  void MoveBy(int) override { Closed(); }
  TBookmark GetBookmark() override {
    Closed();
    return {};
  }
  void GotoBookmark(const TBookmark&) override { Closed(); }
  void Close() override {}
  bool IsTable() const override { return true; }
  std::vector<IndexDef> IndexDefs() const override { return indexes_; }

 private:
  [[noreturn]] static void Closed();
  std::vector<FieldDef> defs_;
  std::vector<IndexDef> indexes_;
};

}  // namespace sorbelin
