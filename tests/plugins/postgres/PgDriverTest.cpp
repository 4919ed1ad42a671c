// The PostgreSQL engine driver in the test's process, against the throwaway PostgreSQL
// server of the ODBC tests: connections by connection string and by service, logins,
// queries and their streaming cursors, the display of every usual type (the same as
// through the ODBC engine), the catalogue, cancellation and a server stopped under way.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "datamodel/MxGlob.h"
#include "framework/MxFormatSettings.h"
#include "framework/MxServices.h"
#include "plugins/odbc/OdbcCursor.h"
#include "plugins/odbc/OdbcIntf.h"
#include "plugins/postgres/PgCursor.h"
#include "plugins/postgres/PgIntf.h"
#include "tests/datamodel/FakeDriver.h"
#include "tests/drivers/EngineTestSupport.h"
#include "tests/framework/StreamTestSupport.h"
#include "tests/plugins/postgres/PgTestSupport.h"

namespace sorbelin::testing {
namespace {

class PgDriverTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!PgServer().Ready()) return;
    class TempDir work;
    PgExec(
        "DROP VIEW IF EXISTS \"PGPARIS\";"
        "DROP TABLE IF EXISTS \"PGORDERS\", \"PGCUSTOMER\", \"PGKINDS\";"
        "CREATE TABLE \"PGCUSTOMER\"(\"CUSTNO\" integer PRIMARY KEY, \"NAME\" varchar(40),"
        " \"CITY\" varchar(30));"
        "INSERT INTO \"PGCUSTOMER\" VALUES (1, 'Anna Müller', 'Köln'),"
        " (2, 'Ben O''Brien', 'Paris'), (3, 'Carla Rossi', 'Paris');"
        "CREATE VIEW \"PGPARIS\" AS SELECT \"NAME\" FROM \"PGCUSTOMER\" WHERE \"CITY\" = 'Paris';"
        "CREATE TABLE \"PGORDERS\"(\"ORDERNO\" integer, \"LINE\" smallint,"
        " \"CUSTNO\" integer REFERENCES \"PGCUSTOMER\","
        " \"AMOUNT\" numeric(10,2), PRIMARY KEY (\"LINE\", \"ORDERNO\"));"
        "CREATE TABLE \"PGKINDS\"(\"K\" integer, \"T\" text, \"V\" varchar(12), \"C\" char(3),"
        " \"S\" smallint, \"I\" integer, \"B\" bigint, \"N\" numeric(12,3), \"NN\" numeric,"
        " \"R\" real, \"F\" double precision, \"BO\" boolean, \"D\" date, \"TM\" time,"
        " \"TS\" timestamp, \"BY\" bytea, \"VV\" varchar, \"TZ\" timestamptz,"
        " \"TF\" timestamp(3), \"U\" uuid, \"NM\" name, \"J\" json, \"TT\" timetz);"
        "INSERT INTO \"PGKINDS\" VALUES"
        " (1, 'long text', 'short', 'ab', 7, 42, 9000000000, 2.500, -0.000, 1.5, 0.1, true,"
        "  '2024-03-15', '10:30:00', '2024-03-15 10:30:00', '\\x0102', 'free',"
        "  '2024-03-15 10:30:00+00', '2024-03-15 10:30:00.125',"
        "  'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', 'nm', '{\"a\": 1}', '10:30:00+02'),"
        " (2, 'Köln', '', 'x', -7, -42, -9000000000, -12.250, 1e20, -0.25, 1e300, false,"
        "  '1999-12-31', '23:59:59.5', '1999-12-31 23:59:59', '', 'é', '1999-12-31 23:59:59.5+02',"
        "  '1999-12-31 23:59:59', NULL, '', '[]', '23:59:59.5-05:30'),"
        " (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,"
        "  NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);",
        work.Path());
  }

  // The server is shared with the ODBC tests, which find no view but their own: the
  // suite's view goes with the suite.
  static void TearDownTestSuite() {
    suite_.reset();
    if (!PgServer().Ready()) return;
    class TempDir work;
    PgExec("DROP VIEW IF EXISTS \"PGPARIS\";", work.Path());
  }

  void SetUp() override {
    REQUIRE_PG_SERVER();
    // one set of client settings for the whole suite: no login in them unless a test
    // writes one
    if (!suite_) {
      suite_ = std::make_unique<class TempDir>();
      WriteBytes(*suite_ / "pg_service.conf",
                 PgService("SORBSVC") + PgService("SVCLOGIN", "user=" + User() + "\n") +
                     "[NOPORT]\nhost=127.0.0.1\nport=1\ndbname=sorbtest\n");
      WriteBytes(*suite_ / "pgpass", "");
    }
    WriteBytes(*suite_ / "pgpass", "");
    ::setenv("PGSERVICEFILE", (*suite_ / "pg_service.conf").c_str(), 1);
    ::setenv("PGSYSCONFDIR", suite_->Path().c_str(), 1);
    ::setenv("PGPASSFILE", (*suite_ / "pgpass").c_str(), 1);
    for (const char* name : {"PGUSER", "PGPASSWORD", "PGSERVICE", "PGHOST", "PGPORT"})
      ::unsetenv(name);
    UseFixtureOdbcSettings();
  }

  static std::string User() { return PgServer()["PG_USER"]; }
  static std::string Password() { return PgServer()["PG_PASSWORD"]; }
  static std::string Database() { return PgConnectionString(); }

  // ~/.pgpass for the test database (libpq refuses a file others may read).
  void WritePgpass() {
    std::string file = *suite_ / "pgpass";
    WriteBytes(file,
               "127.0.0.1:" + PgServer()["PG_PORT"] + ":*:" + User() + ":" + Password() + "\n");
    ::chmod(file.c_str(), 0600);
  }

  TDatasetHolder Query(TIMxDriver& driver, const std::string& database, const std::string& sql,
                       const std::string& viewName = {}) {
    std::vector<uint8_t> buffer = SqlBuffer(sql);
    return TDatasetHolder(
        driver, driver.OpenQuery(buffer.data(), buffer.size(), database, viewName, {}, {}));
  }
  TDatasetHolder Query(const std::string& sql) { return Query(driver_, Database(), sql); }
  std::string LastError() const {
    return messages_.errors.empty() ? std::string() : messages_.errors.back();
  }

  static std::unique_ptr<class TempDir> suite_;
  TServicesScope services_;
  class TempDir dir_;
  TMxPgDriver driver_;
  RecordingHandler messages_;
  TestFormatSettings format_;
};

