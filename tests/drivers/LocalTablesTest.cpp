// The local table files of directory databases: results dumped to dBASE, Paradox and
// text tables and read back through the engine's virtual tables, table names and
// descriptions, joins with SQLite tables, and damaged or refused files.
#include <filesystem>

#include "drivers/tablefiles/TableFiles.h"
#include "tests/drivers/EngineTestSupport.h"

namespace sorbelin::testing {
namespace {

// Fixture whose SetUp fills the SAMPLE table of SALES with four rows that cover every field kind,
// and gives each test an empty tables_ directory that the dumped files go into and that is then
// queried as a directory database.
class LocalTablesTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    tables_ = root_ / "tables";
    std::filesystem::create_directories(tables_);
    std::string memo(300, 'x');
    // The 300-byte memo starts with accented letters and a CR LF, so it tests both the encoding
    // and the line ends, and it stays longer than the 255 characters a Paradox text holds.
    memo.replace(0, 12, "Ligne éèà\r\n");
    // Row 2's name has a doubled SQL quote plus double quotes and a comma, which the text format
    // must quote. Row 3 is all NULL. Row 4 uses €, which code page 1252 holds, an amount of
    // 1000000 and an empty memo.
    ExecFile(sales_,
             "CREATE TABLE SAMPLE(ID INTEGER, NAME VARCHAR(30), AMOUNT NUMERIC(10,2), BORN DATE,"
             " ACTIVE BOOLEAN, NOTE MEMO);"
             "INSERT INTO SAMPLE VALUES (1, 'Anna Müller', 12.5, '2020-03-15', 1, '" +
                 memo +
                 "'),"
                 " (2, 'Ben O''Brien, \"Jr\"', -3.25, '1999-12-31', 0, 'short note'),"
                 " (3, NULL, NULL, NULL, NULL, NULL),"
                 " (4, 'Çà et là €', 1000000, '2024-02-29', 1, '')");
  }

  // Dumps the rows of a statement of SALES into a table file; the error messages shown.
  std::vector<std::string> Dump(const std::string& sql, const std::string& fileName) {
    // Only the messages added by this dump are returned, so a test can check one dump's errors
    // even when earlier dumps in the same test reported others.
    size_t before = messages_.errors.size();
    TDatasetHolder dataset(Driver(), Open("SALES", sql));
    EXPECT_TRUE(dataset);
    if (dataset) dataset->DumpTable(fileName);
    // The start index is cast to the iterator's signed difference type before it is added to
    // begin().
    return {messages_.errors.begin() + static_cast<long>(before), messages_.errors.end()};
  }

  // Directory of the dumped table files, under root_. Queries open it by its path, as a directory
  // database.
  std::string tables_;
};

// Each format is dumped from a statement and read back through the directory alias. The rows must
// equal what SALES returns for that same statement.
TEST_F(LocalTablesTest, DumpedTablesReadBackWithTheSameRows) {
  const std::string plain = "SELECT ID, NAME, AMOUNT, BORN, ACTIVE, NOTE FROM SAMPLE ORDER BY ID";
  // Paradox tables written here hold texts of at most 255 characters, and their numbers
  // declare no decimals: the amounts read back as the values they are (12.5).
  const std::string shortNotes =
      "SELECT ID, NAME, CAST(AMOUNT AS REAL) AS AMOUNT, BORN, ACTIVE,"
      " CAST(substr(NOTE, 1, 12) AS VARCHAR(12)) AS NOTE FROM SAMPLE ORDER BY ID";
  // The Paradox file takes the shortNotes statement: its amounts are REAL and its NOTE is cut to
  // 12 characters, so the rows it writes can match the rows SALES gives for that statement.
  for (const auto& [file, sql] : std::vector<std::pair<std::string, std::string>>{
           {"RESULT.DBF", plain}, {"RESULT.TXT", plain}, {"RESULT.DB", shortNotes}}) {
    SCOPED_TRACE(file);
    std::optional<Rows> expected = Query("SALES", sql);
    ASSERT_TRUE(expected);
    ASSERT_EQ(expected->size(), 4u);
    EXPECT_TRUE(Dump(sql, tables_ + "/" + file).empty());
    // The file name is quoted because its dot would otherwise split it into two parts of a
    // qualified name.
    std::optional<Rows> read = Query(tables_, "SELECT * FROM \"" + file + "\"");
    ASSERT_TRUE(read) << (messages_.errors.empty() ? "" : messages_.errors.back());
    EXPECT_EQ(*read, *expected);
    // The same through a path of another database's statement.
    EXPECT_EQ(Query("SALES", "SELECT * FROM " + tables_ + "/" + file), expected);
  }
  // The dBASE dump wrote its memo beside the table as a .dbt file, and a .SCH schema file sits
  // beside the tables as well.
  EXPECT_TRUE(std::filesystem::exists(tables_ + "/RESULT.dbt"));
  EXPECT_TRUE(std::filesystem::exists(tables_ + "/RESULT.SCH"));
  EXPECT_TRUE(messages_.errors.empty());
}

