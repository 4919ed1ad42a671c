// The embedded engine driver through the driver interface: registration, queries on
// aliases, views, joins across databases, table descriptions, name lists and failures.
#include <cstring>
#include <filesystem>

#include "drivers/sqlite/SqliteSession.h"
#include "tests/drivers/EngineTestSupport.h"

namespace sorbelin::testing {
namespace {

// --- registration and selection ---

TEST_F(EngineTest, ServesItsEngineNamesInAnyCase) {
  // Matching ignores case but not length. "QD32BDE2" is refused, so a longer name sharing the
  // prefix does not match.
  EXPECT_TRUE(TMxBdeDriver::IsDriverFor("QD32BDE"));
  EXPECT_TRUE(TMxBdeDriver::IsDriverFor("qd32bde"));
  EXPECT_TRUE(TMxBdeDriver::IsDriverFor("MxDbBde"));
  EXPECT_FALSE(TMxBdeDriver::IsDriverFor("QD32ODBC"));
  EXPECT_FALSE(TMxBdeDriver::IsDriverFor("QD32BDE2"));
}

TEST_F(EngineTest, RegistrationGivesTheFileNamesWithoutCreatingTheDriver) {
  // Registering again leaves the file names as they were. The engine driver itself stays null
  // until something asks for it.
  RegisterBdeDriver();  // a second registration changes nothing
  EXPECT_EQ(DatasourceFileName(), "BDEDRIV.MXF");
  EXPECT_EQ(DestFileName(), "BDEDST32.MXF");
  EXPECT_EQ(EngineDriver(), nullptr);
}

TEST_F(EngineTest, EnsureDriverCreatesTheEngineDriverForTheDefaultEngineName) {
  // `EnsureDriver` creates the engine driver on first use, for the default engine name.
  TIMxDriver& driver = EnsureDriver();
  EXPECT_NE(dynamic_cast<TMxBdeDriver*>(&driver), nullptr);
  EXPECT_EQ(driver.GetDriverName(), "SQLite Database Engine Driver");
  // The version is the SQLite library's own version string.
  EXPECT_EQ(driver.GetDriverVersion(), sqlite3_libversion());
}

// --- queries ---

TEST_F(EngineTest, SelectOnAnAliasGivesTheRows) {
  // Newlines inside the statement are accepted.
  TDatasetHolder dataset(
      Driver(), Open("SALES", "SELECT CUSTNO, NAME, CITY\nFROM CUSTOMER\nORDER BY CUSTNO"));
  ASSERT_TRUE(dataset);
  ASSERT_EQ(dataset->FieldCount(), 3);
  EXPECT_EQ(dataset->FieldName(0), "CUSTNO");
  EXPECT_EQ(dataset->FieldTypeName(0), "NUMBER");
  EXPECT_EQ(dataset->FieldTypeName(1), "ALPHA");
  // NAME has size 40, and types map the same way as for dataset columns: an integer column gives
  // NUMBER, a text column ALPHA.
  EXPECT_EQ(dataset->FieldSize(1), 40);
  EXPECT_TRUE(dataset->Active());
  EXPECT_TRUE(dataset->Bof());
  EXPECT_EQ(ReadRows(*dataset.get()), (Rows{{"1", "Anna Müller", "Köln"},
                                            {"2", "Ben O'Brien", "Paris"},
                                            {"3", "Carla Rossi", "Paris"}}));
  // After `ReadRows`, the dataset stands on the last row, so the lookup by name, in lower case,
  // gives that row's city.
  EXPECT_EQ(dataset->RecordCount(), 3);
  EXPECT_EQ(dataset->FieldValueByName("city"), "Paris");
  EXPECT_TRUE(messages_.errors.empty());
}

TEST_F(EngineTest, ValuesAreStableDisplayTexts) {
  // Covers an amount, a nullable note, a date, a real division, a large real and a blob literal,
  // all joined across two tables.
  auto rows = Query("SALES",
                    "SELECT O.ORDERNO, O.AMOUNT, O.NOTE, C.SINCE, 7.0 / 2, 1e20, x'00ff'\n"
                    "FROM ORDERS O JOIN CUSTOMER C ON C.CUSTNO = O.CUSTNO ORDER BY O.ORDERNO");
  ASSERT_TRUE(rows);
  // Reals of a column without declared decimals: every digit the double has, "."
  // whatever the decimal separator (0.1 + 0.2 is not 0.3); NULL and empty text both
  // empty; ISO dates of DATE columns in the date format of the settings.
  EXPECT_EQ(*rows, (Rows{{"10", "12.5", "urgent", "15/03/2020", "3.5", "1e+20", "(BLOB)"},
                         {"11", "0.30000000000000004", "", "15/03/2020", "3.5", "1e+20", "(BLOB)"},
                         {"12", "1000000", "", "02/11/2021", "3.5", "1e+20", "(BLOB)"},
                         {"13", "2.5", "gift", "", "3.5", "1e+20", "(BLOB)"}}));
}

// A column that declares decimals shows every value with them, whatever SQLite stored
// (12.00 is kept as the integer 12) and whatever binary form a value has (2.675),
// rounded half away from zero; a REAL beside it shows its values as they are.
TEST_F(EngineTest, ValuesOfAColumnWithDeclaredDecimalsShowThem) {
  // P declares 2 decimals, while R is REAL with none. The values include an integer stored for
  // 12.00, a binary-inexact 2.675, a tiny negative, a NULL and 1e9.
  ExecFile(sales_,
           "CREATE TABLE PRICE(CODE TEXT, P NUMERIC(10,2), R REAL);"
           "INSERT INTO PRICE VALUES ('a', 12.00, 12), ('b', 2.675, 2.675), ('c', -0.004, 0.1),"
           " ('d', NULL, NULL), ('e', 1e9, 1e9)");
  TDatasetHolder dataset(Driver(), Open("SALES", "SELECT CODE, P, R FROM PRICE ORDER BY CODE"));
  ASSERT_TRUE(dataset);
  // Only P reports declared decimals. R's values show exactly as the engine holds them.
  EXPECT_EQ(dataset->FieldDecimals(1), 2);
  EXPECT_EQ(dataset->FieldDecimals(2), 0);
  EXPECT_EQ(ReadRows(*dataset.get()), (Rows{{"a", "12.00", "12"},
                                            {"b", "2.68", "2.675"},
                                            {"c", "0.00", "0.1"},
                                            {"d", "", ""},
                                            {"e", "1000000000.00", "1000000000"}}));
  dataset->First();
  // Lookup by name, in lower case, must apply the same decimals as lookup by position.
  EXPECT_EQ(dataset->FieldValueByName("p"), "12.00") << "by name as by position";
}

TEST_F(EngineTest, DatesFollowTheFormatSettingsAndOtherTextsStayAsStored) {
  // Valid values sit next to texts that are not dates or times ('yesterday', '2024-02-30',
  // '25:00'), a timestamp with milliseconds and one with a 'T' separator.
  ExecFile(sales_,
           "CREATE TABLE EVENTS(D DATE, T TIME, DT DATETIME);"
           "INSERT INTO EVENTS VALUES ('2024-02-29', '07:05', '2024-02-29 23:59:58.250'),"
           " ('yesterday', '25:00', '2024-02-29T08:00:00'), ('2024-02-30', NULL, '2024-01-01');");
  // A changed copy of the format settings: year first, with '.' in dates and 'h' in times. The
  // values below must follow it.
  TFormatSettings settings = FormatSettings();
  settings.ShortDateFormat = "yyyy.MM.dd";
  settings.DateSeparator = '.';
  settings.TimeSeparator = 'h';
  SetFormatSettings(settings);
  auto rows = Query("SALES", "SELECT D, T, DT FROM EVENTS");
  ASSERT_TRUE(rows);
  // Valid values are reformatted, 07:05 becoming 07h05h00, and milliseconds are dropped. A
  // date-only DATETIME gets no time part. Invalid texts come back as stored.
  EXPECT_EQ(*rows, (Rows{{"2024.02.29", "07h05h00", "2024.02.29 23h59h58"},
                         {"yesterday", "25:00", "2024.02.29 08h00h00"},
                         {"2024-02-30", "", "2024.01.01"}}));
}

// A bare table name resolves in the database of the statement's own alias.
TEST_F(EngineTest, BareTableNamesReadTheStatementsOwnDatabase) {
  // Both databases hold NOTES; the one attached first must not answer for the other.
  ASSERT_TRUE(Query("SALES", "SELECT * FROM NOTES"));
  EXPECT_EQ(Query("STOCK", "SELECT TXT FROM NOTES"), (Rows{{"from stock"}}));
  EXPECT_EQ(Query("SALES", "SELECT TXT FROM \"NOTES\""), (Rows{{"from sales"}}));
}

// ":ALIAS:TABLE" names a table of another database inside one statement. Each alias's table must
// join on PRODNO.
TEST_F(EngineTest, StatementJoiningTablesOfTwoAliasesRuns) {
  auto rows = Query("SALES",
                    "SELECT D1.ORDERNO, D2.LABEL\n"
                    "FROM\n :SALES:ORDERS D1,\n :STOCK:PRODUCT D2\n"
                    "WHERE D2.PRODNO = D1.PRODNO\nORDER BY D1.ORDERNO");
  EXPECT_EQ(rows, (Rows{{"10", "Chair"}, {"11", "Table"}, {"12", "Chair"}, {"13", "Lamp"}}));
  // Quoted references and joins written with JOIN read the same.
  EXPECT_EQ(Query("stock",
                  "SELECT COUNT(*) FROM \":SALES:ORDERS\" D1 LEFT OUTER JOIN \":STOCK:PRODUCT\" D2"
                  "  ON D1.PRODNO = D2.PRODNO WHERE D2.LABEL = 'Chair'"),
            (Rows{{"2"}}));
  EXPECT_TRUE(messages_.errors.empty());
}

// `GetFieldVar` runs a distinct query built with the given syntax. The rows are sorted because
// DISTINCT fixes no order.
TEST_F(EngineTest, DistinctValuesOfAColumn) {
  TSQLSyntaxProperties syntax;
  syntax.FieldQuoter = "\"";
  syntax.SQLCapabilities =
      TSetSQLCapabilities{scPrefixSourceField, scQuoteSourceField, scQuoteTableName};
  TDatasetHolder values(Driver(),
                        Driver().GetFieldVar("SALES", "CUSTOMER", "CITY", {}, {}, syntax));
  ASSERT_TRUE(values);
  Rows rows = ReadRows(*values.get());
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (Rows{{"Köln"}, {"Paris"}}));
  // The table may also come as the query engine names tables of another database.
  TDatasetHolder labels(Driver(),
                        Driver().GetQueryField("SALES", ":STOCK:PRODUCT", "LABEL", {}, {}, {}));
  ASSERT_TRUE(labels);
  labels->First();
  EXPECT_EQ(ReadRows(*labels.get()).size(), 3u);
}

// --- views ---

TEST_F(EngineTest, FirstRunWithAViewNameSucceedsWithoutAnEarlierView) {
  // The third argument is the view name. The statement creates the view, then the dataset reads
  // its rows under the view's column names.
  TDatasetHolder view(Driver(), Open("SALES",
                                     "CREATE VIEW _MX_SALES_JD_2\n(\nNUMBER, WHO) AS\n"
                                     "SELECT CUSTNO, NAME FROM CUSTOMER WHERE CUSTNO < 3",
                                     "_MX_SALES_JD_2"));
  ASSERT_TRUE(view);
  EXPECT_TRUE(messages_.errors.empty());
  EXPECT_EQ(view->FieldName(1), "WHO");
  EXPECT_EQ(ReadRows(*view.get()), (Rows{{"1", "Anna Müller"}, {"2", "Ben O'Brien"}}));
  // The view is stored in the database file, readable by anyone.
  ExecFile(sales_, "CREATE TABLE CHECKED AS SELECT * FROM _MX_SALES_JD_2");
}

TEST_F(EngineTest, FailedViewKeepsTheDropReport) {
  // A failed CREATE VIEW gives one error holding two parts, joined by a carriage return. The first
  // is the create failure; the second is the failed drop of the view that never existed.
  EXPECT_EQ(Open("SALES", "CREATE VIEW V1 AS SELECT * FROM NOPE", "V1"), nullptr);
  ASSERT_EQ(messages_.errors.size(), 1u);
  EXPECT_EQ(messages_.errors[0],
            "Erreur lors de l'éxecution de la requête : Error : no such table: SALES.NOPE\r"
            "Drop view error = no such view: SALES.V1");
}

// The same view name a second time must replace the first view without any error.
TEST_F(EngineTest, SecondRunWithTheSameViewNameReplacesTheView) {
  TDatasetHolder first(Driver(),
                       Open("SALES", "CREATE VIEW V AS SELECT CUSTNO FROM CUSTOMER", "V"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->RecordCount(), 3);
  TDatasetHolder second(
      Driver(), Open("SALES", "CREATE VIEW V AS\nSELECT NAME FROM CUSTOMER WHERE CUSTNO = 2", "V"));
  ASSERT_TRUE(second);
  EXPECT_TRUE(messages_.errors.empty());
  EXPECT_EQ(ReadRows(*second.get()), (Rows{{"Ben O'Brien"}}));
  // A later step reads the view as a table of the database.
  EXPECT_EQ(Query("STOCK", "SELECT NAME FROM :SALES:V"), (Rows{{"Ben O'Brien"}}));
  // Then the view goes with DropView, and a failed drop is no error; a database that
  // cannot be opened is.
  Driver().DropView("SALES", "V", {}, {});
  Driver().DropView("SALES", "V", {}, {});
  EXPECT_TRUE(messages_.errors.empty());
  EXPECT_THROW(Driver().DropView("NOWHERE", "V", {}, {}), EMxException);
  EXPECT_FALSE(Query("SALES", "SELECT * FROM V"));
}

// The view joins tables of two aliases, yet it is named under SALES.
TEST_F(EngineTest, ViewReadingTwoDatabasesIsAViewOfTheSession) {
  const char* sql =
      "CREATE VIEW _MX_Q_U_1 AS SELECT D1.ORDERNO, D2.LABEL FROM :SALES:ORDERS D1,"
      " :STOCK:PRODUCT D2 WHERE D1.PRODNO = D2.PRODNO";
  auto rows = Query("SALES", sql, "_MX_Q_U_1");
  ASSERT_TRUE(rows) << (messages_.errors.empty() ? "" : messages_.errors[0]);
  EXPECT_EQ(rows->size(), 4u);
  // Replaced on the next run, read by later steps through its database's name.
  EXPECT_EQ(Query("SALES", sql, "_MX_Q_U_1")->size(), 4u);
  EXPECT_EQ(Query("SALES", "SELECT LABEL FROM _MX_Q_U_1 WHERE ORDERNO = 13"), (Rows{{"Lamp"}}));
  EXPECT_EQ(Query("STOCK", "SELECT COUNT(*) FROM :SALES:_MX_Q_U_1"), (Rows{{"4"}}));
  EXPECT_TRUE(messages_.errors.empty());
  Driver().DropView("SALES", "_MX_Q_U_1", {}, {});
  EXPECT_FALSE(Query("SALES", "SELECT * FROM _MX_Q_U_1"));
}

TEST_F(EngineTest, ViewNameWithASelectWithoutHeader) {
  // With a view name but a plain SELECT, the statement still runs and answers its rows.
  auto rows = Query("SALES", "SELECT LABEL FROM :STOCK:PRODUCT WHERE PRODNO = 300", "LAMPS");
  EXPECT_EQ(rows, (Rows{{"Lamp"}}));
}

// --- failures ---

TEST_F(EngineTest, SqlFailureIsShownAndAnswersNone) {
  // Each failure returns null and records one error, prefixed with the query error text. The
  // missing table is named with its alias, as SALES.NOPE.
  EXPECT_EQ(Open("SALES", "SELECT * FROM NOPE"), nullptr);
  EXPECT_EQ(Open("SALES", "SELEKT 1"), nullptr);
  ASSERT_EQ(messages_.errors.size(), 2u);
  EXPECT_EQ(messages_.errors[0],
            "Erreur lors de l'éxecution de la requête : no such table: SALES.NOPE");
  EXPECT_EQ(messages_.errors[1],
            "Erreur lors de l'éxecution de la requête : near \"SELEKT\": syntax error");
}

// Covers three failures: an unknown alias, an alias whose file cannot be opened, and an alias of
// an unknown type. The relative path of BROKEN is shown resolved against the installation root.
TEST_F(EngineTest, ConnectionFailureIsShownAndAnswersNone) {
  EXPECT_EQ(Open("NOWHERE", "SELECT 1"), nullptr);
  WriteAliases("[BROKEN]\nType=SQLITE\nPath=missing/none.db\n[ODD]\nType=PARADOX\nPath=x\n");
  EXPECT_EQ(Open("BROKEN", "SELECT 1"), nullptr);
  EXPECT_EQ(Open("ODD", "SELECT 1"), nullptr);
  ASSERT_EQ(messages_.errors.size(), 3u);
  EXPECT_EQ(
      messages_.errors[0],
      "Erreur lors de l'éxecution de la requête : Alias de base de données inconnu : NOWHERE");
  EXPECT_EQ(messages_.errors[1],
            "Erreur lors de l'éxecution de la requête : Impossible d'ouvrir la base de données "
            "BROKEN (" +
                root_.Path() + "/missing/none.db) : unable to open database file");
  EXPECT_EQ(messages_.errors[2],
            "Erreur lors de l'éxecution de la requête : L'alias ODD a le type inconnu "
            "\"PARADOX\"");
  // OpenDatabase reports the same failure as a procedure error.
  EXPECT_FALSE(Driver().OpenDatabase("NOWHERE", {}, {}));
  ASSERT_EQ(messages_.errors.size(), 4u);
  EXPECT_EQ(messages_.errors[3],
            ErrorReportText("TMxDataset.OpenDatabase",
                            EMxException("Alias de base de données inconnu : NOWHERE")));
}

// A missing table in `GetFieldVar` and a missing column in `GetQueryField` are each reported under
// their own method name, carrying the SQLite error.
TEST_F(EngineTest, DistinctValuesFailureIsAProcedureError) {
  EXPECT_EQ(Driver().GetFieldVar("SALES", "NOPE", "X", {}, {}, {}), nullptr);
  EXPECT_EQ(Driver().GetQueryField("SALES", "CUSTOMER", "NOPE", {}, {}, {}), nullptr);
  ASSERT_EQ(messages_.errors.size(), 2u);
  EXPECT_EQ(messages_.errors[0],
            ErrorReportText("TMxBdeDataset.GetFieldVar",
                            ESqliteError("no such table: SALES.NOPE", SQLITE_ERROR)));
  EXPECT_EQ(messages_.errors[1],
            ErrorReportText("TMxBdeDataset.GetQueryField",
                            ESqliteError("no such column: NOPE", SQLITE_ERROR)));
}

// An empty file read as a table is reported as damaged, shorter than its header. The same message
// comes whether the directory is the alias or the path is written in FROM.
TEST_F(EngineTest, DirectoryTablesThatCannotBeReadSayWhy) {
  std::filesystem::create_directories(root_ / "tables");
  WriteBytes(root_ / "tables/CUSTOMER.DB", "");
  EXPECT_EQ(Open(root_ / "tables", "SELECT * FROM \"CUSTOMER.DB\""), nullptr);
  EXPECT_EQ(Open("SALES", "SELECT * FROM " + root_.Path() + "/tables/CUSTOMER.DB D1"), nullptr);
  ASSERT_EQ(messages_.errors.size(), 2u);
  std::string expected = "Erreur lors de l'éxecution de la requête : Le fichier de table " +
                         root_.Path() +
                         "/tables/CUSTOMER.DB est endommagé : il est plus court que son en-tête";
  EXPECT_EQ(messages_.errors[0], expected);
  EXPECT_EQ(messages_.errors[1], expected);
}

// Nothing but the engine driver is registered: its session reads table files by itself.
TEST_F(EngineTest, DirectoryTablesNeedNothingInstalled) {
  // The holder's scope ends before the file is read, so the dumping dataset is released first. The
  // dumped table is then read three ways: joined by its path from SALES, bare through the
  // directory alias with a trailing slash, and described by `GetTable`.
  std::string directory = root_ / "tables";
  std::filesystem::create_directories(directory);
  {
    TDatasetHolder customers(Driver(),
                             Open("SALES", "SELECT CUSTNO, CITY FROM CUSTOMER WHERE CUSTNO = 1"));
    ASSERT_TRUE(customers);
    customers->DumpTable(directory + "/CUSTOMER.DB");
  }
  auto rows = Query("SALES", "SELECT D2.CITY FROM :SALES:CUSTOMER D1, " + directory +
                                 "/CUSTOMER.DB D2 WHERE D1.CUSTNO = D2.CUSTNO");
  auto bare = Query(directory + "/", "SELECT CITY FROM CUSTOMER.DB");
  TDatasetHolder table(Driver(), Driver().GetTable(directory, "CUSTOMER.DB"));
  EXPECT_TRUE(messages_.errors.empty()) << messages_.errors.front();
  // The dump kept only the selected row, so each read gives its one city. The description has the
  // two dumped columns with their types.
  EXPECT_EQ(rows, (Rows{{"Köln"}}));
  EXPECT_EQ(bare, (Rows{{"Köln"}}));
  ASSERT_TRUE(table);
  EXPECT_EQ(table->FieldCount(), 2);
  EXPECT_EQ(table->FieldTypeName(0), "NUMBER");
  EXPECT_EQ(table->FieldTypeName(1), "ALPHA");
}

// Writing into a directory that does not exist reports a create error under
// "TMxBdeDataset.DumpTable". It must not create that directory.
TEST_F(EngineTest, DumpTableReportsWhyItCannotWrite) {
  TDatasetHolder dataset(Driver(), Open("SALES", "SELECT * FROM CUSTOMER"));
  ASSERT_TRUE(dataset);
  dataset->DumpTable(root_ / "missing/RESULT.DB");
  ASSERT_EQ(messages_.errors.size(), 1u);
  EXPECT_EQ(messages_.errors[0], ErrorReportText("TMxBdeDataset.DumpTable",
                                                 EFCreateError("Impossible de créer le fichier \"" +
                                                               (root_ / "missing/RESULT.DB") +
                                                               "\". No such file or directory")));
  EXPECT_FALSE(std::filesystem::exists(root_ / "missing"));
}

// --- connections and aliases ---

TEST_F(EngineTest, ConnectReusesTheConnectionWhateverTheLogin) {
  // Connections are kept per alias, ignoring case. A later login returns the same connection and
  // keeps the first login; a different alias gets another connection.
  auto& driver = dynamic_cast<TMxDriver&>(Driver());
  TObject* first = driver.Connect("sales", "u1", "p1");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(driver.Connect("SALES", "u2", "p2"), first);
  EXPECT_EQ(driver.Connect("Sales", "", ""), first);
  EXPECT_NE(driver.Connect("STOCK", "u2", "p2"), first);
  EXPECT_EQ(Driver().GetUserName("SALES"), "u1");
  EXPECT_EQ(Driver().GetPassword("SALES"), "p1");
  EXPECT_TRUE(Driver().OpenDatabase("SALES", "u3", "p3"));
  EXPECT_EQ(Driver().GetUserName("SALES"), "u1");
}

// Alias lookups ignore case. A directory path answers STANDARD, and an unknown alias answers empty
// texts.
TEST_F(EngineTest, LoginAndDriverTypeComeFromTheAliasFile) {
  EXPECT_EQ(Driver().GetUserName("sales"), "jdupont");
  EXPECT_EQ(Driver().GetPassword("sales"), "s3cret");
  EXPECT_EQ(Driver().GetUserName("STOCK"), "");
  EXPECT_EQ(Driver().GetDatabaseDriver("sales"), "SQLITE");
  EXPECT_EQ(Driver().GetDatabaseDriver(root_.Path()), "STANDARD");
  EXPECT_EQ(Driver().GetDatabaseDriver("NOWHERE"), "");
  EXPECT_EQ(Driver().GetPassword("NOWHERE"), "");
}

// The user alias file replaces STOCK's path and adds EXTRA. The names list keeps the
// installation's order and puts the new alias at the end.
TEST_F(EngineTest, UserAliasFileReplacesAndAddsAliases) {
  std::string other = root_ / "other.db";
  ExecFile(other, "CREATE TABLE NOTES(TXT TEXT); INSERT INTO NOTES VALUES ('from other');");
  WriteUserAliases("[STOCK]\nType=SQLITE\nPath=" + other + "\n[EXTRA]\nType=STANDARD\nPath=/tmp\n");
  EXPECT_EQ(Query("STOCK", "SELECT TXT FROM NOTES"), (Rows{{"from other"}}));
  std::vector<uint8_t> buffer(4096);
  Driver().GetDatabaseNames(buffer.data(), buffer.size());
  EXPECT_EQ(BufferNames(buffer), (std::vector<std::string>{"Sales", "STOCK", "EXTRA"}));
  EXPECT_EQ(Driver().GetDatabaseDriver("extra"), "STANDARD");
}

// 14 databases, each holding its own number. They are read twice round so that ones made room for
// earlier must be attached again.
TEST_F(EngineTest, ManyDatabasesInOneSession) {
  // More databases than SQLite attaches at once: the least recently used make room.
  std::string aliases;
  for (int i = 0; i < 14; ++i) {
    std::string file = root_ / ("db" + std::to_string(i) + ".db");
    ExecFile(file, "CREATE TABLE T(N INTEGER); INSERT INTO T VALUES (" + std::to_string(i) + ");");
    aliases += "[DB" + std::to_string(i) + "]\nType=SQLITE\nPath=" + file + "\n";
  }
  WriteAliases(aliases);
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 14; ++i)
      EXPECT_EQ(Query("DB" + std::to_string(i), "SELECT N FROM T"), (Rows{{std::to_string(i)}}));
  // A join across DB3 and DB12 adds 3 + 12 = 15.
  EXPECT_EQ(Query("DB0", "SELECT A.N + B.N FROM :DB3:T A, :DB12:T B"), (Rows{{"15"}}));
  EXPECT_TRUE(messages_.errors.empty());
}

// --- table descriptions ---

TEST_F(EngineTest, TableDescriptionWithTypesAndPrimaryKey) {
  // ITEM declares a unique constraint before the two-column primary key, and one column of each
  // mapped type.
  ExecFile(sales_,
           "CREATE TABLE ITEM(CODE VARCHAR(12), LINE SMALLINT, LABEL TEXT, PRICE NUMERIC(10,2),"
           " PICTURE BLOB, MADE DATETIME, OK BOOLEAN, UNIQUE(LABEL), PRIMARY KEY(CODE, LINE));");
  TDatasetHolder table(Driver(), Driver().GetTable("SALES", "ITEM"));
  ASSERT_TRUE(table);
  ASSERT_EQ(table->FieldCount(), 7);
  std::vector<std::string> types;
  for (int i = 0; i < table->FieldCount(); ++i) types.push_back(table->FieldTypeName(i));
  EXPECT_EQ(types, (std::vector<std::string>{"ALPHA", "NUMBER", "ALPHA", "NUMBER", "BLOB",
                                             "TIMESTAMP", "LOGICAL"}));
  EXPECT_EQ(table->FieldSize(0), 12);
  // NUMERIC(10,2): 10 digits, 2 of them decimals; no other column declares decimals
  EXPECT_EQ(table->FieldSize(3), 10);
  for (int i = 0; i < table->FieldCount(); ++i)
    EXPECT_EQ(table->FieldDecimals(i), i == 3 ? 2 : 0) << table->FieldName(i);
  // A table description is not an open result, so `Active` is false.
  EXPECT_FALSE(table->Active());
  // The unique constraint comes first in the table, the primary key wins.
  ASSERT_EQ(table->KeyFieldCount(), 2);
  EXPECT_EQ(table->KeyFieldName(0), "CODE");
  EXPECT_EQ(table->KeyFieldName(1), "LINE");
  EXPECT_EQ(table->KeyFieldName(2), "");
  EXPECT_EQ(table->KeyFieldName(-1), "");
}

// U has a plain index, a partial unique index, a two-column unique index, and then a single-column
// unique index. N has no index.
TEST_F(EngineTest, TableKeyIsTheRowidKeyOrElseTheFirstUniqueIndex) {
  ExecFile(sales_,
           "CREATE TABLE U(A INTEGER, B TEXT, C TEXT);"
           "CREATE INDEX U_PLAIN ON U(C);"
           "CREATE UNIQUE INDEX U_PART ON U(A) WHERE A > 0;"
           "CREATE UNIQUE INDEX U_FIRST ON U(B, C);"
           "CREATE UNIQUE INDEX U_SECOND ON U(A);"
           "CREATE TABLE N(X TEXT);");
  // CUSTOMER's key is CUSTNO.
  TDatasetHolder customer(Driver(), Driver().GetTable("SALES", "CUSTOMER"));
  ASSERT_TRUE(customer);
  EXPECT_EQ(customer->KeyFieldCount(), 1);
  EXPECT_EQ(customer->KeyFieldName(0), "CUSTNO");
  TDatasetHolder unique(Driver(), Driver().GetTable("SALES", "U"));
  ASSERT_TRUE(unique);
  auto* dataset = dynamic_cast<TMxBdeDataset*>(unique.get());
  ASSERT_NE(dataset, nullptr);
  // U's key is U_FIRST, columns B and C. The plain index and the partial unique index are skipped,
  // and U_SECOND comes after U_FIRST.
  EXPECT_EQ(dataset->GetKeyIndex(), "U_FIRST");
  EXPECT_EQ(unique->KeyFields.ToVector(), (std::vector<std::string>{"B", "C"}));
  TDatasetHolder none(Driver(), Driver().GetTable("SALES", "N"));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->KeyFieldCount(), 0);
}

