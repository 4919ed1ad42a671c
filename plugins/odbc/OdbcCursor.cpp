/*
 * Runs one SQL text on shared connection handles and turns each result row into display texts in
 * statementValues_, with field definitions derived from the driver's column descriptions. The
 * constructor's order matters: Execute opens the result, DescribeColumns builds the definitions
 * and decides whether binding is possible, BindColumns sets up block buffers, and ReadFirstRow
 * starts reading. When every column is short, rows come in bound blocks of up to 512 per
 * SQLFetchScroll; otherwise each row is fetched alone and read column by column with SQLGetData.
 * CountAllRows uses separate statements, so the open result keeps its position.
 */
#include "OdbcCursor.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstring>

#include "framework/MxText.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

namespace {

// Bound blocks: about this many bytes of column arrays, at most this many rows.
constexpr size_t kBlockBytes = 256 << 10;
// Example: three columns of width 161 cost 3 × (161 + 8) = 507 bytes a row with an 8-byte SQLLEN;
// 262144 / 507 gives 517, clamped to 512 rows.
constexpr size_t kMaxBlockRows = 512;
// A character column wider than this is read with its full text, one row at a time:
// drivers report a maximum for texts of no declared length that values may exceed.
constexpr SQLULEN kMaxBoundChars = 254;
// Long character columns, as the embedded engine shows texts of no declared length.
constexpr int kLongTextSize = 255;

// Long and binary columns are never bound; FetchRow reads them with SQLGetData.
bool IsLongType(SQLSMALLINT type) {
  return type == SQL_LONGVARCHAR || type == SQL_WLONGVARCHAR || type == SQL_LONGVARBINARY;
}

bool IsBinaryType(SQLSMALLINT type) {
  return type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY;
}

}  // namespace

// Column sizes above 65535 are clipped to it; a character column of size 0 takes kLongTextSize.
TDataCursor::FieldDef FieldDefOf(const TOdbcHandles& handles, const TOdbcColumn& column) {
  TDataCursor::FieldDef def;
  def.Name = column.Name;
  def.Decimals = DeclaredDecimals(handles, column);
  int size = static_cast<int>(std::min<SQLULEN>(column.Size, 65535));
  switch (column.SqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_GUID:
      def.DataType = ftString;
      def.Size = size > 0 ? size : kLongTextSize;
      break;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
      def.DataType = ftString;
      def.Size = kLongTextSize;
      break;
    case SQL_SMALLINT:
    case SQL_TINYINT:
      def.DataType = ftSmallint;
      break;
    case SQL_INTEGER:
      def.DataType = ftInteger;
      break;
    case SQL_BIT:
      def.DataType = ftBoolean;
      break;
    case SQL_BIGINT:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
      def.DataType = ftFloat;
      break;
    case SQL_TYPE_DATE:
    case SQL_DATE:
      def.DataType = ftDate;
      break;
    case SQL_TYPE_TIME:
    case SQL_TIME:
      def.DataType = ftTime;
      break;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
      def.DataType = ftDateTime;
      break;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      def.DataType = ftBlob;
      def.Size = size;
      break;
    default:
      def.DataType = ftString;
      def.Size = kLongTextSize;
      break;
  }
  return def;
}

// --- TOdbcCursor ---

TOdbcCursor::TOdbcCursor(TOdbcHandlesPtr handles, std::string sql)
    : handles_(std::move(handles)), sql_(std::move(sql)) {
  // Only a query text may be run a second time when CountAllRows falls back to counting rows
  // itself.
  rerunnable_ = IsQueryText(sql_);
  Execute();
  DescribeColumns();
  // A statement without a result set, such as an UPDATE, skips binding and reading.
  if (!hasColumns_) {
    HasNoResult();
    return;
  }
  BindColumns();
  ReadFirstRow();
}

TOdbcCursor::~TOdbcCursor() = default;

void TOdbcCursor::Execute() {
  // The statement handle is made once; later runs close the open result with SQL_CLOSE and reuse
  // the handle with its attributes and bindings.
  if (!statement_) {
    statement_ = std::make_unique<TOdbcStatement>(handles_);
    // forward only: drivers then read rows as they come, without a copy of the result
    SQLSetStmtAttr(statement_->Handle(), SQL_ATTR_CURSOR_TYPE,
                   reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0);
  } else {
    SQLFreeStmt(statement_->Handle(), SQL_CLOSE);
  }
  SQLRETURN result =
      SQLExecDirect(statement_->Handle(), reinterpret_cast<SQLCHAR*>(sql_.data()), SQL_NTS);
  // SQL_NO_DATA is accepted: a searched UPDATE or DELETE that touches no row answers it.
  if (result != SQL_NO_DATA) statement_->Check(result, "SQLExecDirect");
  // Resetting the block counters makes the next FetchRow fetch a fresh block instead of reading
  // leftovers.
  blockCount_ = 0;
  blockNext_ = 0;
}