// The dumps are written in the order B, A, C, D, but the names come back sorted, each with its
// extension. The TXT, DBF and DB formats are all listed.
TEST_F(LocalTablesTest, TableNamesListTheTableFilesWithTheirExtensions) {
  Dump("SELECT ID, NAME FROM SAMPLE", tables_ + "/B.DBF");
  Dump("SELECT ID, NAME FROM SAMPLE", tables_ + "/A.TXT");
  Dump("SELECT ID, NOTE FROM SAMPLE", tables_ + "/C.DBF");
  Dump("SELECT ID, NAME FROM SAMPLE", tables_ + "/D.DB");
  std::vector<uint8_t> buffer(4096);
  Driver().GetTableNames(tables_, buffer.data(), buffer.size());
  EXPECT_EQ(BufferNames(buffer), (std::vector<std::string>{"A.TXT", "B.DBF", "C.DBF", "D.DB"}));
}

TEST_F(LocalTablesTest, GetTableDescribesTheFieldsOfEachFormat) {
  const std::string sql = "SELECT ID, NAME, AMOUNT, BORN, ACTIVE FROM SAMPLE";
  for (const std::string file : {"T.DBF", "T.DB", "T.TXT"}) {
    SCOPED_TRACE(file);
    Dump(sql, tables_ + "/" + file);
    // GetTable takes the directory and the bare file name, not a path.
    TDatasetHolder table(Driver(), Driver().GetTable(tables_, file));
    ASSERT_TRUE(table);
    ASSERT_EQ(table->FieldCount(), 5);
    std::vector<std::string> names, types;
    for (int i = 0; i < 5; ++i) {
      names.push_back(table->FieldName(i));
      types.push_back(table->FieldTypeName(i));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"ID", "NAME", "AMOUNT", "BORN", "ACTIVE"}));
    EXPECT_EQ(types[1], "ALPHA");
    EXPECT_EQ(types[2], "NUMBER");
    // the amounts' field declares the 2 decimals they need; Paradox numbers declare none
    EXPECT_EQ(table->FieldDecimals(2), file == "T.DB" ? 0 : 2);
    EXPECT_EQ(table->FieldDecimals(0), 0);
    EXPECT_EQ(types[3], "DATE");
    EXPECT_EQ(types[4], "LOGICAL");
    EXPECT_EQ(table->KeyFieldCount(), 0);
  }
}

// A dumped Paradox table is unkeyed. Patching two header bytes turns it into a keyed table whose
// first field is its key, with no other change to the file.
TEST_F(LocalTablesTest, ParadoxKeyFieldsComeFromThePrimaryIndex) {
  std::string file = tables_ + "/KEYED.DB";
  Dump("SELECT ID, NAME FROM SAMPLE ORDER BY ID", file);
  // The same table as a keyed one: file type 0 and one key field in the header.
  std::string bytes = ReadBytes(file);
  bytes[0x04] = 0;
  bytes[0x23] = 1;
  WriteBytes(file, bytes);
  TDatasetHolder table(Driver(), Driver().GetTable(tables_, "KEYED.DB"));
  ASSERT_TRUE(table);
  // With one key field declared, the key is the first field of the table, ID.
  ASSERT_EQ(table->KeyFieldCount(), 1);
  EXPECT_EQ(table->KeyFieldName(0), "ID");
}

