// The table file formats without the engine: rows given in memory are planned, written
// in each format and read back; the formats chosen by file names, the field names each
// format allows, and the files of a directory found by name.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>

#include <charconv>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "drivers/FieldDisplay.h"
#include "drivers/tablefiles/TableFiles.h"
#include "framework/MxExceptions.h"
#include "tests/framework/SettingsTestSupport.h"

namespace sorbelin::testing {
namespace {

using Value = std::variant<std::monostate, long long, double, std::string>;

// Rows given by the test, counting the passes over them.
class MemoryRows : public TDumpRows {
 public:
  // Each name becomes a TDumpColumn in the base class's Columns, and planning fills in the
  // column's other measures.
  MemoryRows(const std::vector<std::string>& names, std::vector<std::vector<Value>> rows)
      : rows_(std::move(rows)) {
    for (const std::string& name : names) Columns.push_back(TDumpColumn{name});
  }
  int ColumnCount() const override { return static_cast<int>(Columns.size()); }
  // Passes counts the rewinds, so a test can tell how many times a writer went over the source.
  void Rewind() override {
    next_ = 0;
    ++Passes;
  }
  // current_ points into rows_, and At reads from it. At must not be called before Next has
  // returned true.
  bool Next() override {
    if (next_ >= rows_.size()) return false;
    current_ = &rows_[next_++];
    return true;
  }
  bool IsNull(int c) const override { return std::holds_alternative<std::monostate>(At(c)); }
  bool IsInteger(int c) const override { return std::holds_alternative<long long>(At(c)); }
  bool IsReal(int c) const override { return std::holds_alternative<double>(At(c)); }
  long long Integer(int c) const override { return std::get<long long>(At(c)); }
  double Real(int c) const override { return std::get<double>(At(c)); }
  // A number is turned into text in scratch_. The returned view points into scratch_, so it stays
  // valid only until the next Text call on this object, which is why scratch_ is mutable.
  std::string_view Text(int c) const override {
    const Value& value = At(c);
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (IsInteger(c)) return scratch_ = std::to_string(Integer(c));
    if (IsReal(c)) return scratch_ = RealText(Real(c));
    return {};
  }

  int Passes = 0;

