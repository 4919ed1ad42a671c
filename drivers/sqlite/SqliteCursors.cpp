/*
 * Wraps one prepared SQLite statement as a streaming cursor and maps SQLite's declared column
 * types to the framework's field types. The constructor accepts text holding exactly one
 * statement. A statement without result columns is stepped to its end; any other statement has its
 * first row read. Field definitions are built only after that, because columns without a declared
 * type take their type from the first row's values. Row access reads the current step's values.
 * RunAgain resets the statement for another pass, and CountAllRows counts through a separate
 * statement on the same shared connection.
 */
#include "drivers/sqlite/SqliteCursors.h"

#include <sqlite3.h>

#include <cctype>
#include <charconv>
#include <cstring>

#include "framework/MxText.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

namespace {

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// Text after the statement: only blanks, semicolons and comments may follow it.
bool OnlyBlanks(const char* tail) {
  // A null tail counts as empty. A line comment stops at its newline, which the next pass skips as
  // a blank. An unclosed block comment consumes the rest of the text.
  while (tail && *tail) {
    if (std::isspace(static_cast<unsigned char>(*tail)) || *tail == ';') {
      ++tail;
    } else if (tail[0] == '-' && tail[1] == '-') {
      while (*tail && *tail != '\n') ++tail;
    } else if (tail[0] == '/' && tail[1] == '*') {
      const char* end = std::strstr(tail + 2, "*/");
      tail = end ? end + 2 : tail + std::strlen(tail);
    } else {
      // Any other character starts a second statement.
      return false;
    }
  }
  return true;
}

// The field type code of a declared type name without its parenthesis.
int FieldTypeOfName(const std::string& type) {
  // The name is matched by substring, and the first test that hits decides.
  if (Trim(type).empty()) return ftUnknown;
  // The order matters: DATETIME holds DATE and TIME, POINT holds INT...
  if (Contains(type, "BOOL")) return ftBoolean;
  if (Contains(type, "TIMESTAMP") || Contains(type, "DATETIME")) return ftDateTime;
  if (Contains(type, "DATE")) return ftDate;
  if (Contains(type, "TIME")) return ftTime;
  // "SMALLINT" is caught here before the broader INT test, while "BIGINT" falls through to
  // ftInteger.
  if (Contains(type, "SMALLINT") || Contains(type, "TINYINT")) return ftSmallint;
  if (Contains(type, "INT")) return ftInteger;
  if (Contains(type, "MONEY") || Contains(type, "CURRENCY")) return ftCurrency;
  if (Contains(type, "MEMO") || Contains(type, "CLOB")) return ftMemo;
  // Tested before the blob and number names, so "VARCHAR" or "TEXT" always become strings.
  if (Contains(type, "CHAR") || Contains(type, "TEXT") || Contains(type, "STRING")) return ftString;
  if (Contains(type, "GRAPHIC") || Contains(type, "IMAGE")) return ftGraphic;
  if (Contains(type, "BLOB") || Contains(type, "BINARY")) return ftBlob;
  if (Contains(type, "REAL") || Contains(type, "FLOA") || Contains(type, "DOUB") ||
      Contains(type, "NUMERIC") || Contains(type, "DECIMAL") || Contains(type, "NUMBER"))
    return ftFloat;
  // Any other non-empty name, such as "JSON", falls back to a string.
  return ftString;
}

// A number of a declaration's parenthesis at `pos`, blanks before it skipped; false when
// there is none.
bool ReadDeclaredNumber(const std::string& type, size_t& pos, int& value) {
  while (pos < type.size() && std::isspace(static_cast<unsigned char>(type[pos]))) ++pos;
  // from_chars takes an optional minus sign and decimal digits. A leading '+', any other
  // character, or a value overflowing int fails and leaves pos and value unchanged.
  auto [end, error] = std::from_chars(type.data() + pos, type.data() + type.size(), value);
  if (error != std::errc()) return false;
  pos = static_cast<size_t>(end - type.data());
  return true;
}

}  // namespace