std::unique_ptr<class TempDir> PgDriverTest::suite_;

TEST_F(PgDriverTest, NamesServicesAndDialect) {
  EXPECT_EQ(driver_.GetDriverName(), "PostgreSQL Driver");
  for (const char* name : {"QD32PG", "qd32pg", "Qd32Pg"})
    EXPECT_TRUE(TMxPgDriver::IsDriverFor(name)) << name;
  for (const char* name : {"QD32ODBC", "PG", "", "QD32PG2", "QD32BDE"})
    EXPECT_FALSE(TMxPgDriver::IsDriverFor(name)) << name;

  std::vector<uint8_t> buffer(4096);
  driver_.GetDatabaseNames(buffer.data(), buffer.size());
  EXPECT_EQ(BufferNames(buffer), (std::vector<std::string>{"SORBSVC", "SVCLOGIN", "NOPORT"}));
  driver_.GetDriverNames(buffer.data(), buffer.size());
  EXPECT_EQ(BufferNames(buffer), (std::vector<std::string>{"PostgreSQL"}));
  // every database speaks the dialect of the engine's reference file
  EXPECT_EQ(driver_.GetDatabaseDriver("SORBSVC"), "PostgreSQL");
  TDbEngDatasourceList dialects(nullptr);
  dialects.LoadFromFile(InstallDir() + "/PGDRIV.MXF");
  ASSERT_NE(dialects.FindDatasource("postgresql"), nullptr);
  ASSERT_NE(dialects.FindDatasource("STANDARD"), nullptr);
  EXPECT_EQ(dialects.FindDatasource("PostgreSQL")->FieldQuoter, "\"");
}

