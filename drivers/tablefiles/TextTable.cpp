/*
 * Reads and writes text tables: a data file of code page 1252 values, plus an INI schema file
 * whose section "Table" gives the separator, the quote and each field as NAME,TYPE,WIDTH,DECIMALS.
 * ReadTextSchema checks the schema, and OpenTextTable pairs it with the data bytes. TTextReader
 * reads the data in 64 KiB blocks, splits it into rows and values, checks the value count against
 * the schema and converts each value by its field's type. WriteTextTable writes the rows through a
 * TReplacingFile and writes the schema inside its Commit, once the rows are on disk.
 */
#include "drivers/tablefiles/TextTable.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "drivers/tablefiles/TableDump.h"
#include "framework/MxIniFile.h"
#include "framework/MxInterrupt.h"
#include "framework/MxPaths.h"
#include "framework/MxSafeWrite.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"
#include "framework/MxTypes.h"

namespace sorbelin {

namespace {

constexpr const char* kSection = "Table";
// The types a schema may name. TypeOf maps every TDumpKind to one of them, so a schema this file
// writes reads back.
constexpr const char* kTypes[] = {"CHAR", "MEMO", "INTEGER", "NUMBER", "DATE", "TIMESTAMP", "BOOL"};

bool IsKnownType(const std::string& type) {
  return std::any_of(std::begin(kTypes), std::end(kTypes),
                     [&type](const char* known) { return type == known; });
}

std::string DeclaredType(const TTextField& field) {
  // A width of 0 still declares VARCHAR(1). A NUMBER of width 12 with 2 decimals declares
  // NUMERIC(12,2).
  if (field.Type == "CHAR") return "VARCHAR(" + std::to_string(std::max(field.Width, 1)) + ")";
  if (field.Type == "NUMBER")
    return "NUMERIC(" + std::to_string(field.Width) + "," + std::to_string(field.Decimals) + ")";
  if (field.Type == "BOOL") return "BOOLEAN";
  return field.Type;  // MEMO, INTEGER, DATE, TIMESTAMP
}

class TTextReader : public TLocalTableReader {
 public:
  TTextReader(TTextSchema schema, std::unique_ptr<TTableBytes> data)
      : schema_(std::move(schema)), data_(std::move(data)) {
    for (const TTextField& field : schema_.Fields)
      columns_.push_back(TLocalColumn{field.Name, DeclaredType(field)});
    // One block of the data file; Get refills it when it is used up.
    buffer_.resize(64 << 10);
  }
  void Rewind() override {
    // Setting length_ to 0 forces Get to read again from offset 0. The member initializers give a
    // new reader the same state, so it can be read without a Rewind.
    offset_ = 0;
    position_ = length_ = 0;
    line_ = 1;
  }
  bool Next(std::vector<TLocalValue>& row) override;

 private:
  // Returns each byte as 0..255 and -1 at the end of the data, so a 0xFF byte is not taken for the
  // end.
  int Get() {
    if (position_ == length_) {
      uint64_t left = data_->Size() - offset_;
      if (left == 0) return -1;
      length_ = static_cast<size_t>(std::min<uint64_t>(left, buffer_.size()));
      data_->ReadAt(offset_, buffer_.data(), length_);
      offset_ += length_;
      position_ = 0;
    }
    return static_cast<unsigned char>(buffer_[position_++]);
  }
  int Peek() {
    int c = Get();
    // Undoing the read by decrementing position_ is valid even right after a refill, since
    // position_ is then 1.
    if (c >= 0) --position_;
    return c;
  }
  [[noreturn]] void Damaged(const std::string& why) const {
    throw EMxException(TranslateFormat("La table texte %s est endommagée à la ligne %d : %s",
                                       data_->Name(), rowLine_, why));
  }
  void Convert(const TTextField& field, const std::string& raw, bool quoted, TLocalValue& value);