// The names come from the CUSTOMER table of the SALES database and the amounts from the dBASE
// file, joined on CUSTNO. The condition ID < 3 keeps rows 1 and 2.
TEST_F(LocalTablesTest, DirectoryTablesJoinTablesOfSqliteAliases) {
  Dump("SELECT ID AS CUSTNO, AMOUNT FROM SAMPLE WHERE ID < 3", tables_ + "/PAID.DBF");
  auto rows = Query("SALES", "SELECT C.NAME, P.AMOUNT FROM CUSTOMER C, " + tables_ +
                                 "/PAID.DBF P WHERE C.CUSTNO = P.CUSTNO ORDER BY C.CUSTNO");
  // the dBASE field holds 2 decimals, which its values show
  EXPECT_EQ(rows, (Rows{{"Anna Müller", "12.50"}, {"Ben O'Brien", "-3.25"}}));
}

// The second dump has other columns, in another order, under the same name. The second query must
// read the new layout, which shows that the engine does not reuse the table it read before.
TEST_F(LocalTablesTest, ATableReplacedOnDiskIsReadAgain) {
  std::string file = tables_ + "/R.DBF";
  Dump("SELECT ID FROM SAMPLE WHERE ID = 1", file);
  EXPECT_EQ(Query(tables_, "SELECT * FROM \"R.DBF\""), (Rows{{"1"}}));
  Dump("SELECT NAME, ID FROM SAMPLE WHERE ID = 2", file);
  EXPECT_EQ(Query(tables_, "SELECT * FROM \"R.DBF\""), (Rows{{"Ben O'Brien, \"Jr\"", "2"}}));
}

// A record whose first byte is '*' is marked deleted in dBASE, and the reader must skip it.
TEST_F(LocalTablesTest, DeletedRecordsAreSkipped) {
  std::string file = tables_ + "/D.DBF";
  Dump("SELECT ID FROM SAMPLE ORDER BY ID", file);
  std::string bytes = ReadBytes(file);
  // The header size is read as little-endian from bytes 8 and 9. The records start right after the
  // header, and each record begins with its deletion flag.
  size_t headerSize = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9])
                                                                 << 8;
  size_t recordSize = static_cast<unsigned char>(bytes[10]);
  // The first record starts at headerSize, so the second starts at headerSize + recordSize.
  bytes[headerSize + recordSize] = '*';  // the second record
  WriteBytes(file, bytes);
  EXPECT_EQ(Query(tables_, "SELECT * FROM \"D.DBF\""), (Rows{{"1"}, {"3"}, {"4"}}));
}

// The table is built byte by byte: a 32-byte header, one 32-byte field descriptor, a terminator,
// then one record. That makes the header size 65 (32 + 32 + 1) at byte 8.
TEST_F(LocalTablesTest, DbaseFourMemoFilesAreRead) {
  // A dBASE IV table with memo: one memo field, one record, the memo in block 1 of the
  // .DBT, whose header gives 512-byte blocks.
  std::string table(32 + 32 + 1, '\0');
  table[0] = static_cast<char>(0x8B);
  table[1] = 124, table[2] = 1, table[3] = 2;
  table[4] = 1;
  // The record size of 11 is 1 deletion-flag byte plus the 10-byte memo field whose length is set
  // at byte 48 (descriptor offset 16).
  table[8] = 65, table[10] = 11;
  table.replace(32, 4, "NOTE");
  // Byte 43 is offset 11 of the first descriptor, which holds the field's type letter.
  table[43] = 'M';
  table[48] = 10;
  table[64] = 0x0D;
  // A blank deletion flag, then the block number 1 right-aligned in the field's 10 characters,
  // then the file's end byte.
  table += std::string(" ") + "         1" + "\x1A";
  std::string memo(512, '\0');
  memo[0] = 2;
  memo[21] = 2;  // block size 512
  // The text is in code page 1252 bytes, and the reader must return it as UTF-8 "café crème".
  std::string text = "caf\xE9 cr\xE8me";
  std::string block = std::string("\xFF\xFF\x08\x00", 4);
  // The length byte counts the 8 bytes before the text as well: 4 + 1 + 3 + 10 = 18.
  block += static_cast<char>(8 + text.size());
  block += std::string(3, '\0') + text;
  block.resize(512, '\0');
  WriteBytes(tables_ + "/IV.DBF", table);
  // The 512-byte header comes first, so block 1 starts at byte 512 of the .DBT.
  WriteBytes(tables_ + "/IV.DBT", memo + block);
  EXPECT_EQ(Query(tables_, "SELECT * FROM \"IV.DBF\""), (Rows{{"café crème"}}));
}