// The database entry is a connection string or a service; the login is the caller's or
// libpq's own (the service, ~/.pgpass).
TEST_F(PgDriverTest, ConnectionStringsServicesAndLogins) {
  struct Case {
    std::string label, database, user, password;
    bool pgpass;
  };
  for (const Case& test : std::vector<Case>{
           {"string with the caller's login", Database(), User(), Password(), false},
           {"URI", "postgresql://127.0.0.1:" + PgServer()["PG_PORT"] + "/sorbtest", User(),
            Password(), false},
           {"string with ~/.pgpass", PgConnectionString("user=" + User()), "", "", true},
           {"service with the caller's login", "SORBSVC", User(), Password(), false},
           {"service with its user and ~/.pgpass", "SVCLOGIN", "", "", true},
       }) {
    SCOPED_TRACE(test.label);
    if (test.pgpass) WritePgpass();
    TMxPgDriver driver;
    ASSERT_NE(driver.Connect(test.database, test.user, test.password), nullptr) << LastError();
    EXPECT_TRUE(driver.Connection()->Connected());
    TDatasetHolder answer = Query(driver, test.database, "SELECT count(*) FROM \"PGCUSTOMER\"");
    ASSERT_TRUE(answer) << LastError();
    EXPECT_EQ(answer->FieldValue(0), "3");
    // the login the model keeps is the one given, never one libpq found by itself
    EXPECT_EQ(driver.GetPassword(test.database), test.password);
    EXPECT_EQ(driver.GetUserName(test.database), test.user);
    WriteBytes(*suite_ / "pgpass", "");
  }
  EXPECT_TRUE(messages_.errors.empty()) << LastError();
}

TEST_F(PgDriverTest, SameEntryInAnotherCaseKeepsTheConnectionAndOpenResultsReadOn) {
  ASSERT_NE(driver_.Connect("SORBSVC", User(), Password()), nullptr);
  const TPgSessionsPtr sessions = driver_.Connection()->Sessions();
  EXPECT_NE(driver_.Connect("sorbsvc", {}, {}), nullptr);
  EXPECT_EQ(driver_.Connection()->Sessions(), sessions);  // not connected again

  // a result streaming on one server connection; the count, a second query and another
  // database meanwhile
  TDatasetHolder open = Query(driver_, "SORBSVC", "SELECT \"NAME\" FROM \"PGCUSTOMER\" ORDER BY 1");
  ASSERT_TRUE(open) << LastError();
  EXPECT_EQ(open->RecordCount(), 3);
  TDatasetHolder second = Query(driver_, "SORBSVC", "SELECT 2");
  ASSERT_TRUE(second) << LastError();
  EXPECT_EQ(second->FieldValue(0), "2");
  ASSERT_NE(driver_.Connect(Database(), User(), Password()), nullptr);
  EXPECT_EQ(driver_.Connection()->DataSource, Database());
  EXPECT_EQ(open->FieldValue(0), "Anna Müller");
  open->Next();
  EXPECT_EQ(open->FieldValue(0), "Ben O'Brien");
  open->Last();
  EXPECT_EQ(open->FieldValue(0), "Carla Rossi");
  EXPECT_TRUE(messages_.errors.empty()) << LastError();
}

TEST_F(PgDriverTest, RefusedLoginAnswersAnUnconnectedConnectionAndFailsAtQueryTime) {
  ASSERT_NE(driver_.Connect(Database(), User(), "not-the-password"), nullptr);
  EXPECT_FALSE(driver_.Connection()->Connected());
  EXPECT_TRUE(messages_.errors.empty());
  TDatasetHolder answer = Query("SELECT 1");
  EXPECT_FALSE(answer);
  ASSERT_EQ(messages_.errors.size(), 1u);
  const std::string& message = messages_.errors[0];
  EXPECT_EQ(message.rfind("Erreur lors de l'éxecution de la requête : ", 0), 0u) << message;
  EXPECT_NE(message.find("Connexion impossible à la source de données " + Database()),
            std::string::npos)
      << message;
  EXPECT_NE(message.find("password authentication failed"), std::string::npos) << message;
  EXPECT_EQ(message.find("not-the-password"), std::string::npos) << "secret in " << message;

  // a password written into the entry itself is never shown either
  messages_.errors.clear();
  std::string withPassword = PgConnectionString("user=" + User() + " password=not-the-password");
  EXPECT_FALSE(driver_.OpenDatabase(withPassword, {}, {}));
  ASSERT_EQ(messages_.errors.size(), 1u);
  EXPECT_NE(messages_.errors[0].find("password authentication failed"), std::string::npos)
      << messages_.errors[0];
  EXPECT_NE(messages_.errors[0].find("dbname=sorbtest"), std::string::npos) << messages_.errors[0];
  EXPECT_EQ(messages_.errors[0].find("not-the-password"), std::string::npos)
      << "secret in " << messages_.errors[0];
}