// Worked trace: "numeric(10,2)" is upper-cased, gives size 10 and decimals 2, and is cut to
// "NUMERIC", which yields ftFloat with Size 10 and Decimals 2.
void DescribeDeclaredType(const std::string& declaredType, TDataCursor::FieldDef& def) {
  def.Size = 0;
  def.Decimals = 0;
  std::string type = UpperCaseAscii(declaredType);
  int size = 0, decimals = 0;
  // Only the first '(' counts.
  size_t open = type.find('(');
  if (open != std::string::npos) {
    size_t pos = open + 1;
    if (ReadDeclaredNumber(type, pos, size)) {
      while (pos < type.size() && std::isspace(static_cast<unsigned char>(type[pos]))) ++pos;
      // The ++pos steps over the comma. "DECIMAL(12 , 3)" gives 12 and 3, while "DECIMAL(12,)"
      // leaves decimals at 0.
      if (pos < type.size() && type[pos] == ',') ReadDeclaredNumber(type, ++pos, decimals);
    }
    // Everything from '(' on is dropped, including words after the closing parenthesis, before the
    // name is classified.
    type.resize(open);
  }
  def.DataType = FieldTypeOfName(type);
  // A zero or negative size leaves Size at 0, and anything above 65535 is clamped to 65535.
  if (size > 0) def.Size = std::min(size, 65535);
  // NUMERIC(10,2), DECIMAL(12,3): the scale of a number; a second figure of any other
  // type means something else, or nothing
  if ((def.DataType == ftFloat || def.DataType == ftCurrency) && decimals > 0)
    def.Decimals = std::min(decimals, 65535);
}

// --- TSqliteCursor ---

TSqliteCursor::TSqliteCursor(TSqliteHandle db, const std::string& sql) : db_(std::move(db)) {
  const char* tail = nullptr;
  // Preparing reads only the first statement, and tail points at the remaining text.
  statement_ = TSqliteStatement(db_.get(), sql, &tail);
  // Text holding only blanks or comments prepares to no statement.
  if (!statement_) throw EMxException(Translate("Le texte SQL ne contient aucune instruction"));
  if (!OnlyBlanks(tail))
    throw EMxException(Translate("Le texte SQL contient plus d'une instruction"));
  // The text of the prepared statement alone, which CountAllRows wraps or reruns.
  sql_ = sqlite3_sql(statement_.Handle());
  // CountAllRows may run only read-only statements a second time, because rerunning one that
  // writes would apply its changes again.
  rerunnable_ = sqlite3_stmt_readonly(statement_.Handle()) != 0;
  // A statement without result columns (INSERT, CREATE...) takes effect during construction, and
  // the cursor then reports no rows.
  if (sqlite3_column_count(statement_.Handle()) == 0) {
    while (FetchRow()) {
    }
    HasNoResult();
  } else {
    ReadFirstRow();
  }
  // This must follow the first step, because undeclared columns read their kind from the current
  // row.
  BuildFieldDefs();
}

void TSqliteCursor::BuildFieldDefs() {
  int columns = sqlite3_column_count(statement_.Handle());
  defs_.clear();
  defs_.reserve(columns);
  for (int i = 0; i < columns; ++i) {
    FieldDef def;
    const char* name = sqlite3_column_name(statement_.Handle(), i);
    def.Name = name ? name : "";
    const char* declared = sqlite3_column_decltype(statement_.Handle(), i);
    DescribeDeclaredType(declared ? declared : "", def);
    if (def.DataType == ftUnknown) {
      // An expression: its type is that of its first value.
      def.TypeFromValue = true;
      // With no row, or a NULL first value, the column becomes a string. Only the first row
      // decides, so later rows of another storage class keep this type.
      switch (StatementHasRow() ? sqlite3_column_type(statement_.Handle(), i) : SQLITE_TEXT) {
        case SQLITE_INTEGER:
          def.DataType = ftInteger;
          break;
        case SQLITE_FLOAT:
          def.DataType = ftFloat;
          break;
        case SQLITE_BLOB:
          def.DataType = ftBlob;
          break;
        default:
          def.DataType = ftString;
          break;
      }
    }
    // String columns with no declared length, including typed-from-value ones, get
    // kDefaultStringSize.
    if (def.DataType == ftString && def.Size == 0) def.Size = kDefaultStringSize;
    defs_.push_back(std::move(def));
  }
}