void TOdbcCursor::DescribeColumns() {
  SQLSMALLINT count = 0;
  statement_->Check(SQLNumResultCols(statement_->Handle(), &count), "SQLNumResultCols");
  hasColumns_ = count > 0;
  defs_.clear();
  // Each column starts from a fresh TColumn, so nothing of a previous result carries over.
  columns_.assign(static_cast<size_t>(std::max<SQLSMALLINT>(count, 0)), TColumn());
  // Binding is assumed possible and dropped below if any single column does not qualify, which
  // makes the whole result read row by row.
  bound_ = hasColumns_;
  for (SQLSMALLINT i = 1; i <= count; ++i) {
    SQLCHAR name[256] = {0};
    SQLSMALLINT nameLength = 0, decimals = 0, nullable = 0;
    TOdbcColumn column;
    statement_->Check(
        SQLDescribeCol(statement_->Handle(), static_cast<SQLUSMALLINT>(i), name, sizeof name,
                       &nameLength, &column.SqlType, &column.Size, &decimals, &nullable),
        "SQLDescribeCol");
    column.Name = reinterpret_cast<const char*>(name);
    column.Decimals = decimals;
    defs_.push_back(FieldDefOf(*handles_, column));

    TColumn& read = columns_[static_cast<size_t>(i - 1)];
    switch (column.SqlType) {
      case SQL_NUMERIC:
      case SQL_DECIMAL:
        read.Display = TDisplay::Decimal;
        break;
      case SQL_REAL:
      case SQL_FLOAT:
      case SQL_DOUBLE:
        read.Display = TDisplay::Real;
        break;
      default:
        if (IsBinaryType(column.SqlType))
          read.Display = TDisplay::Blob;
        else if (defs_.back().DataType == ftDate || defs_.back().DataType == ftTime ||
                 defs_.back().DataType == ftDateTime)
          read.Display = TDisplay::DateTime;
        break;
    }
    SQLLEN display = 0;
    SQLColAttribute(statement_->Handle(), static_cast<SQLUSMALLINT>(i), SQL_DESC_DISPLAY_SIZE,
                    nullptr, 0, nullptr, &display);
    // Example: NUMERIC(10,2) with size 10 and display size 12 gives 12 characters and a width of
    // max(12, 40) × 4 + 1 = 161 bytes.
    SQLULEN chars = std::max<SQLULEN>(column.Size, display > 0 ? static_cast<SQLULEN>(display) : 0);
    // digits, signs and points of numbers, and any UTF-8 character of a text
    read.Width = static_cast<size_t>(std::max<SQLULEN>(chars, 40)) * 4 + 1;
    // A size of 0 or above 254 is a maximum the values may exceed, so that column's text cannot be
    // trusted to fit a bound buffer.
    if (IsLongType(column.SqlType) || IsBinaryType(column.SqlType) || chars == 0 ||
        chars > kMaxBoundChars)
      bound_ = false;
  }
  statementValues_.assign(defs_.size(), std::string());
}

void TOdbcCursor::BindColumns() {
  SQLHSTMT stmt = statement_->Handle();
  // Row-by-row reading fetches one row each time.
  if (!bound_) {
    blockRows_ = 1;
    return;
  }
  size_t rowBytes = 0;
  for (const TColumn& column : columns_) rowBytes += column.Width + sizeof(SQLLEN);
  size_t rows = std::clamp<size_t>(kBlockBytes / std::max<size_t>(rowBytes, 1), 1, kMaxBlockRows);
  // Column-wise binding: each column's buffer holds blockRows_ slots of Width bytes, row r
  // starting at r × Width, as FetchRow reads them.
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0);
  // a driver may take fewer rows per block than asked
  SQLULEN granted = 1;
  if (!SQL_SUCCEEDED(SQLGetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, &granted, 0, nullptr)) ||
      granted == 0)
    granted = 1;
  // The buffers below are sized for the smaller count, so the driver never writes past them.
  blockRows_ = static_cast<size_t>(std::min<SQLULEN>(granted, rows));
  rowStatus_.assign(blockRows_, 0);
  // The driver writes the number of rows fetched into blockCount_ on each SQLFetchScroll; this
  // cursor must therefore stay at one address while the statement lives.
  statement_->Check(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &blockCount_, 0),
                    "SQLSetStmtAttr");
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, rowStatus_.data(), 0);
  for (size_t i = 0; i < columns_.size(); ++i) {
    TColumn& column = columns_[i];
    column.Values.assign(column.Width * blockRows_, 0);
    column.Lengths.assign(blockRows_, 0);
    statement_->Check(
        SQLBindCol(stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_C_CHAR, column.Values.data(),
                   static_cast<SQLLEN>(column.Width), column.Lengths.data()),
        "SQLBindCol");
  }
}