// Only a login the server refuses or misses asks the host's login question; every other
// failure names the entry with the reason.
TEST_F(PgDriverTest, OnlyARefusedLoginAsksTheHost) {
  int asked = 0;
  services_->Login = [&](const std::string& caption, std::string& user, std::string& password) {
    ++asked;
    EXPECT_NE(caption.find("SORBSVC"), std::string::npos) << caption;
    user = User();
    password = Password();
    return true;
  };
  ASSERT_NE(driver_.Connect("SORBSVC", {}, {}), nullptr);  // no password anywhere
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(driver_.Connection()->Connected());
  EXPECT_EQ(driver_.GetUserName("SORBSVC"), User());

  struct Case {
    std::string database, reason;
  };
  for (const Case& test : std::vector<Case>{
           {"NOPORT", "Connection refused"},
           {PgConnectionString("dbname=nodb user=" + User() + " password=" + Password()),
            "database \"nodb\" does not exist"},
           {"NOWHERE", "definition of service \"NOWHERE\" not found"}}) {
    SCOPED_TRACE(test.database);
    messages_.errors.clear();
    EXPECT_FALSE(driver_.OpenDatabase(test.database, {}, {}));
    EXPECT_EQ(driver_.Connection(), nullptr);
    ASSERT_EQ(messages_.errors.size(), 1u);
    EXPECT_NE(messages_.errors[0].find("Connexion impossible à la source de données "),
              std::string::npos)
        << messages_.errors[0];
    EXPECT_NE(messages_.errors[0].find(test.reason), std::string::npos) << messages_.errors[0];
    EXPECT_EQ(messages_.errors[0].find(Password()), std::string::npos) << messages_.errors[0];
  }
  EXPECT_EQ(asked, 1);

  // a host with nobody to ask: the reason, then where such a login is kept
  services_->Login = [](const std::string&, std::string&, std::string&) -> bool {
    throw EMxException("Nobody to ask for a login");
  };
  messages_.errors.clear();
  EXPECT_FALSE(driver_.OpenDatabase("SORBSVC", {}, {}));
  ASSERT_EQ(messages_.errors.size(), 1u);
  const std::string& message = messages_.errors[0];
  size_t reason = message.find("no password supplied");
  size_t where = message.find("pg_service.conf ou dans ~/.pgpass");
  ASSERT_NE(reason, std::string::npos) << message;
  ASSERT_NE(where, std::string::npos) << message;
  EXPECT_LT(reason, where) << message;
}