bool TSqliteCursor::FetchRow() { return statement_.Step(); }

void TSqliteCursor::RunAgain() { statement_.Reset(); }

// The switch uses the value's own storage class, and the field's type is passed along to shape the
// text. A NULL gives an empty string, and a blob always shows as kBlobText.
std::string TSqliteCursor::RowText(int index) const {
  sqlite3_stmt* statement = statement_.Handle();
  int dataType = defs_[static_cast<size_t>(index)].DataType;
  switch (sqlite3_column_type(statement, index)) {
    case SQLITE_INTEGER:
      return RawDisplayText(TEngineValue::kInteger, sqlite3_column_int64(statement, index), 0, {},
                            dataType);
    case SQLITE_FLOAT:
      return RawDisplayText(TEngineValue::kReal, 0, sqlite3_column_double(statement, index), {},
                            dataType);
    case SQLITE_TEXT:
      return RawDisplayText(TEngineValue::kText, 0, 0, ColumnText(index), dataType);
    case SQLITE_BLOB:
      return kBlobText;
    default:
      return {};
  }
}

// A blob's bytes are never read; it becomes the shown text kBlobText. A NULL becomes kNull, and
// the result is true for every case.
bool TSqliteCursor::RowRaw(int index, TEngineValue& value) const {
  sqlite3_stmt* statement = statement_.Handle();
  switch (sqlite3_column_type(statement, index)) {
    case SQLITE_INTEGER:
      value.Kind = TEngineValue::kInteger;
      value.Integer = sqlite3_column_int64(statement, index);
      break;
    case SQLITE_FLOAT:
      value.Kind = TEngineValue::kReal;
      value.Real = sqlite3_column_double(statement, index);
      break;
    case SQLITE_TEXT:
      value.Kind = TEngineValue::kText;
      value.Text.assign(ColumnText(index));  // the storage the value had kept
      break;
    case SQLITE_BLOB:
      value.Kind = TEngineValue::kShown;
      value.Text.assign(kBlobText);
      break;
    default:
      value.Kind = TEngineValue::kNull;
      break;
  }
  return true;
}

// The text is fetched before its byte count so the count matches the converted text. The view is
// valid only until the next step, reset or finalize.
std::string_view TSqliteCursor::ColumnText(int index) const {
  const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_.Handle(), index));
  size_t length = static_cast<size_t>(sqlite3_column_bytes(statement_.Handle(), index));
  // A NULL value gives a null pointer and so an empty view.
  return text ? std::string_view(text, length) : std::string_view();
}

long long TSqliteCursor::CountAllRows() {
  // SQLite counts a subquery without producing its columns.
  {
    // Removing the statement's end lets it sit inside the subquery. The newlines keep a trailing
    // "--" comment from hiding the closing parenthesis.
    TSqliteStatement counting = TSqliteStatement::TryPrepare(
        db_.get(), "SELECT count(*) FROM (\n" + WithoutStatementEnd(sql_) + "\n)");
    // If preparing or stepping fails, the counting statement is released when this block ends,
    // before the fallback runs.
    if (counting && sqlite3_step(counting.Handle()) == SQLITE_ROW) return counting.Integer(0);
  }
  // Statements that cannot be a subquery (PRAGMA...): run a copy to its end.
  if (!rerunnable_)
    throw EMxException(Translate("Les lignes de ce résultat ne peuvent pas être comptées"));
  // The copy has its own statement, so the cursor's position is untouched while it is stepped to
  // the end.
  TSqliteStatement copy(db_.get(), sql_);
  long long count = 0;
  while (copy.Step()) ++count;
  return count;
}

void TSqliteCursor::Close() {
  // Finalizing empties the statement, so Active turns false.
  statement_.Finalize();
  ForgetRows();
}

}  // namespace sorbelin