// char(937) is U+03A9 (937 = 0x3A9), which code page 1252 does not hold. Each format refuses it
// with one message that names the column and the character.
TEST_F(LocalTablesTest, TextsOutsideCodePageOneThousandTwoHundredFiftyTwoAreRefused) {
  std::string file = tables_ + "/G.DBF";
  Dump("SELECT ID FROM SAMPLE", file);
  std::string before = ReadBytes(file);
  for (const std::string name : {"G.DBF", "G.DB", "G.TXT"}) {
    SCOPED_TRACE(name);
    std::vector<std::string> errors =
        Dump("SELECT char(937) || 'mega' AS GREEK", tables_ + "/" + name);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("La colonne GREEK contient le caractère U+03A9"), std::string::npos)
        << errors[0];
  }
  // The earlier table is whole, and nothing else was written.
  EXPECT_EQ(ReadBytes(file), before);
  EXPECT_FALSE(std::filesystem::exists(tables_ + "/G.DB"));
  EXPECT_FALSE(std::filesystem::exists(tables_ + "/G.TXT"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tables_), {}), 1);
}

// Both columns mix integers and reals. SMALL's -0.000125 needs 6 decimals, so the dBASE and text
// fields declare 6, and 123456.5 reads back as 123456.500000.
TEST_F(LocalTablesTest, NumbersAreNeverCut) {
  std::string sql =
      "SELECT 12345678901234567 AS BIG, -0.000125 AS SMALL UNION ALL SELECT -7, 123456.5";
  // the values, with the 6 decimals the file's number field declares for them
  Rows expected{{"12345678901234567", "-0.000125"}, {"-7", "123456.500000"}};
  // SQLite itself keeps all 17 digits of BIG, so any loss would come from the dump.
  ASSERT_EQ(Query("SALES", sql), (Rows{{"12345678901234567", "-0.000125"}, {"-7", "123456.5"}}));
  for (const std::string file : {"N.DBF", "N.TXT", "N.DB"}) {
    SCOPED_TRACE(file);
    std::vector<std::string> errors = Dump(sql, tables_ + "/" + file);
    // Paradox refuses the 17-digit integers with one message, and nothing is read back from it.
    if (file == "N.DB") {
      // Paradox numbers are doubles: 17 digits would lose the last ones.
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_NE(errors[0].find("La colonne BIG contient des entiers de 17 caractères"),
                std::string::npos);
      continue;
    }
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(Query(tables_, "SELECT * FROM \"" + file + "\""), expected);
  }
}

// 3000000000 is above 2147483647, the largest 32-bit integer, and the 14-digit negative value is
// exact in a double. Both are written as Paradox numbers and read back equal to the SQL values.
TEST_F(LocalTablesTest, ParadoxIntegersBeyondLongFieldsBecomeNumbers) {
  std::string sql = "SELECT 3000000000 AS N UNION ALL SELECT -99999999999999";
  EXPECT_TRUE(Dump(sql, tables_ + "/I.DB").empty());
  EXPECT_EQ(Query(tables_, "SELECT * FROM \"I.DB\""), Query("SALES", sql));
}

