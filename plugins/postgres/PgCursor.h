// A statement's result on a PostgreSQL server, streamed as the caller moves, and the field
// descriptions of PostgreSQL's types. Used by PgIntf.cpp.
#pragma once

#include <string>
#include <vector>

#include "PgApi.h"
#include "drivers/DataCursors.h"

namespace sorbelin {

// The field type code and size of a column of that type (its oid and type modifier) as
// the system's datasets describe it, the same as through the PostgreSQL ODBC driver with
// its usual settings: varchar(n) and char(n) ALPHA of n, text and the types without a
// declared length ALPHA of the exchange format's 255, booleans ALPHA of 5 (the ODBC
// driver shows them as the texts 1 and 0), smallint and integer their own types, every
// other number NUMBER (a numeric with the decimals of its declared scale, none for one
// of no declared precision, whose scale psqlODBC makes up, nor for 28 digits, which it
// cannot tell from that), dates, times and timestamps their own types (a time with a
// zone is a text), bytea BLOB (of no size in a result, of the largest size in the
// catalogue's description of a table).
enum class TPgDescription { Result, Catalogue };
TDataCursor::FieldDef PgFieldDef(const std::string& name, unsigned typeOid, int typeModifier,
                                 TPgDescription description);

// A statement's result, read from the server as the caller moves (see TStreamingCursor).
// The server sends the rows of the statement at once, and the client library hands them
// over one at a time (single-row mode): no round trip per block, and memory stays bounded
// whatever the result's size. The statement holds a server connection of its own until
// its last row is read.
class TPgCursor : public TStreamingCursor {
 public:
  // Runs the statement and reads its first row; raises EPgError with the server's
  // message when it fails. A statement without result columns gives an empty result.
  TPgCursor(TPgSessionsPtr sessions, std::string sql);
  ~TPgCursor() override;
  TPgCursor(const TPgCursor&) = delete;
  TPgCursor& operator=(const TPgCursor&) = delete;

  bool Active() const override { return sessions_ != nullptr; }
  void Close() override;

 protected:
  bool FetchRow() override;
  std::string RowText(int index) const override { return values_[index]; }
  void RunAgain() override;
  long long CountAllRows() override;

 private:
  enum class TDisplay { Text, Exact, Real, DateTime, ZonedDateTime, Boolean, Uuid, Blob };

  // Sends the statement and takes its first result (the columns, and a first row).
  void Execute();
  void DescribeColumns(const PGresult* result);
  void TakeRow(const PGresult* row);
  // The statement has sent its last row: its server connection is free again.
  void EndStatement();
  // A statement still sending rows is stopped, its server connection closed.
  void StopStatement();

  TPgSessionsPtr sessions_;
  std::string sql_;
  TPgSessionPtr session_;  // while the statement sends rows
  TPgResult pending_;      // the first row, read with the column descriptions
  std::vector<TDisplay> displays_;
  std::vector<std::string> values_;  // texts of the row read last
};

}  // namespace sorbelin