// Every usual type shows exactly as through the ODBC engine with the PostgreSQL ODBC
// driver: the same field types, sizes, widths and texts.
TEST_F(PgDriverTest, TypesShowAsThroughTheOdbcEngine) {
  const std::string sql = "SELECT * FROM \"PGKINDS\" ORDER BY \"K\"";
  TMxOdbcDriver odbc;
  ASSERT_TRUE(odbc.OpenDatabase("SORBPG", User(), Password()));
  ASSERT_TRUE(driver_.OpenDatabase(Database(), User(), Password()));
  TDatasetHolder viaOdbc = Query(odbc, "SORBPG", sql);
  TDatasetHolder native = Query(sql);
  ASSERT_TRUE(viaOdbc) << LastError();
  ASSERT_TRUE(native) << LastError();
  ASSERT_EQ(native->FieldCount(), viaOdbc->FieldCount());
  for (int i = 0; i < native->FieldCount(); ++i) {
    SCOPED_TRACE(native->FieldName(i));
    EXPECT_EQ(native->FieldName(i), viaOdbc->FieldName(i));
    EXPECT_EQ(native->FieldTypeName(i), viaOdbc->FieldTypeName(i));
    EXPECT_EQ(native->FieldSize(i), viaOdbc->FieldSize(i));
    EXPECT_EQ(native->FieldDecimals(i), viaOdbc->FieldDecimals(i));
    EXPECT_EQ(native->FieldDisplayWidth(i), viaOdbc->FieldDisplayWidth(i));
    // numeric(12,3) declares 3 decimals; a numeric of no declared scale, a timestamp's
    // fractions, a float declare none
    EXPECT_EQ(native->FieldDecimals(i), native->FieldName(i) == "N" ? 3 : 0);
  }
  Rows rows = ReadRows(*native.get());
  EXPECT_EQ(rows, ReadRows(*viaOdbc.get()));
  // and what they are, in the test's format settings
  ASSERT_EQ(rows.size(), 3u);
  std::vector<std::string> first(rows[0].begin(), rows[0].begin() + 17);
  EXPECT_EQ(first,
            (std::vector<std::string>{"1", "long text", "short", "ab ", "7", "42", "9000000000",
                                      "2.500", "0", "1.5", "0.1", "1", "15/03/2024", "10:30:00",
                                      "15/03/2024 10:30:00", "(BLOB)", "free"}));
  std::vector<std::string> nulls(rows[2].size(), "");
  nulls[0] = "3";
  EXPECT_EQ(rows[2], nulls);

  // the catalogue's description of the table is the same too
  TDatasetHolder tableOdbc(odbc, odbc.GetTable("SORBPG", "PGKINDS"));
  TDatasetHolder tableNative(driver_, driver_.GetTable(Database(), "PGKINDS"));
  ASSERT_TRUE(tableOdbc);
  ASSERT_TRUE(tableNative) << LastError();
  ASSERT_EQ(tableNative->FieldCount(), tableOdbc->FieldCount());
  for (int i = 0; i < tableNative->FieldCount(); ++i) {
    SCOPED_TRACE(tableNative->FieldName(i));
    EXPECT_EQ(tableNative->FieldTypeName(i), tableOdbc->FieldTypeName(i));
    EXPECT_EQ(tableNative->FieldSize(i), tableOdbc->FieldSize(i));
    EXPECT_EQ(tableNative->FieldDecimals(i), tableOdbc->FieldDecimals(i));
    EXPECT_EQ(tableNative->FieldDecimals(i), tableNative->FieldName(i) == "N" ? 3 : 0);
  }
}

// Rows come while the statement still runs on the server: the first rows of a statement
// that fails further on are read before its failure arrives. Moves back use the kept rows
// or run the statement again.
TEST_F(PgDriverTest, ResultsStreamAndMoveBack) {
  ASSERT_TRUE(driver_.OpenDatabase(Database(), User(), Password()));
  TDatasetHolder failing = Query("SELECT n, 1 / (4000 - n) AS q FROM generate_series(1, 5000) n");
  ASSERT_TRUE(failing) << "the whole result was read before the first row: " << LastError();
  EXPECT_EQ(failing->FieldValue(0), "1");
  std::string failure;
  try {
    for (int i = 0; i < 5000 && !failing->Eof(); ++i) failing->Next();
  } catch (const std::exception& error) {
    failure = error.what();
  }
  EXPECT_NE(failure.find("division by zero"), std::string::npos) << failure;
  EXPECT_EQ(failing->FieldValue(0), "3999");

  TDatasetHolder rows = Query(
      "SELECT n, ('row ' || n)::varchar(20) AS label FROM generate_series(1, 3000) n ORDER BY n");
  ASSERT_TRUE(rows) << LastError();
  CheckMovesOver3000Rows(*rows.get());
  // an empty result
  TDatasetHolder none = Query("SELECT n FROM generate_series(1, 3) n WHERE n < 0");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->Eof());
  EXPECT_EQ(none->RecordCount(), 0);
  // closing a result under way stops its statement at the server: one that would sleep
  // ten minutes after its first rows leaves the server's work (else the test's time limit
  // fails it); the connection serves on
  TDatasetHolder sleepy = Query(
      "SELECT n, pg_sleep(CASE WHEN n = 2000 THEN 600 ELSE 0 END) FROM generate_series(1, 3000) n");
  ASSERT_TRUE(sleepy) << LastError();
  EXPECT_EQ(sleepy->FieldValue(0), "1");
  sleepy->Close();
  for (;;) {
    TDatasetHolder working = Query(
        "SELECT count(*) FROM pg_stat_activity WHERE pid <> pg_backend_pid()"
        " AND state <> 'idle' AND query LIKE '%THEN 600 ELSE 0 END) FROM generate_series%'");
    ASSERT_TRUE(working) << LastError();
    if (working->FieldValue(0) == "0") break;
  }
  EXPECT_EQ(messages_.errors.size(), 0u) << LastError();
}