TEST_F(EngineTest, TableDescriptionFailureIsAProcedureError) {
  // A missing table is a procedure error under "TMxBdeDriver.GetTable". An empty table name
  // instead gives a description with no fields.
  EXPECT_EQ(Driver().GetTable("SALES", "NOPE"), nullptr);
  ASSERT_EQ(messages_.errors.size(), 1u);
  EXPECT_EQ(messages_.errors[0],
            ErrorReportText("TMxBdeDriver.GetTable", EMxException("La table n'existe pas : NOPE")));
  TDatasetHolder empty(Driver(), Driver().GetTable("SALES", ""));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->FieldCount(), 0);
}

// --- name lists ---

TEST_F(EngineTest, TableNamesOfADatabaseAndOfADirectory) {
  // A database lists its tables by name.
  std::vector<uint8_t> buffer(4096);
  Driver().GetTableNames("SALES", buffer.data(), buffer.size());
  EXPECT_EQ(BufferNames(buffer), (std::vector<std::string>{"CUSTOMER", "NOTES", "ORDERS"}));
  std::filesystem::create_directories(root_ / "tables");
  // In a directory, only table files are listed, ordered without regard to case. readme.md and the
  // SUB.DB directory are left out.
  for (const char* file : {"ORDERS.dbf", "CUSTOMER.DB", "notes.TXT", "readme.md"})
    WriteBytes(root_ / ("tables/" + std::string(file)), "");
  std::filesystem::create_directories(root_ / "tables/SUB.DB");
  Driver().GetTableNames(root_ / "tables", buffer.data(), buffer.size());
  EXPECT_EQ(BufferNames(buffer),
            (std::vector<std::string>{"CUSTOMER.DB", "notes.TXT", "ORDERS.dbf"}));
}