 private:
  const Value& At(int c) const { return (*current_)[static_cast<size_t>(c)]; }
  std::vector<std::vector<Value>> rows_;
  size_t next_ = 0;
  const std::vector<Value>* current_ = nullptr;
  mutable std::string scratch_;
};

// Declared types only, with empty names and 0 as the third member, in the same order as the
// columns.
std::vector<TDataCursor::FieldDef> Declared(const std::vector<int>& types) {
  std::vector<TDataCursor::FieldDef> fields;
  for (int type : types) fields.push_back(TDataCursor::FieldDef{"", type, 0});
  return fields;
}

// A value as the readers give it, with its kind: "i:1", "r:12.5", "t:text" or "null".
std::string Shown(const TLocalValue& value) {
  switch (value.Kind) {
    case TLocalValue::kInteger:
      return "i:" + std::to_string(value.Integer);
    case TLocalValue::kReal: {
      char digits[32];
      // to_chars gives the shortest text that reads back as the same double, for example 12.5. If
      // the conversion fails, the digits are left empty.
      auto [end, error] = std::to_chars(digits, digits + sizeof digits, value.Real);
      return "r:" + std::string(digits, error == std::errc() ? end : digits);
    }
    case TLocalValue::kText:
      return "t:" + value.Text;
    case TLocalValue::kNull:
      break;
  }
  return "null";
}

// Opens the file by its name and turns each row into the Shown texts, so that whole tables compare
// as vectors of strings.
std::vector<std::vector<std::string>> ReadBack(const std::string& fileName) {
  std::unique_ptr<TLocalTableReader> reader = OpenLocalTable(fileName);
  std::vector<std::vector<std::string>> rows;
  std::vector<TLocalValue> row;
  while (reader->Next(row)) {
    std::vector<std::string> shown;
    for (const TLocalValue& value : row) shown.push_back(Shown(value));
    rows.push_back(std::move(shown));
  }
  return rows;
}

std::vector<std::string> ColumnNames(const std::string& fileName) {
  std::unique_ptr<TLocalTableReader> reader = OpenLocalTable(fileName);
  std::vector<std::string> names;
  for (const TLocalColumn& column : reader->Columns()) names.push_back(column.Name);
  return names;
}

// Row 3 holds an ID and four NULLs, which tests each format's empty values.
MemoryRows SampleRows() {
  return MemoryRows({"ID", "NAME", "AMOUNT", "BORN", "ACTIVE"},
                    {{1LL, std::string("Anna Müller"), 12.5, std::string("2020-03-15"), 1LL},
                     {2LL, std::string("Çà et là €"), -3.25, std::string("1999-12-31"), 0LL},
                     {3LL, Value(), Value(), Value(), Value()}});
}

const std::vector<int> kSampleTypes = {ftInteger, ftString, ftFloat, ftDate, ftBoolean};

TEST(TableFilesTest, DumpedRowsReadBackInEveryFormat) {
  TempDir directory;
  for (const std::string name : {"T.DBF", "T.DB", "T.TXT"}) {
    SCOPED_TRACE(name);
    MemoryRows rows = SampleRows();
    // PlanDump must run before WriteLocalTable, because the writer uses the kinds and widths that
    // the plan gives the columns.
    PlanDump(rows, Declared(kSampleTypes));
    WriteLocalTable(directory / name, rows);
    EXPECT_EQ(ColumnNames(directory / name),
              (std::vector<std::string>{"ID", "NAME", "AMOUNT", "BORN", "ACTIVE"}));
    // dBASE texts have no NULL: blanks read as empty text.
    std::string noName = name == "T.DBF" ? "t:" : "null";
    EXPECT_EQ(ReadBack(directory / name),
              (std::vector<std::vector<std::string>>{
                  {"i:1", "t:Anna Müller", "r:12.5", "t:2020-03-15", "i:1"},
                  {"i:2", "t:Çà et là €", "r:-3.25", "t:1999-12-31", "i:0"},
                  {"i:3", noName, "null", "null", "null"}}));
  }
}

// Control characters are texts like any other, except where a format ends a text at one:
// a Paradox alpha field at its first NUL, a dBASE III memo at its first end-of-file byte
// (0x1A). There the byte is dropped, so that the rest of the text is not lost.
TEST(TableFilesTest, ControlCharactersReadBackUnlessTheFormatEndsATextThere) {
  TempDir directory;
  const std::string nul("c\0d", 3);
  for (const std::string name : {"C.DBF", "C.DB", "C.TXT"}) {
    SCOPED_TRACE(name);
    // Each row pairs a text with a memo. The NUL, 0x1A and CR LF bytes test the places where a
    // format could end or split a text.
    MemoryRows rows({"TEXT", "NOTE"}, {{std::string("a\vb"), std::string("p\x1Aq")},
                                       {nul, std::string("r\x01")},
                                       {std::string("i\x01\x1A\x1Fj"), std::string("\x1A")},
                                       {std::string("k\"\r\nl"), std::string("s\0t", 3)}});
    PlanDump(rows, Declared({ftString, ftMemo}));
    WriteLocalTable(directory / name, rows);
    bool dbf = name == "C.DBF", paradox = name == "C.DB";
    EXPECT_EQ(ReadBack(directory / name),
              (std::vector<std::vector<std::string>>{
                  {"t:a\vb", dbf ? "t:pq" : "t:p\x1Aq"},
                  {paradox ? "t:cd" : "t:" + nul, "t:r\x01"},
                  {"t:i\x01\x1A\x1Fj", dbf ? "null" : "t:\x1A"},
                  {"t:k\"\r\nl", paradox ? "t:st" : "t:" + std::string("s\0t", 3)}}));
  }
}

TEST(TableFilesTest, PlanDumpTypesAndMeasuresTheColumns) {
  MemoryRows rows({"N", "X", "D", "B", "T", "M"},
                  {{7LL, 1.5, std::string("2024-02-29"), 1LL, std::string("é"), std::string("m")},
                   {-120LL, 22.25, std::string("2023-01-01"), 0LL, std::string("abcd"), Value()}});
  // Planning makes one pass over the rows, counting them and measuring each column.
  PlanDump(rows, Declared({ftInteger, ftFloat, ftDate, ftBoolean, ftString, ftMemo}));
  EXPECT_EQ(rows.RowCount, 2u);
  ASSERT_EQ(rows.Columns.size(), 6u);
  EXPECT_EQ(rows.Columns[0].Kind, TDumpKind::Integer);
  // The width counts the sign: "-120" is 4 characters, wider than "7".
  EXPECT_EQ(rows.Columns[0].Width, 4);  // "-120"
  EXPECT_EQ(rows.Columns[1].Kind, TDumpKind::Number);
  EXPECT_EQ(rows.Columns[1].Width, 5);  // "22.25"
  EXPECT_EQ(rows.Columns[1].Decimals, 2);
  EXPECT_EQ(rows.Columns[2].Kind, TDumpKind::Date);
  EXPECT_EQ(rows.Columns[3].Kind, TDumpKind::Logical);
  EXPECT_EQ(rows.Columns[4].Kind, TDumpKind::Text);
  // é counts as one byte in code page 1252, so the width is 4, from "abcd".
  EXPECT_EQ(rows.Columns[4].Width, 4);  // one byte a character in code page 1252
  EXPECT_EQ(rows.Columns[5].Kind, TDumpKind::Memo);
}

TEST(TableFilesTest, PlanDumpRefusesTextsOutsideCodePage1252) {
  MemoryRows rows({"ID", "GREEK"}, {{1LL, std::string("\u03A9mega")}});
  std::string message;
  try {
    // The check happens while planning, before any file exists, and the message names the column
    // and the code point.
    PlanDump(rows, Declared({ftInteger, ftString}));
  } catch (const EMxException& error) {
    message = error.Message();
  }
  EXPECT_EQ(message,
            "La colonne GREEK contient le caractère U+03A9, que la page de code 1252 ne peut pas "
            "contenir");
}

// Planning and writing each go over the rows, but the spool copies the source once and replays it
// afterwards, so the source is passed over once.
TEST(TableFilesTest, SpooledRowsReadTheirSourceOnce) {
  TempDir directory;
  auto source = std::make_unique<MemoryRows>(SampleRows());
  MemoryRows& counted = *source;
  std::unique_ptr<TDumpRows> rows = SpooledRows(std::move(source));
  PlanDump(*rows, Declared(kSampleTypes));
  WriteLocalTable(directory / "S.DBF", *rows);
  EXPECT_EQ(counted.Passes, 1);
  EXPECT_EQ(rows->RowCount, 3u);
  EXPECT_EQ(ReadBack(directory / "S.DBF").size(), 3u);
  EXPECT_EQ(ReadBack(directory / "S.DBF")[1][1], "t:Çà et là €");
}

// A temporary file that cannot take the rows (a full disk; here a file size limit) says
// so when it is written, not later as rows cut short.
TEST(TableFilesTest, SpooledRowsThatCannotBeWrittenSaySo) {
  // The 2000 texts of 200 bytes come to 400000 bytes before any overhead, well past the 64 KiB
  // limit set below.
  std::vector<std::vector<Value>> many;
  for (int i = 0; i < 2000; ++i) many.push_back({static_cast<long long>(i), std::string(200, 'x')});
  auto source = std::make_unique<MemoryRows>(std::vector<std::string>{"N", "T"}, many);
  std::unique_ptr<TDumpRows> rows = SpooledRows(std::move(source));
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the process.
  auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);  // writes fail with EFBIG instead
  struct rlimit small = saved;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string message;
  try {
    // The error may surface during the first pass, which fills the spool, or at the second Rewind.
    // Both are inside the try.
    rows->Rewind();
    while (rows->Next()) {
    }
    rows->Rewind();
  } catch (const EMxException& error) {
    message = error.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_EQ(message, std::string("Impossible d'écrire le fichier temporaire des lignes : ") +
                         std::strerror(EFBIG));
}

TEST(TableFilesTest, FileNamesChooseTheFormat) {
  EXPECT_EQ(WriteFormatOf("A.DB"), TLocalFormat::Paradox);
  EXPECT_EQ(WriteFormatOf("A.TXT"), TLocalFormat::Text);
  EXPECT_EQ(WriteFormatOf("A.DBF"), TLocalFormat::dBASE);
  // In any case: a destination keeps the case its extension was typed in.
  EXPECT_EQ(WriteFormatOf("a.db"), TLocalFormat::Paradox);
  EXPECT_EQ(WriteFormatOf("a.txt"), TLocalFormat::Text);
  EXPECT_EQ(WriteFormatOf("a.Dbf"), TLocalFormat::dBASE);
  EXPECT_EQ(WriteFormatOf("A.XYZ"), TLocalFormat::dBASE);

  TempDir directory;
  EXPECT_EQ(ReadFormatOf(directory / "a.txt"), TLocalFormat::Text);
  // With no file to read, the format is chosen by the extension alone.
  EXPECT_EQ(ReadFormatOf(directory / "MISSING.DB"), TLocalFormat::Paradox);
  EXPECT_EQ(ReadFormatOf(directory / "OTHER.XYZ"), TLocalFormat::dBASE);
  // A dBASE table under a ".db" name (another program's) is read by its header.
  MemoryRows rows = SampleRows();
  PlanDump(rows, Declared(kSampleTypes));
  WriteLocalTable(directory / "result.DBF", rows);
  std::filesystem::rename(directory / "result.DBF", directory / "result.db");
  // When the file exists its header wins over the extension, so this dBASE table under a .db name
  // still reads its 3 rows.
  EXPECT_EQ(ReadFormatOf(directory / "result.db"), TLocalFormat::dBASE);
  EXPECT_EQ(ReadBack(directory / "result.db").size(), 3u);
}

TEST(TableFilesTest, FieldNamesFollowEachFormat) {
  std::vector<std::string> names = {"Montant total HT", "Montant total TTC", "1st", "Prénom"};
  // In dBASE, é becomes one underscore (PR_NOM). The rules for length, case, duplicates and a
  // leading digit are those checked in LocalTablesTest.
  EXPECT_EQ(ValidFieldNames(TLocalFormat::dBASE, names),
            (std::vector<std::string>{"MONTANT_TO", "MONTANT__2", "F1ST", "PR_NOM"}));
  // Paradox keeps case and full length, replacing only spaces and é with underscores and adding F
  // before a digit.
  EXPECT_EQ(ValidFieldNames(TLocalFormat::Paradox, names),
            (std::vector<std::string>{"Montant_total_HT", "Montant_total_TTC", "F1st", "Pr_nom"}));
  // Duplicates are matched without regard to case, so "A" becomes "A_2", and names are cut to 31
  // characters.
  EXPECT_EQ(ValidFieldNames(TLocalFormat::Text, {"a", "A", std::string(40, 'x')}),
            (std::vector<std::string>{"a", "A_2", std::string(31, 'x')}));
}

TEST(TableFilesTest, TablePathFindsTheFileWithoutRegardToCase) {
  TempDir directory;
  WriteBytes(directory / "Customer.dbf", "");
  // The returned path keeps the case of the file on disk, whatever case the name was asked in.
  EXPECT_EQ(TablePath(directory.Path(), "Customer.dbf"), directory / "Customer.dbf");
  EXPECT_EQ(TablePath(directory.Path(), "CUSTOMER.DBF"), directory / "Customer.dbf");
  std::string message;
  try {
    TablePath(directory.Path(), "NOPE.DB");
  } catch (const EMxException& error) {
    message = error.Message();
  }
  // A missing table throws an error that names both the table and the directory.
  EXPECT_EQ(message, "La table NOPE.DB n'existe pas dans le répertoire " + directory.Path());
}

TEST(TableFilesTest, TheStampOfATableChangesWhenItIsReplaced) {
  TempDir directory;
  std::string file = directory / "R.TXT";
  WriteBytes(file, "1\r\n");
  // A stamp is not empty, and it stays the same for a file that has not changed.
  std::string first = TableFileStamp(file);
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(TableFileStamp(file), first);
  // Adding the table's .SCH file changes the stamp even though R.TXT itself is untouched.
  WriteBytes(directory / "R.SCH", "[Table]\r\n");  // its schema file counts too
  std::string withSchema = TableFileStamp(file);
  EXPECT_NE(withSchema, first);
  // Rewriting the table with other content changes the stamp again.
  WriteBytes(file, "1\r\n2\r\n");
  EXPECT_NE(TableFileStamp(file), withSchema);
}

}  // namespace
}  // namespace sorbelin::testing
