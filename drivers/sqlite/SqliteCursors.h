// The results of the embedded engine: a streaming cursor over an SQLite statement, and
// the field types of SQLite's declared column types.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/DataCursors.h"
#include "drivers/sqlite/SqliteStatement.h"

namespace sorbelin {

// The engine's connection, shared by the session and the cursors it made, so that a
// dataset kept after its driver still closes cleanly.
using TSqliteHandle = std::shared_ptr<sqlite3>;

// The field type code of a declared column type ("VARCHAR(40)", "NUMERIC(10,2)",
// "DATE"...) into `def`, with its declared length in Size and, for a number, the digits
// after the point in Decimals (0 when the declaration gives none). An empty declaration
// gives ftUnknown.
void DescribeDeclaredType(const std::string& declaredType, TDataCursor::FieldDef& def);

// A statement's result, read from SQLite as the caller moves (see TStreamingCursor).
class TSqliteCursor : public TStreamingCursor {
 public:
  // Prepares the statement and reads its first row; raises EMxException with SQLite's
  // message when the text does not prepare or run. A statement without result columns
  // runs to its end and gives an empty result.
  TSqliteCursor(TSqliteHandle db, const std::string& sql);

  bool Active() const override { return static_cast<bool>(statement_); }
  void Close() override;

  // The statement as SQLite runs it, and the connection it runs on (a table dump runs
  // it again there to read the values with their types).
  const std::string& Sql() const { return sql_; }
  const TSqliteHandle& Connection() const { return db_; }

 protected:
  bool FetchRow() override;
  std::string RowText(int index) const override;
  bool RowRaw(int index, TEngineValue& value) const override;
  // The text of a column of the row read last, as long as the row is.
  std::string_view ColumnText(int index) const;
  void RunAgain() override;
  long long CountAllRows() override;

 private:
  void BuildFieldDefs();

  TSqliteHandle db_;
  std::string sql_;
  TSqliteStatement statement_;
};

}  // namespace sorbelin