// 300 extra tables named TABLE_NUMBER_1000 and up make the list far longer than the buffers.
TEST_F(EngineTest, NameListsLongerThanTheBufferAreCutByWholeEntries) {
  std::string sql;
  for (int i = 0; i < 300; ++i)
    sql += "CREATE TABLE TABLE_NUMBER_" + std::to_string(1000 + i) + "(X);";
  ExecFile(stock_, sql);
  // A count of 4 bytes, then a length byte and the characters of each name: NOTES and
  // PRODUCT, then TABLE_NUMBER_1000... of 17 characters each.
  auto fitting = [](size_t size) { return 2 + (size - 4 - (1 + 5) - (1 + 7)) / (1 + 17); };
  std::vector<uint8_t> memory(300, 0xAB);
  Driver().GetTableNames("STOCK", memory.data(), 200);
  // Bytes past the given size of 200 must keep their 0xAB fill.
  for (size_t i = 200; i < memory.size(); ++i) ASSERT_EQ(memory[i], 0xAB) << i;
  TStringList names;
  ASSERT_TRUE(BufferToStrings(memory.data(), 200, names));
  ASSERT_EQ(static_cast<size_t>(names.Count()), fitting(200));
  EXPECT_EQ(names[0], "NOTES");
  EXPECT_EQ(names[1], "PRODUCT");
  EXPECT_EQ(names[names.Count() - 1], "TABLE_NUMBER_" + std::to_string(1000 + names.Count() - 3));

  std::vector<uint8_t> full(4096);
  // For 4096 bytes, (4096 - 18) / 18 = 226, so 228 of the 302 names fit.
  Driver().GetTableNames("STOCK", full.data(), full.size());
  EXPECT_EQ(BufferNames(full).size(), fitting(full.size()));

  std::vector<uint8_t> tiny(3, 0xAB);
  Driver().GetTableNames("STOCK", tiny.data(), tiny.size());  // not even the count fits
  EXPECT_EQ(tiny, std::vector<uint8_t>(3, 0xAB));
}