  TTextSchema schema_;
  std::unique_ptr<TTableBytes> data_;
  std::vector<char> buffer_;
  uint64_t offset_ = 0;
  size_t position_ = 0, length_ = 0;
  // line_ counts physical lines, including line breaks inside quoted values. rowLine_ is the line
  // where the current row began, and it is the line Damaged reports.
  int line_ = 1, rowLine_ = 1;
  // Reused from row to row to keep their allocations; count, not raw_.size(), is the number of
  // values in the current row.
  std::vector<std::string> raw_;
  std::vector<bool> quoted_;
};

bool TTextReader::Next(std::vector<TLocalValue>& row) {
  int c = Get();
  // Data that is empty or ends with a line break stops here. An empty line elsewhere is read as
  // one empty value, which only a one-field schema accepts.
  if (c < 0) return false;
  rowLine_ = line_;
  size_t count = 0;
  const int separator = static_cast<unsigned char>(schema_.Separator);
  const int quote = static_cast<unsigned char>(schema_.Quote);
  for (;;) {
    if (count == raw_.size()) {
      raw_.emplace_back();
      quoted_.push_back(false);
    }
    std::string& text = raw_[count];
    text.clear();
    // Records quoting so that "" reads as empty text while an empty unquoted value reads as null.
    quoted_[count] = c == quote;
    if (c == quote) {
      for (;;) {
        c = Get();
        if (c < 0) Damaged(Translate("une valeur entre guillemets n'a pas de fin"));
        if (c == '\n') ++line_;
        if (c == quote) {
          // A doubled quote inside a quoted value is one literal quote: "a""b" gives a"b.
          if (Peek() != quote) break;
          Get();
        }
        text += static_cast<char>(c);
      }
      c = Get();
      // After the closing quote only the separator, a line end or the end of the data may follow.
      if (c >= 0 && c != separator && c != '\r' && c != '\n')
        Damaged(Translate("une valeur entre guillemets est suivie d'autres caractères"));
    } else {
      while (c >= 0 && c != separator && c != '\r' && c != '\n') {
        text += static_cast<char>(c);
        c = Get();
      }
    }
    ++count;
    // Raises as soon as the count passes the schema's, without reading the rest of the line.
    if (count > schema_.Fields.size())
      Damaged(TranslateFormat("la ligne a plus que les %d valeurs du schéma",
                              static_cast<int>(schema_.Fields.size())));
    if (c == separator) {
      c = Get();
      continue;
    }
    // CRLF, lone LF and lone CR each end a row; line_ moves on unless the data has ended.
    if (c == '\r' && Peek() == '\n') Get();
    if (c >= 0) ++line_;
    break;
  }
  if (count != schema_.Fields.size())
    Damaged(TranslateFormat("la ligne a %d valeurs pour les %d champs du schéma",
                            static_cast<int>(count), static_cast<int>(schema_.Fields.size())));
  row.resize(count);
  for (size_t i = 0; i < count; ++i) Convert(schema_.Fields[i], raw_[i], quoted_[i], row[i]);
  return true;
}

void TTextReader::Convert(const TTextField& field, const std::string& raw, bool quoted,
                          TLocalValue& value) {
  // An empty unquoted value is null for every type. A quoted "" goes on to conversion, so in an
  // INTEGER or NUMBER field it raises as not a number.
  if (!quoted && raw.empty()) {
    value.SetNull();
    return;
  }
  const std::string& type = field.Type;
  if (type == "INTEGER" || type == "NUMBER") {
    const char* end = raw.data() + raw.size();
    long long whole;
    // Whole numbers are tried first, so "42" is an integer even in a NUMBER field. "4.5" or an
    // integer too large for long long becomes a real only in a NUMBER field; in an INTEGER field
    // both raise.
    auto [wholeEnd, wholeError] = std::from_chars(raw.data(), end, whole);
    if (wholeError == std::errc() && wholeEnd == end) {
      value.SetInteger(whole);
      return;
    }
    double real;
    auto [realEnd, realError] = std::from_chars(raw.data(), end, real);
    if (type == "NUMBER" && realError == std::errc() && realEnd == end) {
      value.SetReal(real);
      return;
    }
    Damaged(TranslateFormat("la valeur de %s n'est pas un nombre", field.Name));
  }
  if (type == "BOOL") {
    // Only T and F are accepted, in either case, and they are stored as the integers 1 and 0.
    if (raw == "T" || raw == "t") return value.SetInteger(1);
    if (raw == "F" || raw == "f") return value.SetInteger(0);
    Damaged(TranslateFormat("la valeur de %s n'est ni T ni F", field.Name));
  }
  if (type == "DATE") {
    int year, month, day;
    // ParseIsoDate reads only the start of its text, so the length of 10 is checked to refuse
    // anything after YYYY-MM-DD. A valid date is kept as its text.
    if (raw.size() != 10 || !ParseIsoDate(raw, year, month, day))
      Damaged(TranslateFormat("la valeur de %s n'est pas une date", field.Name));
  }
  value.Kind = TLocalValue::kText;
  // CHAR, MEMO, DATE and TIMESTAMP values all end here as UTF-8 text. TIMESTAMP values are not
  // checked.
  value.Text = Cp1252ToUtf8(raw);
}

const char* TypeOf(TDumpKind kind) {
  switch (kind) {
    case TDumpKind::Text:
      return "CHAR";
    case TDumpKind::Memo:
      return "MEMO";
    case TDumpKind::Integer:
      return "INTEGER";
    case TDumpKind::Number:
      return "NUMBER";
    case TDumpKind::Date:
      return "DATE";
    case TDumpKind::DateTime:
      return "TIMESTAMP";
    case TDumpKind::Logical:
      return "BOOL";
  }
  return "CHAR";
}

}  // namespace

std::string TextSchemaFileName(const std::string& tableFileName) {
  TFilePathParts parts = SplitFilePath(tableFileName);
  // the schema's extension in the case of the table's
  bool lower =
      parts.Extension.size() > 1 && std::islower(static_cast<unsigned char>(parts.Extension[1]));
  return parts.Directory + parts.BaseName + (lower ? ".sch" : ".SCH");
}

TTextSchema ReadTextSchema(const std::string& schemaFileName) {
  TTextSchema schema;
  schema.FileName = schemaFileName;
  std::error_code missing;
  // The error_code keeps filesystem errors from throwing: any failure counts as a missing schema.
  if (!std::filesystem::is_regular_file(schemaFileName, missing))
    throw EMxException(
        TranslateFormat("Le fichier de schéma %s de la table texte manque", schemaFileName));
  TIniFile ini(schemaFileName);
  auto wrong = [&schemaFileName](const std::string& why) {
    return EMxException(
        TranslateFormat("Le fichier de schéma %s est incorrect : %s", schemaFileName, why));
  };
  std::string separator = ini.ReadString(kSection, "Separator", ",");
  std::string quote = ini.ReadString(kSection, "Quote", "\"");
  // A missing key falls back to the comma or the double quote. CR and LF are refused as separators
  // because they end rows, and the quote may not equal the separator.
  if (separator.size() != 1 || quote.size() != 1 || separator == quote || separator[0] == '\r' ||
      separator[0] == '\n')
    throw wrong(
        Translate("le séparateur et le délimiteur doivent être deux caractères différents"));
  schema.Separator = separator[0];
  schema.Quote = quote[0];
  int count = ini.ReadInteger(kSection, "Fields", -1);
  // The default of -1 makes a missing Fields key fail. Counts run from 1 to 4096.
  if (count < 1 || count > 4096) throw wrong(Translate("Fields doit donner le nombre de champs"));
  for (int i = 1; i <= count; ++i) {
    std::string key = "Field" + std::to_string(i);
    TStringList parts;
    // Splitting on "," means a field name containing a comma gives more than four parts and is
    // refused.
    SplitString(ini.ReadString(kSection, key), parts, ",");
    if (parts.Count() != 4)
      throw wrong(TranslateFormat("%s doit être de la forme NOM,TYPE,LARGEUR,DECIMALES", key));
    TTextField field;
    field.Name = Trim(parts[0]);
    field.Type = UpperCaseAscii(Trim(parts[1]));
    auto number = [&](const std::string& text, int& value) {
      std::string trimmed = Trim(text);
      // The whole trimmed text must be the number, within 0 to 1 << 20.
      auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
      return error == std::errc() && end == trimmed.data() + trimmed.size() && value >= 0 &&
             value <= 1 << 20;
    };
    if (field.Name.empty() || !IsKnownType(field.Type) || !number(parts[2], field.Width) ||
        !number(parts[3], field.Decimals))
      throw wrong(TranslateFormat("%s doit être de la forme NOM,TYPE,LARGEUR,DECIMALES", key));
    schema.Fields.push_back(std::move(field));
  }
  return schema;
}

std::unique_ptr<TLocalTableReader> OpenTextTable(TTextSchema schema,
                                                 std::unique_ptr<TTableBytes> data) {
  return std::make_unique<TTextReader>(std::move(schema), std::move(data));
}

void WriteTextTable(const std::string& fileName, TDumpRows& rows) {
  std::vector<std::string> names = ValidFieldNames(TLocalFormat::Text, rows.Columns);
  std::vector<TDumpKind> kinds;
  for (const TDumpColumn& column : rows.Columns) kinds.push_back(column.Kind);
  // A table without columns raises before any file is created.
  if (kinds.empty())
    throw EMxException(TranslateFormat("La table %s n'aurait aucun champ", fileName));

  TReplacingFile data(fileName);
  std::string line, bytes, number;
  uint64_t written = 0;
  TRowsWritten progress;
  rows.Rewind();
  while (rows.Next()) {
    line.clear();
    for (size_t i = 0; i < kinds.size(); ++i) {
      int c = static_cast<int>(i);
      if (i > 0) line += ',';
      // A null writes nothing between the separators, which reads back as null. Empty text is
      // written as "" and reads back as empty text.
      if (rows.IsNull(c)) continue;
      switch (kinds[i]) {
        case TDumpKind::Integer:
        case TDumpKind::Number:
          NumberText(rows, c, rows.Columns[i].Decimals, number);
          line += number;
          break;
        case TDumpKind::Logical: {
          bool value;
          // When LogicalOf gives no value, nothing is written, just as for a null.
          if (LogicalOf(rows, c, value)) line += value ? 'T' : 'F';
          break;
        }
        // Text, memo, date and date-time values are written quoted, with each quote doubled.
        // EncodeCp1252 raises naming the column when a text cannot be encoded.
        default:
          line += '"';
          for (char ch : EncodeCp1252(rows.Text(c), rows.Columns[i].Name, bytes)) {
            line += ch;
            if (ch == '"') line += '"';
          }
          line += '"';
          break;
      }
    }
    line += "\r\n";
    data.Append(line);
    ++written;
    progress.Add();
  }
  progress.Done();
  // RowCount comes from PlanDump. A different count raises before Commit, so no schema is written
  // and the previous table is kept.
  if (written != rows.RowCount)
    throw EMxException(
        TranslateFormat("Le résultat a changé pendant l'écriture de la table %s", fileName));
  // The schema is written once the rows are on disk, right before they take their place.
  data.Commit([&] {
    TIniFile schema(TextSchemaFileName(fileName));
    schema.BeginUpdate();
    // Erasing first drops the keys of an earlier schema, e.g. Field7 of an old seven-field table
    // when the new one has three.
    schema.EraseSection(kSection);
    schema.WriteString(kSection, "CharSet", "1252");
    schema.WriteString(kSection, "Separator", ",");
    schema.WriteString(kSection, "Quote", "\"");
    schema.WriteInteger(kSection, "Fields", static_cast<int>(kinds.size()));
    for (size_t i = 0; i < kinds.size(); ++i) {
      const TDumpColumn& column = rows.Columns[i];
      int width = std::max(column.Width, 1);
      // Dates are always YYYY-MM-DD (10 characters) and logicals a single T or F, whatever width
      // planning found.
      if (kinds[i] == TDumpKind::Date) width = 10;
      if (kinds[i] == TDumpKind::Logical) width = 1;
      schema.WriteString(kSection, "Field" + std::to_string(i + 1),
                         names[i] + "," + TypeOf(kinds[i]) + "," + std::to_string(width) + "," +
                             std::to_string(column.Decimals));
    }
    schema.EndUpdate();
  });
}

}  // namespace sorbelin