// The field is 20 characters wide. 1000000.5 has 7 integer digits, which leaves 20 − 7 − 1 (the
// point) = 12 decimals for both rows, and 0.30000000000000004 is rounded to 0.300000000000.
TEST_F(LocalTablesTest, DbaseNumbersRoundFractionDigitsPastTwentyCharacters) {
  // 0.30000000000000004 and 1000000 need 25 characters with 17 decimals.
  std::string sql = "SELECT 0.1 + 0.2 AS X UNION ALL SELECT 1000000.5";
  EXPECT_TRUE(Dump(sql, tables_ + "/W.DBF").empty());
  std::string bytes = ReadBytes(tables_ + "/W.DBF");
  // Bytes 16 and 17 of the first field descriptor (which starts at byte 32) hold its width and its
  // decimals.
  EXPECT_EQ(static_cast<int>(bytes[32 + 16]), 20);  // width
  EXPECT_EQ(static_cast<int>(bytes[32 + 17]), 12);  // decimals
  EXPECT_EQ(Query(tables_, "SELECT * FROM \"W.DBF\""),
            (Rows{{"0.300000000000"}, {"1000000.500000000000"}}));
  // An integer part wider than the field is refused, never cut.
  std::vector<std::string> errors = Dump("SELECT 1e25 AS HUGE", tables_ + "/H.DBF");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("La colonne HUGE contient des nombres de 26 chiffres avant la virgule ; "
                           "un nombre dBASE contient au plus 20 caractères"),
            std::string::npos)
      << errors[0];
  EXPECT_FALSE(std::filesystem::exists(tables_ + "/H.DBF"));
}

// Extensions choose the format in any case (a destination keeps the case they were typed
// in); any other extension gives a dBASE table.
TEST_F(LocalTablesTest, ExtensionsInAnyCaseChooseTheFormatAndOthersGiveDbase) {
  Dump("SELECT ID, NAME FROM SAMPLE WHERE ID = 1", tables_ + "/result.db");
  Dump("SELECT ID, NAME FROM SAMPLE WHERE ID = 1", tables_ + "/result.txt");
  Dump("SELECT ID, NAME FROM SAMPLE WHERE ID = 1", tables_ + "/OUT.XYZ");
  // The lowercase .db extension still selects Paradox, and the schema file is named in lowercase
  // like the table.
  EXPECT_EQ(ReadFormatOf(tables_ + "/result.db"), TLocalFormat::Paradox);
  EXPECT_TRUE(std::filesystem::exists(tables_ + "/result.sch"));
  // The unknown XYZ extension gives a dBASE file, whose first header byte is the dBASE version
  // byte.
  EXPECT_EQ(static_cast<unsigned char>(ReadBytes(tables_ + "/OUT.XYZ")[0]), 0x03);
  for (const char* table : {"result.db", "result.txt", "OUT.XYZ"})
    EXPECT_EQ(Query(tables_, "SELECT * FROM \"" + std::string(table) + "\""),
              (Rows{{"1", "Anna Müller"}}))
        << table;
}

// The dBASE names are uppercased, spaces become underscores, and they are cut to 10 characters.
// The second name would also be MONTANT_TO, so it becomes MONTANT_ plus the suffix _2, and a
// leading digit gets an F in front.
TEST_F(LocalTablesTest, FieldNamesAreMadeValidAndUnique) {
  Dump("SELECT 1 AS \"Montant total HT\", 2 AS \"Montant total TTC\", 3 AS \"1st\"",
       tables_ + "/F.DBF");
  TDatasetHolder table(Driver(), Driver().GetTable(tables_, "F.DBF"));
  ASSERT_TRUE(table);
  ASSERT_EQ(table->FieldCount(), 3);
  EXPECT_EQ(table->FieldName(0), "MONTANT_TO");
  EXPECT_EQ(table->FieldName(1), "MONTANT__2");
  EXPECT_EQ(table->FieldName(2), "F1ST");
}