TEST_F(EngineTest, DriverNamesStartWithStandard) {
  // STANDARD comes first in the list.
  std::vector<uint8_t> buffer(8096);
  Driver().GetDriverNames(buffer.data(), buffer.size());
  EXPECT_EQ(BufferNames(buffer), (std::vector<std::string>{"STANDARD", "SQLITE"}));
  // 14 bytes hold the 4-byte count plus STANDARD's 1 + 8 bytes, which is 13. SQLITE needs 7 more,
  // so it is cut.
  std::vector<uint8_t> small(14);
  Driver().GetDriverNames(small.data(), small.size());
  EXPECT_EQ(BufferNames(small), (std::vector<std::string>{"STANDARD"}));
}

// An unknown alias gives an empty list. The message is recorded without the query error prefix.
TEST_F(EngineTest, TableNamesFailureShowsTheMessageAndGivesAnEmptyList) {
  std::vector<uint8_t> buffer(4096, 0xAB);
  Driver().GetTableNames("NOWHERE", buffer.data(), buffer.size());
  EXPECT_EQ(BufferNames(buffer), std::vector<std::string>{});
  ASSERT_EQ(messages_.errors.size(), 1u);
  EXPECT_EQ(messages_.errors[0], "Alias de base de données inconnu : NOWHERE");
}

}  // namespace
}  // namespace sorbelin::testing
