// The results of the ODBC engine library: a streaming cursor over an ODBC statement, and
// the field type codes of ODBC's SQL types. Used by OdbcIntf.cpp.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "DataIntf.h"
#include "OdbcApi.h"

namespace sorbelin {

// The field type code and size of an ODBC column as the system's datasets describe it:
// character columns are ALPHA (long ones with the exchange format's 255), exact and
// approximate numbers NUMBER, dates, times and timestamps their own types, binary
// columns BLOB.
TDataCursor::FieldDef FieldDefOf(const TOdbcColumn& column);

// A statement's result, read from the driver as the caller moves. The statement is
// forward-only; rows come in blocks of bound column arrays when every column has a
// known small width, else one at a time with their full texts. Nothing is kept while
// the caller only goes forward; from the first move back on, the most recent rows (up to
// 1,024, fewer for wide rows) are kept as text, and an older row is reached by running
// the statement again and reading up to it. Memory stays bounded whatever the result's
// size (the PostgreSQL driver itself reads through a server cursor, see OdbcApi.cpp).
//
// Positions follow the dataset conventions of the system, as the embedded engine's
// cursor does: the current row never goes past the last one; Eof becomes true when a
// forward move finds no more rows (and after Last), Bof after First and when a backward
// move finds none.
class TOdbcCursor : public TDataCursor {
 public:
  // Runs the statement and reads its first row; raises EOdbcError with the driver's
  // message when it fails. A statement without result columns gives an empty result.
  TOdbcCursor(TOdbcHandlesPtr handles, std::string sql);
  ~TOdbcCursor() override;
  TOdbcCursor(const TOdbcCursor&) = delete;
  TOdbcCursor& operator=(const TOdbcCursor&) = delete;

  const std::vector<FieldDef>& FieldDefs() const override { return defs_; }
  std::string FieldText(int index) override;
  int FieldDisplayWidth(int index) override;
  int RecordCount() override;
  bool Active() const override { return statement_ != nullptr; }
  void First() override;
  void Last() override;
  void Next() override { MoveBy(1); }
  void Prior() override { MoveBy(-1); }
  bool Bof() override { return bof_; }
  bool Eof() override { return eof_; }
  void MoveBy(int distance) override;
  TBookmark GetBookmark() override;
  void GotoBookmark(const TBookmark& bookmark) override;
  void Close() override;

  // Rows read in one fetch of the driver (1 when the columns are read one by one).
  size_t BlockRows() const { return blockRows_; }

 private:
  enum class TDisplay { Text, Decimal, Real, DateTime, Blob };
  struct TColumn {
    TDisplay Display = TDisplay::Text;
    size_t Width = 0;  // bytes of a bound value, terminating zero included
    std::vector<char> Values;
    std::vector<SQLLEN> Lengths;
  };

  void CheckOpen() const;
  void Execute();
  void DescribeColumns();
  void BindColumns();
  // Reads the statement's next row into statementRow_; false at its end.
  bool ReadRow(bool keep);
  void DisplayText(size_t column, const char* text, size_t length, std::string& out) const;
  void Restart();
  bool Locate(long long row);
  void EnableWindow();
  bool InWindow(long long row) const;
  void KeepStatementRow();
  long long CountRows();

  TOdbcHandlesPtr handles_;
  std::string sql_;
  std::unique_ptr<TOdbcStatement> statement_;
  bool rerunnable_ = false;  // running it again has no side effect
  bool hasColumns_ = false;
  std::vector<FieldDef> defs_;
  std::vector<TColumn> columns_;

  // block reading
  bool bound_ = false;
  size_t blockRows_ = 1;
  SQLULEN blockCount_ = 0;  // rows of the current block
  size_t blockNext_ = 0;    // next row of the block to read
  std::vector<SQLUSMALLINT> rowStatus_;

  std::vector<std::string> statementValues_;  // texts of statementRow_
  long long statementRow_ = -1;
  bool statementHasRow_ = false;
  bool statementDone_ = false;

  long long pos_ = -1;
  long long count_ = -1;
  bool bof_ = true, eof_ = true;

  // rows kept for moves back: a ring of windowSize_ slots holding
  // [windowFirst_, windowFirst_ + windowCount_)
  bool windowOn_ = false;
  size_t windowSize_ = 0;
  std::vector<std::vector<std::string>> window_;
  size_t windowHead_ = 0;
  long long windowFirst_ = 0;
  size_t windowCount_ = 0;
};

}  // namespace sorbelin