// Cutting 20 bytes leaves whole bytes for only 3 of the 4 records the header announces. The open
// fails with a message that gives both counts, and Query returns no rows.
TEST_F(LocalTablesTest, DamagedFilesGiveAClearError) {
  std::string file = tables_ + "/CUT.DBF";
  Dump("SELECT ID, NAME FROM SAMPLE", file);
  std::string bytes = ReadBytes(file);
  WriteBytes(file, bytes.substr(0, bytes.size() - 20));
  EXPECT_EQ(Query(tables_, "SELECT * FROM \"CUT.DBF\""), std::nullopt);
  ASSERT_FALSE(messages_.errors.empty());
  EXPECT_NE(messages_.errors.back().find("Le fichier de table " + file +
                                         " est endommagé : il contient 3 enregistrements sur "
                                         "les 4 qu'annonce son en-tête"),
            std::string::npos)
      << messages_.errors.back();

  Dump("SELECT ID, NAME FROM SAMPLE ORDER BY ID", tables_ + "/BAD.TXT");
  std::string text = ReadBytes(tables_ + "/BAD.TXT");
  WriteBytes(tables_ + "/BAD.TXT", text + "5,\"unterminated\r\n");
  // The damage is met while moving through the rows: the move raises.
  TDatasetHolder dataset(Driver(), Open(tables_, "SELECT * FROM \"BAD.TXT\""));
  ASSERT_TRUE(dataset);
  std::string message;
  try {
    ReadRows(*dataset.get());
  } catch (const std::exception& error) {
    message = ExceptionMessage(error);
  }
  EXPECT_EQ(message, "La table texte " + tables_ +
                         "/BAD.TXT est endommagée à la ligne 5 : une valeur entre guillemets "
                         "n'a pas de fin");

  // A hundred 'z' bytes carry no Paradox header, so the open fails and names the file.
  WriteBytes(tables_ + "/NOT.DB", std::string(100, 'z'));
  EXPECT_EQ(Query(tables_, "SELECT * FROM \"NOT.DB\""), std::nullopt);
  EXPECT_NE(messages_.errors.back().find("NOT.DB n'est pas une table Paradox"), std::string::npos)
      << messages_.errors.back();
}

// Texts are written in code page 1252 bytes (ü as 0xFC, € as 0x80), and inner quotes are doubled.
// NULLs are written as empty cells, dates are quoted, logicals are written as T or F, numbers use
// the field's 2 decimals, and every line ends with CR LF.
TEST_F(LocalTablesTest, TheTextTableFormatIsReadable) {
  Dump("SELECT ID, NAME, AMOUNT, BORN, ACTIVE FROM SAMPLE ORDER BY ID", tables_ + "/F.TXT");
  EXPECT_EQ(ReadBytes(tables_ + "/F.TXT"),
            "1,\"Anna M\xFCller\",12.50,\"2020-03-15\",T\r\n"
            "2,\"Ben O'Brien, \"\"Jr\"\"\",-3.25,\"1999-12-31\",F\r\n"
            "3,,,,\r\n"
            "4,\"\xC7\xE0 et l\xE0 \x80\",1000000.00,\"2024-02-29\",T\r\n");
  std::string schema = ReadBytes(tables_ + "/F.SCH");
  // NAME is 17 wide because that is the length of the longest name, Ben O'Brien, "Jr". AMOUNT is
  // 10 wide because that is the length of 1000000.00.
  EXPECT_NE(schema.find("Field2=NAME,CHAR,17,0"), std::string::npos) << schema;
  EXPECT_NE(schema.find("Field3=AMOUNT,NUMBER,10,2"), std::string::npos) << schema;
  EXPECT_NE(schema.find("Field5=ACTIVE,BOOL,1,0"), std::string::npos) << schema;
}

// A statement with no rows still writes a table in each format, and each reads back with zero rows
// and no error.
TEST_F(LocalTablesTest, AnEmptyResultGivesAnEmptyTable) {
  for (const std::string file : {"E.DBF", "E.DB", "E.TXT"}) {
    SCOPED_TRACE(file);
    EXPECT_TRUE(Dump("SELECT ID, NAME FROM SAMPLE WHERE ID > 10", tables_ + "/" + file).empty());
    EXPECT_EQ(Query(tables_, "SELECT * FROM \"" + file + "\""), Rows{});
  }
}

}  // namespace
}  // namespace sorbelin::testing