TEST_F(PgDriverTest, SqlErrorsAndViewStatements) {
  ASSERT_TRUE(driver_.OpenDatabase(Database(), User(), Password()));
  EXPECT_FALSE(Query("SELECT * FROM \"NOWHERE\""));
  ASSERT_EQ(messages_.errors.size(), 1u);
  EXPECT_EQ(messages_.errors[0].rfind("Erreur lors de l'éxecution de la requête : ", 0), 0u);
  EXPECT_NE(messages_.errors[0].find("relation \"NOWHERE\" does not exist"), std::string::npos)
      << messages_.errors[0];
  TDatasetHolder view = Query(driver_, Database(),
                              "CREATE VIEW \"_MX_B__1\"\n(\"Client\") AS\nSELECT D.\"NAME\""
                              " FROM \"PGCUSTOMER\" D ORDER BY 1",
                              "_MX_B__1");
  ASSERT_TRUE(view) << LastError();
  EXPECT_EQ(ReadRows(*view.get()), (Rows{{"Anna Müller"}, {"Ben O'Brien"}, {"Carla Rossi"}}));
  std::vector<uint8_t> buffer(4096);
  driver_.GetTableNames(Database(), buffer.data(), buffer.size());
  std::vector<std::string> tables = BufferNames(buffer);
  EXPECT_EQ(std::count(tables.begin(), tables.end(), "_MX_B__1"), 0);
  EXPECT_EQ(messages_.errors.size(), 1u) << LastError();
}

TEST_F(PgDriverTest, CatalogueTablesColumnsKeysAndDistinctValues) {
  ASSERT_TRUE(driver_.OpenDatabase(Database(), User(), Password()));
  std::vector<uint8_t> buffer(4096);
  driver_.GetTableNames(Database(), buffer.data(), buffer.size());
  std::vector<std::string> tables = BufferNames(buffer);
  for (const char* name : {"PGCUSTOMER", "PGORDERS", "PGKINDS", "PGPARIS"})
    EXPECT_EQ(std::count(tables.begin(), tables.end(), name), 1) << name;
  EXPECT_EQ(std::count(tables.begin(), tables.end(), "pg_class"), 0);
  // a view is described as a table, without a key
  TDatasetHolder paris(driver_, driver_.GetTable(Database(), "PGPARIS"));
  ASSERT_TRUE(paris) << LastError();
  ASSERT_EQ(paris->FieldCount(), 1);
  EXPECT_EQ(paris->FieldName(0), "NAME");
  EXPECT_EQ(paris->FieldTypeName(0), "ALPHA");
  EXPECT_EQ(paris->FieldSize(0), 40);
  EXPECT_EQ(paris->KeyFieldCount(), 0);

  for (const char* name : {"PGORDERS", "public.PGORDERS"}) {
    SCOPED_TRACE(name);
    TDatasetHolder orders(driver_, driver_.GetTable(Database(), name));
    ASSERT_TRUE(orders) << LastError();
    EXPECT_FALSE(orders->Active());
    ASSERT_EQ(orders->FieldCount(), 4);
    EXPECT_EQ(orders->FieldName(3), "AMOUNT");
    EXPECT_EQ(orders->FieldTypeName(3), "NUMBER");
    EXPECT_EQ(orders->FieldDecimals(3), 2);  // numeric(10,2)
    EXPECT_EQ(orders->FieldDecimals(0), 0);
    ASSERT_EQ(orders->KeyFieldCount(), 2);
    EXPECT_EQ(orders->KeyFieldName(0), "LINE");  // key order, not column order
    EXPECT_EQ(orders->KeyFieldName(1), "ORDERNO");
    // the foreign key the table declares, for the link analysis
    ASSERT_EQ(orders->ForeignKeys.size(), 1u);
    EXPECT_EQ(orders->ForeignKeys[0].MasterTable, "PGCUSTOMER");
    EXPECT_EQ(orders->ForeignKeys[0].MasterColumns, std::vector<std::string>{"CUSTNO"});
    EXPECT_EQ(orders->ForeignKeys[0].DetailColumns, std::vector<std::string>{"CUSTNO"});
  }
  EXPECT_FALSE(TDatasetHolder(driver_, driver_.GetTable(Database(), "NOWHERE")));
  ASSERT_EQ(messages_.errors.size(), 1u);
  EXPECT_NE(messages_.errors[0].find("TMxPgDriver.GetTable"), std::string::npos);
  EXPECT_NE(messages_.errors[0].find("NOWHERE"), std::string::npos);

  TSQLSyntaxProperties syntax;
  syntax.FieldQuoter = "\"";
  syntax.SQLCapabilities = {scPrefixSourceField, scQuoteSourceField, scQuoteTableName};
  TDatasetHolder cities(
      driver_, driver_.GetFieldVar(Database(), "PGCUSTOMER", "CITY", User(), Password(), syntax));
  ASSERT_TRUE(cities) << LastError();
  std::vector<std::string> values;
  for (const auto& row : ReadRows(*cities.get())) values.push_back(row[0]);
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values, (std::vector<std::string>{"Köln", "Paris"}));
  EXPECT_FALSE(TDatasetHolder(
      driver_, driver_.GetQueryField(Database(), "PGCUSTOMER", "NOPE", {}, {}, syntax)));
  EXPECT_NE(LastError().find("TMxPgDataset.GetQueryField"), std::string::npos) << LastError();
}

