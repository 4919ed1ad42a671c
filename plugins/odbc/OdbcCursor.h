// The results of the ODBC engine library: a streaming cursor over an ODBC statement, and
// the field type codes of ODBC's SQL types. Used by OdbcIntf.cpp.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "OdbcApi.h"
#include "drivers/DataCursors.h"

namespace sorbelin {

// The field type code, size and decimals of an ODBC column of the connection as the
// system's datasets describe it: character columns are ALPHA (long ones with the
// exchange format's 255), exact and approximate numbers NUMBER (with the decimals exact
// ones declare, DeclaredDecimals), dates, times and timestamps their own types, binary
// columns BLOB.
TDataCursor::FieldDef FieldDefOf(const TOdbcHandles& handles, const TOdbcColumn& column);

// A statement's result, read from the driver as the caller moves (see
// TStreamingCursor). The statement is forward-only; rows come in blocks of bound column
// arrays when every column has a known small width, else one at a time with their full
// texts. The PostgreSQL driver itself reads through a server cursor (see OdbcApi.cpp),
// so memory stays bounded whatever the result's size.
class TOdbcCursor : public TStreamingCursor {
 public:
  // Runs the statement and reads its first row; raises EOdbcError with the driver's
  // message when it fails. A statement without result columns gives an empty result.
  TOdbcCursor(TOdbcHandlesPtr handles, std::string sql);
  ~TOdbcCursor() override;
  TOdbcCursor(const TOdbcCursor&) = delete;
  TOdbcCursor& operator=(const TOdbcCursor&) = delete;

  bool Active() const override { return statement_ != nullptr; }
  void Close() override;

  // Rows read in one fetch of the driver (1 when the columns are read one by one).
  size_t BlockRows() const { return blockRows_; }

 protected:
  bool FetchRow() override;
  std::string RowText(int index) const override { return statementValues_[index]; }
  void RunAgain() override { Execute(); }
  long long CountAllRows() override;

 private:
  enum class TDisplay { Text, Decimal, Real, DateTime, Blob };
  struct TColumn {
    TDisplay Display = TDisplay::Text;
    size_t Width = 0;  // bytes of a bound value, terminating zero included
    std::vector<char> Values;
    std::vector<SQLLEN> Lengths;
  };

  void Execute();
  void DescribeColumns();
  void BindColumns();
  void DisplayText(size_t column, const char* text, size_t length, std::string& out) const;

  TOdbcHandlesPtr handles_;
  std::string sql_;
  std::unique_ptr<TOdbcStatement> statement_;
  bool hasColumns_ = false;
  std::vector<TColumn> columns_;

  // block reading
  bool bound_ = false;
  size_t blockRows_ = 1;
  SQLULEN blockCount_ = 0;  // rows of the current block
  size_t blockNext_ = 0;    // next row of the block to read
  std::vector<SQLUSMALLINT> rowStatus_;

  std::vector<std::string> statementValues_;  // texts of the row read last
};

}  // namespace sorbelin