void TOdbcCursor::DisplayText(size_t column, const char* text, size_t length,
                              std::string& out) const {
  switch (columns_[column].Display) {
    case TDisplay::Decimal:
      // A from_chars that does not consume the whole text keeps the driver's text as it came.
      ExactNumberText(text, length, out);
      return;
    case TDisplay::Real: {
      double value = 0;
      auto [end, error] = std::from_chars(text, text + length, value);
      if (error == std::errc() && end == text + length)
        out = RealText(value);
      else
        out.assign(text, length);
      return;
    }
    case TDisplay::DateTime:
      out = DateTimeText(defs_[column].DataType, text, length);
      return;
    case TDisplay::Blob:
      out = kBlobText;
      return;
    case TDisplay::Text:
      out.assign(text, length);
      return;
  }
}

bool TOdbcCursor::FetchRow() {
  SQLHSTMT stmt = statement_->Handle();
  if (bound_) {
    // The current block is used up, or none was fetched yet since Execute.
    if (blockNext_ >= blockCount_) {
      blockCount_ = 0;
      blockNext_ = 0;
      SQLRETURN result = SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0);
      // A successful fetch with zero rows also ends the result.
      if (result == SQL_NO_DATA || (SQL_SUCCEEDED(result) && blockCount_ == 0)) return false;
      if (!SQL_SUCCEEDED(result)) statement_->Check(result, "SQLFetchScroll");
    }
    // Takes the next row of the block and moves blockNext_ on, so the next call reads the row
    // after it.
    size_t row = blockNext_++;
    for (size_t i = 0; i < columns_.size(); ++i) {
      const TColumn& column = columns_[i];
      SQLLEN length = column.Lengths[row];
      if (length == SQL_NULL_DATA) {
        statementValues_[i].clear();
        continue;
      }
      const char* text = column.Values.data() + row * column.Width;
      // The driver cuts a longer value to Width - 1 bytes: with Width 161 and a reported length of
      // 300, 160 bytes are read.
      size_t bytes = length == SQL_NO_TOTAL
                         ? std::strlen(text)
                         : std::min<size_t>(static_cast<size_t>(length), column.Width - 1);
      DisplayText(i, text, bytes, statementValues_[i]);
    }
  } else {
    SQLRETURN result = SQLFetch(stmt);
    if (result == SQL_NO_DATA) return false;
    if (!SQL_SUCCEEDED(result)) statement_->Check(result, "SQLFetch");
    std::string text;
    for (size_t i = 0; i < columns_.size(); ++i) {
      auto number = static_cast<SQLUSMALLINT>(i + 1);
      if (columns_[i].Display == TDisplay::Blob) {
        // only whether there is a value: the bytes are never shown
        char none[1];
        SQLLEN length = 0;
        // A buffer length of 0 returns only the length indicator, which tells NULL from a value.
        SQLRETURN got = SQLGetData(stmt, number, SQL_C_BINARY, none, 0, &length);
        if (got != SQL_NO_DATA && !SQL_SUCCEEDED(got)) statement_->Check(got, "SQLGetData");
        if (length == SQL_NULL_DATA)
          statementValues_[i].clear();
        else
          statementValues_[i] = kBlobText;
        continue;
      }
      if (statement_->ReadText(number, text))
        DisplayText(i, text.data(), text.size(), statementValues_[i]);
      else
        statementValues_[i].clear();
    }
  }
  return true;
}

// A count query is tried first; if it fails or answers NULL, the text is run once more and its
// rows counted one by one.
long long TOdbcCursor::CountAllRows() {
  std::string inner = WithoutStatementEnd(sql_);
  // the server counts without sending the rows; both databases take a named subquery
  try {
    // Example: "SELECT a FROM t" becomes "SELECT COUNT(*) FROM (\nSELECT a FROM t\n)
    // counted_rows".
    std::string counting = "SELECT COUNT(*) FROM (\n" + inner + "\n) counted_rows";
    TOdbcStatement statement(handles_);
    statement.Check(
        SQLExecDirect(statement.Handle(), reinterpret_cast<SQLCHAR*>(counting.data()), SQL_NTS),
        "SQLExecDirect");
    statement.Check(SQLFetch(statement.Handle()), "SQLFetch");
    std::string text;
    if (statement.ReadText(1, text)) return std::atoll(text.c_str());
  } catch (const EOdbcError&) {
    // a statement that cannot be a subquery: read a copy to its end
  }
  // Running the text again is done only for a query; any other statement could change data a
  // second time.
  if (!rerunnable_)
    throw EMxException(Translate("Les lignes de ce résultat ne peuvent pas être comptées"));
  // A separate statement on the same handles, so the open result keeps its position.
  TOdbcStatement statement(handles_);
  statement.Check(
      SQLExecDirect(statement.Handle(), reinterpret_cast<SQLCHAR*>(sql_.data()), SQL_NTS),
      "SQLExecDirect");
  long long count = 0;
  for (;;) {
    SQLRETURN result = SQLFetch(statement.Handle());
    if (result == SQL_NO_DATA) break;
    statement.Check(result, "SQLFetch");
    ++count;
  }
  return count;
}

void TOdbcCursor::Close() {
  // The statement is freed before the column buffers bound to it, so the driver never holds
  // pointers to freed buffers.
  statement_.reset();
  columns_.clear();
  ForgetRows();
}

}  // namespace sorbelin