// The run being interrupted: another thread has the driver cancel the statement the
// server works on, and the query fails at once with the server's word.
TEST_F(PgDriverTest, CancelStopsTheStatementOnTheServer) {
  ASSERT_TRUE(driver_.OpenDatabase(Database(), User(), Password()));
  TMxPgDriver watcher;
  ASSERT_TRUE(watcher.OpenDatabase(Database(), User(), Password()));
  std::thread canceller([&] {
    // waits until the server runs the statement, then cancels it
    for (;;) {
      TDatasetHolder running = Query(watcher, Database(),
                                     "SELECT count(*) FROM pg_stat_activity WHERE state = 'active'"
                                     " AND query LIKE '%pg_sleep(600)%'"
                                     " AND pid <> pg_backend_pid()");
      if (!running || running->FieldValue(0) != "0") break;
    }
    driver_.Cancel();
  });
  TDatasetHolder slow = Query("SELECT 1 FROM pg_sleep(600)");
  canceller.join();
  EXPECT_FALSE(slow);
  EXPECT_NE(LastError().find("canceling statement due to user request"), std::string::npos)
      << LastError();
  // the connection serves on
  TDatasetHolder after = Query("SELECT 1");
  ASSERT_TRUE(after) << LastError();
}

TEST_F(PgDriverTest, ServerStoppedInTheMiddleOfAResult) {
  ASSERT_TRUE(driver_.OpenDatabase(Database(), User(), Password()));
  TDatasetHolder rows = Query(
      "SELECT n, pg_sleep(CASE WHEN n = 2000 THEN 600 ELSE 0 END)"
      " FROM generate_series(1, 3000) n");
  ASSERT_TRUE(rows) << LastError();
  EXPECT_EQ(rows->FieldValue(0), "1");
  PgServerControl("stop", dir_.Path());
  std::string failure;
  try {
    for (int i = 0; i < 3000 && !rows->Eof(); ++i) rows->Next();
  } catch (const std::exception& error) {
    failure = error.what();
  }
  TDatasetHolder after = Query("SELECT 1");
  std::string afterMessage = LastError();
  PgServerControl("start", dir_.Path());
  // the server's reason, then a connection that cannot be made again
  EXPECT_NE(failure.find("terminating connection due to administrator command"), std::string::npos)
      << failure;
  EXPECT_FALSE(after);
  EXPECT_NE(afterMessage.find("Connection refused"), std::string::npos) << afterMessage;
  size_t shown = messages_.errors.size();
  rows->Close();
  EXPECT_EQ(messages_.errors.size(), shown);
  // the restarted server is reached again by the same driver
  TDatasetHolder again = Query("SELECT 2");
  ASSERT_TRUE(again) << LastError();
  EXPECT_EQ(ReadRows(*again.get()), (Rows{{"2"}}));  // read to its end: the session waits

  // a server restarted while the connection waits: the next statement does not fail
  PgServerControl("stop", dir_.Path());
  PgServerControl("start", dir_.Path());
  TDatasetHolder restarted = Query("SELECT 3");
  ASSERT_TRUE(restarted) << LastError();
  EXPECT_EQ(restarted->FieldValue(0), "3");
}

}  // namespace
}  // namespace sorbelin::testing
