// The ODBC engine driver in the test's process, against the throwaway PostgreSQL server
// and an SQLite database file through the SQLite3 ODBC driver: connections, queries and
// their cursors, the catalogue, the driver manager's lists and the failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datamodel/MxGlob.h"
#include "framework/MxFormatSettings.h"
#include "framework/MxServices.h"
#include "plugins/odbc/OdbcCursor.h"
#include "plugins/odbc/OdbcIntf.h"
#include "query/MxQuery.h"
#include "tests/datamodel/FakeDriver.h"
#include "tests/datamodel/ModelBuilding.h"
#include "tests/drivers/EngineTestSupport.h"
#include "tests/framework/StreamTestSupport.h"
#include "tests/plugins/odbc/OdbcTestSupport.h"

namespace sorbelin::testing {
namespace {

// Fixture for the ODBC engine driver. Server tables are built once per suite, and the SQLite file
// and odbc.ini once per process. Every test gets its own driver, message recorder, format settings
// and services scope, so connections, errors and login answers never carry over from one test to
// the next.
class OdbcDriverTest : public ::testing::Test {
 protected:
  // Each table is dropped before it is created, so tables left by an earlier run do not matter.
  // When the PostgreSQL server is not ready, nothing is built here and the check in SetUp decides.
  static void SetUpTestSuite() {
    if (!PgServer().Ready()) return;
    class TempDir work;
    // KINDS holds one row with a value of each type and one row that is all NULL, which
    // ColumnsTypesAndDisplayTexts reads in that order. CUSTOMER has three rows here, and tests
    // count 3 and look for "Carla Rossi".
    PgExec(
        "DROP TABLE IF EXISTS \"ORDERS\", \"CUSTOMER\", \"KINDS\";"
        "CREATE TABLE \"CUSTOMER\"(\"CUSTNO\" integer PRIMARY KEY, \"NAME\" varchar(40),"
        " \"CITY\" varchar(30));"
        "INSERT INTO \"CUSTOMER\" VALUES (1, 'Anna Müller', 'Köln'), (2, 'Ben O''Brien', 'Paris'),"
        " (3, 'Carla Rossi', 'Paris');"
        "CREATE TABLE \"ORDERS\"(\"ORDERNO\" integer, \"LINE\" integer,"
        " \"CUSTNO\" integer REFERENCES \"CUSTOMER\","
        " \"AMOUNT\" numeric(10,2), PRIMARY KEY (\"ORDERNO\", \"LINE\"));"
        "INSERT INTO \"ORDERS\" VALUES (10, 1, 1, 12.50), (11, 1, 2, 100), (12, 1, 3, 7.25);"
        "CREATE TABLE \"KINDS\"(\"T\" text, \"V\" varchar(12), \"I\" integer, \"B\" bigint,"
        " \"N\" numeric(12,3), \"F\" double precision, \"D\" date, \"TS\" timestamp,"
        " \"BY\" bytea);"
        "INSERT INTO \"KINDS\" VALUES ('long text', 'short', 42, 9000000000, 2.500, 0.1,"
        " '2024-03-15', '2024-03-15 10:30:00', '\\x0102'),"
        " (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);",
        work.Path());
    // The MariaDB copy has only two customers, and the second order has a NULL DAY.
    // MariaDbCatalogueValuesAndTextJoins relies on both: it expects two joined rows and an empty
    // date text in the second.
    MariaExec(
        "DROP TABLE IF EXISTS \"ORDERS\", \"CUSTOMER\";"
        "CREATE TABLE \"CUSTOMER\"(\"CUSTNO\" integer PRIMARY KEY, \"NAME\" varchar(40),"
        " \"CITY\" varchar(30));"
        "INSERT INTO \"CUSTOMER\" VALUES (1, 'Anna Müller', 'Köln'), (2, 'Ben O''Brien', 'Paris');"
        "CREATE TABLE \"ORDERS\"(\"ORDERNO\" integer, \"LINE\" integer, \"CUSTNO\" integer,"
        " \"AMOUNT\" decimal(10,2), \"DAY\" date, PRIMARY KEY (\"ORDERNO\", \"LINE\"),"
        " FOREIGN KEY (\"CUSTNO\") REFERENCES \"CUSTOMER\" (\"CUSTNO\"));"
        "INSERT INTO \"ORDERS\" VALUES (10, 1, 1, 12.50, '2024-03-15'), (11, 1, 2, 100, NULL);",
        work.Path());
  }

  // Releases the suite's directory with lite.db and odbc.ini once every test of the suite has run.
  static void TearDownTestSuite() { suite_.reset(); }

  void SetUp() override {
    REQUIRE_PG_SERVER();
    // One settings file for the whole suite: the driver manager keeps what it read.
    if (!suite_) {
      // Built on the first test that gets past the server check and kept to the end of the suite.
      // Later tests reuse the same path, so the settings the driver manager already read still
      // match the file.
      suite_ = std::make_unique<class TempDir>();
      // The recursive WITH counts N from 1 to 3000 and labels each row "row N".
      // LongResultsStreamInBlocksWithMovesBackAndBookmarks and ServerStoppedBetweenStepsOfARun
      // both expect exactly 3000 rows.
      ExecFile(*suite_ / "lite.db",
               "CREATE TABLE CUSTOMER(CUSTNO INTEGER PRIMARY KEY, NAME TEXT, CITY VARCHAR(30));"
               "INSERT INTO CUSTOMER VALUES (1, 'Anna Müller', 'Köln'), (2, 'Ben', 'Paris');"
               "CREATE TABLE NUMBERS(N INTEGER, LABEL TEXT);"
               "WITH RECURSIVE S(N) AS (SELECT 1 UNION ALL SELECT N + 1 FROM S WHERE N < 3000)"
               " INSERT INTO NUMBERS SELECT N, 'row ' || N FROM S");
      // beside SORBPG: the test database with its login in the data source, a port
      // where nothing listens, a database the server does not have (with the login, so
      // that the server gets as far as the database)
      std::string login =
          "Username=" + PgServer()["PG_USER"] + "\nPassword=" + PgServer()["PG_PASSWORD"] + "\n";
      // NamesAndDriverManagerLists expects the data sources after SORBPG and SORBMARIA in the
      // order written here: LITE, PGLOGIN, NOPORT, NODB. Adding or reordering a section changes
      // that expectation. NOPORT is the case where nothing listens on the port.
      WriteOdbcIni(*suite_ / "odbc.ini",
                   SqliteDataSource("LITE", *suite_ / "lite.db") + PgDataSource("PGLOGIN") + login +
                       "[NOPORT]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=1\n"
                       "Database=sorbtest\n"
                       "[NODB]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=" +
                       PgServer()["PG_PORT"] + "\nDatabase=nodb\n" + login);
    }
    // Called on every test, not only the first, so each test's driver reads the suite's odbc.ini.
    UseFixtureOdbcSettings(*suite_ / "odbc.ini");
  }

  // The test database's login.
  std::string User() const { return PgServer()["PG_USER"]; }
  // Both accessors read PgServer on each call, so the login always matches the running test
  // server.
  std::string Password() const { return PgServer()["PG_PASSWORD"]; }

  // A query through the driver, released at the end of the scope.
  TDatasetHolder Query(const std::string& dataSource, const std::string& sql,
                       const std::string& viewName = {}) {
    // The SQL goes to OpenQuery as a byte pointer and a size. The view name is empty except in
    // ViewStatementRunsAsAPlainQuery. The holder keeps driver_ beside the dataset so the dataset
    // is released through it.
    std::vector<uint8_t> buffer = SqlBuffer(sql);
    return TDatasetHolder(
        driver_, driver_.OpenQuery(buffer.data(), buffer.size(), dataSource, viewName, {}, {}));
  }

  // Static so that it outlives each fixture object. Only TearDownTestSuite resets it.
  static std::unique_ptr<class TempDir> suite_;
  TServicesScope services_;  // the login question of a test
  // A per-test working directory, which is also handed to PgServerControl when a test stops or
  // starts the server.
  class TempDir dir_;
  // A fresh driver per test: connections made by one test are never seen by the next.
  TMxOdbcDriver driver_;
  // Tests count messages_.errors to check that a failure was reported exactly once, or not at all.
  RecordingHandler messages_;
  TestFormatSettings format_;
};

// Out-of-class definition of the static member; it starts empty.
std::unique_ptr<class TempDir> OdbcDriverTest::suite_;

TEST_F(OdbcDriverTest, NamesAndDriverManagerLists) {
  EXPECT_EQ(driver_.GetDriverName(), "ODBC Driver");
  EXPECT_EQ(driver_.GetDriverVersion(), "1.1");
  // The names are matched without regard to case. "QD32ODBC2" is refused, which shows the whole
  // name must match and a prefix is not enough.
  for (const char* name : {"QD32ODBC", "qd32odbc", "MXDBODBC", "MxDbOdbc"})
    EXPECT_TRUE(TMxOdbcDriver::IsDriverFor(name)) << name;
  for (const char* name : {"QD32BDE", "ODBC", "", "QD32ODBC2"})
    EXPECT_FALSE(TMxOdbcDriver::IsDriverFor(name)) << name;

  // 4096 bytes holds the whole list of six names.
  std::vector<uint8_t> buffer(4096);
  driver_.GetDatabaseNames(buffer.data(), buffer.size());
  // The names come in the order of the sections in odbc.ini.
  EXPECT_EQ(BufferNames(buffer),
            (std::vector<std::string>{"SORBPG", "SORBMARIA", "LITE", "PGLOGIN", "NOPORT", "NODB"}));
  std::vector<uint8_t> drivers(8096);
  driver_.GetDriverNames(drivers.data(), drivers.size());
  EXPECT_EQ(BufferNames(drivers),
            (std::vector<std::string>{"PostgreSQL Unicode", "SQLite3", "MariaDB Unicode"}));
  // The lookup ignores case, and an unknown data source gives an empty driver name rather than a
  // failure.
  EXPECT_EQ(driver_.GetDatabaseDriver("sorbpg"), "PostgreSQL Unicode");
  EXPECT_EQ(driver_.GetDatabaseDriver("Lite"), "SQLite3");
  EXPECT_EQ(driver_.GetDatabaseDriver("SorbMaria"), "MariaDB Unicode");
  EXPECT_EQ(driver_.GetDatabaseDriver("NOWHERE"), "");

  // a buffer too small for the whole list keeps a valid list of the first names
  std::vector<uint8_t> small(4 + 7 + 3);
  // With too little room, the call stops at a whole name: the list keeps "SORBPG" and holds no
  // cut-off second name.
  driver_.GetDatabaseNames(small.data(), small.size());
  EXPECT_EQ(BufferNames(small), (std::vector<std::string>{"SORBPG"}));
}

TEST_F(OdbcDriverTest, SameDataSourceInAnotherCaseKeepsTheConnection) {
  // The returned object's identity is what the next Connect is compared with.
  TObject* first = driver_.Connect("SORBPG", User(), Password());
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(driver_.Connection()->Connected());
  // The handles are kept to prove that the second Connect reuses them rather than connecting
  // again.
  TOdbcHandlesPtr handles = driver_.Connection()->Handles();
  // Empty login and another case: the open connection answers with the same object.
  EXPECT_EQ(driver_.Connect("sorbpg", {}, {}), first);
  EXPECT_EQ(driver_.Connection()->Handles(), handles);  // not connected again
  // The login given to the first Connect is remembered and found under any case of the name.
  EXPECT_EQ(driver_.GetUserName("SorbPg"), User());
  EXPECT_EQ(driver_.GetPassword("SORBPG"), Password());

  // another data source closes the connection first; a result still open keeps working
  TDatasetHolder open = Query("sorbpg", "SELECT \"NAME\" FROM \"CUSTOMER\" ORDER BY 1");
  ASSERT_TRUE(open);
  // Connecting to LITE replaces the driver's connection.
  ASSERT_NE(driver_.Connect("LITE", {}, {}), nullptr);
  EXPECT_EQ(driver_.Connection()->DataSource, "LITE");
  EXPECT_TRUE(driver_.Connection()->Connected());
  EXPECT_EQ(open->FieldValue(0), "Anna Müller");
  open->Next();
  EXPECT_EQ(open->FieldValue(0), "Ben O'Brien");
  // The count is right even after the switch and after moving forward one row.
  EXPECT_EQ(open->RecordCount(), 3);  // a statement of its own on the old connection
  EXPECT_TRUE(messages_.errors.empty());
}

TEST_F(OdbcDriverTest, RefusedLoginAnswersAnUnconnectedConnectionAndFailsAtQueryTime) {
  // A refused password still yields a connection object; it is simply not connected.
  TObject* connection = driver_.Connect("SORBPG", User(), "not-the-password");
  ASSERT_NE(connection, nullptr);
  EXPECT_FALSE(driver_.Connection()->Connected());
  // OpenDatabase reports success and records no error, because the refusal is deferred until a
  // statement needs the connection.
  EXPECT_TRUE(driver_.OpenDatabase("SORBPG", User(), "not-the-password"));
  EXPECT_TRUE(messages_.errors.empty());

  TDatasetHolder answer = Query("SORBPG", "SELECT 1");
  EXPECT_FALSE(answer);
  ASSERT_EQ(messages_.errors.size(), 1u);
  const std::string& message = messages_.errors[0];
  // rfind with position 0 checks that the message starts with the query-error text.
  EXPECT_EQ(message.rfind("Erreur lors de l'éxecution de la requête : ", 0), 0u) << message;
  EXPECT_NE(message.find("password authentication failed"), std::string::npos) << message;
  // The message must not echo the wrong password.
  EXPECT_EQ(message.find("not-the-password"), std::string::npos) << "secret in " << message;
}

TEST_F(OdbcDriverTest, ConnectionWithoutLoginAsksTheHost) {
  std::vector<std::string> captions;
  // The host's answer fills user and password and returns true. The caption is kept to check that
  // it names the data source.
  services_->Login = [&](const std::string& caption, std::string& user, std::string& password) {
    captions.push_back(caption);
    user = User();
    password = Password();
    return true;
  };
  ASSERT_NE(driver_.Connect("SORBPG", {}, {}), nullptr);
  EXPECT_TRUE(driver_.Connection()->Connected());
  ASSERT_EQ(captions.size(), 1u);
  EXPECT_NE(captions[0].find("SORBPG"), std::string::npos);
  // a data source that needs no login does not ask
  ASSERT_NE(driver_.Connect("LITE", {}, {}), nullptr);
  // Still one caption: LITE connected without the question.
  EXPECT_EQ(captions.size(), 1u);

  // the host declines: no connection object is left, OpenDatabase reports the failure
  services_->Login = [](const std::string&, std::string&, std::string&) { return false; };
  // When the host declines, OpenDatabase fails, no connection is left, and a single message
  // carries the method name and the server's reason.
  EXPECT_FALSE(driver_.OpenDatabase("SORBPG", {}, {}));
  EXPECT_EQ(driver_.Connection(), nullptr);
  ASSERT_EQ(messages_.errors.size(), 1u);
  EXPECT_NE(messages_.errors[0].find("TMxDataset.OpenDatabase"), std::string::npos);
  EXPECT_NE(messages_.errors[0].find("no password supplied"), std::string::npos)
      << messages_.errors[0];
}

// Every failed connection says which data source and why; only a login the server
// refuses or misses (another login could succeed) asks the host's login question.
TEST_F(OdbcDriverTest, OnlyARefusedLoginAsksTheHost) {
  int asked = 0;
  // Counts questions and always answers with the right login.
  services_->Login = [&](const std::string&, std::string& user, std::string& password) {
    ++asked;
    user = User();
    password = Password();
    return true;
  };
  // a wrong password: asked, and the answer connects
  ASSERT_NE(driver_.Connect("SORBPG", User(), "not-the-password"), nullptr);
  // Asked once: the refusal of the wrong password triggered the question.
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(driver_.Connection()->Connected());
  // The connection keeps the host's password, not the one first given.
  EXPECT_EQ(driver_.Connection()->Password, Password());

  // no server on the port, a database the server lacks, a data source odbc.ini lacks:
  // nothing to ask, the caller gets the data source and the driver's reason
  struct Case {
    const char* dataSource;
    const char* reason;
  };
  for (const Case& test :
       {Case{"NOPORT", "Connection refused"}, Case{"NODB", "database \"nodb\" does not exist"},
        Case{"NOWHERE", "Data source name not found"}}) {
    SCOPED_TRACE(test.dataSource);
    // Cleared for each case so every failure is checked to produce exactly one message.
    messages_.errors.clear();
    EXPECT_FALSE(driver_.OpenDatabase(test.dataSource, {}, {}));
    EXPECT_EQ(driver_.Connection(), nullptr);
    ASSERT_EQ(messages_.errors.size(), 1u);
    const std::string& message = messages_.errors[0];
    // The message names the data source before the driver's reason.
    EXPECT_NE(message.find(std::string("Connexion impossible à la source de données ") +
                           test.dataSource + " : "),
              std::string::npos)
        << message;
    EXPECT_NE(message.find(test.reason), std::string::npos) << message;
  }
  // Still one question: none of the three failures asked for a login.
  EXPECT_EQ(asked, 1);

  // other drivers say it with the SQLSTATE of a refused authorisation
  EXPECT_TRUE(IsLoginRefusal("28000", "[MySQL] Access denied for user 'jd'"));
  EXPECT_TRUE(IsLoginRefusal("28P01", ""));
  EXPECT_FALSE(IsLoginRefusal("08001", "could not connect to server: Connection refused"));
}

TEST_F(OdbcDriverTest, StoppedServerAsksNoLoginAndNamesTheDataSource) {
  int asked = 0;
  services_->Login = [&](const std::string&, std::string& user, std::string& password) {
    ++asked;
    user = User();
    password = Password();
    return true;
  };
  // Everything that needs the stopped server runs before the restart, and all checks come after
  // it. An ASSERT that fails would otherwise leave the server stopped for the following tests.
  PgServerControl("stop", dir_.Path());
  // No login and no server: the failure is reported here, and no connection is left.
  bool withoutLogin = driver_.OpenDatabase("SORBPG", {}, {});
  TOdbcConnection* afterFailure = driver_.Connection();
  // with the caller's login, the query that needs the connection shows why it has none
  bool withLogin = driver_.OpenDatabase("SORBPG", User(), Password());
  TDatasetHolder answer = Query("SORBPG", "SELECT 1");
  PgServerControl("start", dir_.Path());

  EXPECT_FALSE(withoutLogin);
  EXPECT_EQ(afterFailure, nullptr);
  EXPECT_TRUE(withLogin);
  EXPECT_FALSE(answer);
  // The stopped server never triggered the login question.
  EXPECT_EQ(asked, 0);
  // Two messages: one from OpenDatabase without a login and one from the query. Each must name
  // SORBPG, the reason and the port, and must not contain the password.
  ASSERT_EQ(messages_.errors.size(), 2u);
  for (const std::string& message : messages_.errors) {
    EXPECT_NE(message.find("Connexion impossible à la source de données SORBPG : "),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("Connection refused"), std::string::npos) << message;
    EXPECT_NE(message.find("port " + PgServer()["PG_PORT"]), std::string::npos) << message;
    EXPECT_EQ(message.find(Password()), std::string::npos) << "secret in " << message;
  }
  // The query's message also starts with the query-error text.
  EXPECT_EQ(messages_.errors[1].rfind("Erreur lors de l'éxecution de la requête : ", 0), 0u)
      << messages_.errors[1];
}

// A host that cannot ask (the batch run) raises instead of answering: the user reads why
// the connection failed first, then where the data source's login is kept.
TEST_F(OdbcDriverTest, LoginQuestionThatCannotBeAnsweredFollowsTheReason) {
  // Throwing here stands for a host with nobody to ask. The driver must still report and not let
  // the exception escape.
  services_->Login = [](const std::string&, std::string&, std::string&) -> bool {
    throw EMxException("Nobody to ask for a login");
  };
  EXPECT_FALSE(driver_.OpenDatabase("SORBPG", {}, {}));
  EXPECT_EQ(driver_.Connection(), nullptr);
  // A refused password with a throwing host still yields an unconnected object, and the failure
  // surfaces at the query.
  ASSERT_NE(driver_.Connect("SORBPG", User(), "not-the-password"), nullptr);
  EXPECT_FALSE(driver_.Connection()->Connected());
  TDatasetHolder answer = Query("SORBPG", "SELECT 1");
  EXPECT_FALSE(answer);

  ASSERT_EQ(messages_.errors.size(), 2u);
  // A reference into messages_.errors; it stays valid because the vector is not changed inside the
  // loop.
  struct Expected {
    const std::string& message;
    const char* reason;
  };
  for (const Expected& shown : {Expected{messages_.errors[0], "no password supplied"},
                                Expected{messages_.errors[1], "password authentication failed"}}) {
    size_t named = shown.message.find("Connexion impossible à la source de données SORBPG : ");
    size_t reason = shown.message.find(shown.reason);
    size_t host = shown.message.find(
        "\nL'identifiant de la source de données SORBPG s'enregistre dans la base du modèle de "
        "données ou dans odbc.ini");
    // Each message must give the named data source, then the reason, then the line about where the
    // login is kept, in that order.
    ASSERT_NE(named, std::string::npos) << shown.message;
    ASSERT_NE(reason, std::string::npos) << shown.message;
    ASSERT_NE(host, std::string::npos) << shown.message;
    EXPECT_LT(named, reason) << shown.message;
    EXPECT_LT(reason, host) << shown.message;
  }
  EXPECT_EQ(messages_.errors[1].find("not-the-password"), std::string::npos);
}

// The data source holds the login (odbc.ini): nothing given, nothing asked.
TEST_F(OdbcDriverTest, DataSourceWithItsOwnLoginConnectsWithoutOne) {
  int asked = 0;
  // Counting questions and declining them: any question at all would fail the connection.
  services_->Login = [&](const std::string&, std::string&, std::string&) {
    ++asked;
    return false;
  };
  // PGLOGIN's Username and Password in odbc.ini are enough to connect with an empty login.
  ASSERT_TRUE(driver_.OpenDatabase("PGLOGIN", {}, {}));
  EXPECT_TRUE(driver_.Connection()->Connected());
  TDatasetHolder answer = Query("PGLOGIN", "SELECT count(*) FROM \"CUSTOMER\"");
  ASSERT_TRUE(answer) << (messages_.errors.empty() ? "" : messages_.errors[0]);
  EXPECT_EQ(answer->FieldValue(0), "3");
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(messages_.errors.empty());
}

TEST_F(OdbcDriverTest, ColumnsTypesAndDisplayTexts) {
  ASSERT_TRUE(driver_.OpenDatabase("SORBPG", User(), Password()));
  // NULLS LAST puts the row of values first and the all-NULL row second.
  TDatasetHolder kinds = Query("SORBPG", "SELECT * FROM \"KINDS\" ORDER BY \"I\" NULLS LAST");
  ASSERT_TRUE(kinds) << (messages_.errors.empty() ? "" : messages_.errors[0]);
  std::vector<std::string> types, names;
  for (int i = 0; i < kinds->FieldCount(); ++i) {
    types.push_back(kinds->FieldTypeName(i));
    names.push_back(kinds->FieldName(i));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"T", "V", "I", "B", "N", "F", "D", "TS", "BY"}));
  // text and varchar become ALPHA; integer, bigint, numeric and double become NUMBER; bytea
  // becomes BLOB.
  EXPECT_EQ(types, (std::vector<std::string>{"ALPHA", "ALPHA", "NUMBER", "NUMBER", "NUMBER",
                                             "NUMBER", "DATE", "TIMESTAMP", "BLOB"}));
  // varchar(12) reports its declared 12, while text has no declared length and reports 255.
  EXPECT_EQ(kinds->FieldSize(1), 12);
  EXPECT_EQ(kinds->FieldSize(0), 255);
  // The date column's display width is 10, the length of "15/03/2024".
  EXPECT_EQ(kinds->FieldDisplayWidth(6), 10);
  // numeric(12,3) declares 3 decimals; the timestamp's 6 fraction digits are no decimals
  for (int i = 0; i < kinds->FieldCount(); ++i)
    EXPECT_EQ(kinds->FieldDecimals(i), i == 4 ? 3 : 0) << kinds->FieldName(i);
  Rows rows = ReadRows(*kinds.get());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0],
            (std::vector<std::string>{"long text", "short", "42", "9000000000", "2.500", "0.1",
                                      "15/03/2024", "15/03/2024 10:30:00", "(BLOB)"}));
  EXPECT_EQ(rows[1], std::vector<std::string>(9, ""));  // NULL is empty text
  EXPECT_EQ(kinds->FieldValueByName("v"), "");
  // An index past the last column gives empty text rather than a failure.
  EXPECT_EQ(kinds->FieldValue(99), "");
}

TEST_F(OdbcDriverTest, LongResultsStreamInBlocksWithMovesBackAndBookmarks) {
  ASSERT_TRUE(driver_.OpenDatabase("SORBPG", User(), Password()));
  // bound blocks (every column narrow) on PostgreSQL, whole texts one row at a time on
  // SQLite (a TEXT column has no known width): the same moves must give the same rows
  struct Source {
    const char* dataSource;
    const char* sql;
    bool blocks;
  };
  // The PostgreSQL label is cast to varchar(20) so every column has a known width and the cursor
  // can bind blocks. SQLite's TEXT has none.
  for (const Source& source : {Source{"SORBPG",
                                      "SELECT n, ('row ' || n)::varchar(20) AS label"
                                      " FROM generate_series(1, 3000) n ORDER BY n",
                                      true},
                               Source{"LITE", "SELECT N, LABEL FROM NUMBERS ORDER BY N", false}}) {
    SCOPED_TRACE(source.dataSource);
    TDatasetHolder rows = Query(source.dataSource, source.sql);
    ASSERT_TRUE(rows) << (messages_.errors.empty() ? "" : messages_.errors.back());
    // The cursor is reached through the dataset wrapper to read how many rows a fetch brings.
    auto* cursor = dynamic_cast<TOdbcCursor*>(static_cast<TMxDataset*>(rows.get())->Dataset());
    ASSERT_NE(cursor, nullptr);
    // More than one row per fetch is expected only on PostgreSQL.
    EXPECT_EQ(cursor->BlockRows() > 1, source.blocks) << cursor->BlockRows();
    // The same moves and bookmarks must give the same rows whether the cursor fetches blocks or
    // single rows.
    CheckMovesOver3000Rows(*rows.get());
  }
  // an empty result
  TDatasetHolder none = Query("LITE", "SELECT N FROM NUMBERS WHERE N < 0");
  ASSERT_TRUE(none);
  // An empty result is at both ends at once, with a count of 0.
  EXPECT_TRUE(none->Eof());
  EXPECT_TRUE(none->Bof());
  EXPECT_EQ(none->RecordCount(), 0);
  EXPECT_TRUE(messages_.errors.empty());
}

TEST_F(OdbcDriverTest, SqlErrorShowsTheServersMessage) {
  ASSERT_TRUE(driver_.OpenDatabase("SORBPG", User(), Password()));
  TDatasetHolder answer = Query("SORBPG", "SELECT * FROM \"NOWHERE\"");
  EXPECT_FALSE(answer);
  ASSERT_EQ(messages_.errors.size(), 1u);
  // The query-error text comes with the server's own message about the missing relation.
  EXPECT_NE(messages_.errors[0].find("Erreur lors de l'éxecution de la requête : "),
            std::string::npos);
  EXPECT_NE(messages_.errors[0].find("relation \"NOWHERE\" does not exist"), std::string::npos)
      << messages_.errors[0];
  // the connection is still usable
  TDatasetHolder after = Query("SORBPG", "SELECT count(*) FROM \"CUSTOMER\"");
  ASSERT_TRUE(after) << messages_.errors.back();
  EXPECT_EQ(after->FieldValue(0), "3");

  // on SQLite too
  TDatasetHolder lite = Query("LITE", "SELECT * FROM NOWHERE");
  EXPECT_FALSE(lite);
  // The SQLite failure adds the second message, with that driver's own wording.
  ASSERT_EQ(messages_.errors.size(), 2u);
  EXPECT_NE(messages_.errors[1].find("no such table: NOWHERE"), std::string::npos)
      << messages_.errors[1];
}

TEST_F(OdbcDriverTest, ViewStatementRunsAsAPlainQuery) {
  struct Case {
    std::string sql, plain;
  };
  // Cases for PlainQueryText. The CREATE [OR REPLACE] [TEMP] VIEW [IF NOT EXISTS] name [(columns)]
  // AS head is cut off, with any case and quoted names holding spaces or parentheses. A plain
  // SELECT, CREATE TABLE ... AS and CREATE VIEWS are left unchanged.
  for (const Case& test : std::vector<Case>{
           {"CREATE VIEW _MX_B__1\n(\"Client\", \"Ville\") AS\nSELECT D.\"NAME\", D.\"CITY\" FROM "
            "T D",
            "SELECT D.\"NAME\", D.\"CITY\" FROM T D"},
           {"create or replace temp view \"a (b)\" as select 1", "select 1"},
           {"CREATE VIEW IF NOT EXISTS s.v AS SELECT 2", "SELECT 2"},
           {"SELECT 3", "SELECT 3"},
           {"CREATE TABLE X AS SELECT 4", "CREATE TABLE X AS SELECT 4"},
           {"CREATE VIEWS AS SELECT 5", "CREATE VIEWS AS SELECT 5"},
       })
    EXPECT_EQ(PlainQueryText(test.sql), test.plain) << test.sql;

  ASSERT_TRUE(driver_.OpenDatabase("SORBPG", User(), Password()));
  // Run with a view name, the statement still answers rows as a plain SELECT.
  TDatasetHolder view = Query("SORBPG",
                              "CREATE VIEW \"_MX_B__1\"\n(\"Client\") AS\nSELECT D.\"NAME\""
                              " FROM \"CUSTOMER\" D ORDER BY 1",
                              "_MX_B__1");
  ASSERT_TRUE(view) << (messages_.errors.empty() ? "" : messages_.errors[0]);
  EXPECT_EQ(ReadRows(*view.get()), (Rows{{"Anna Müller"}, {"Ben O'Brien"}, {"Carla Rossi"}}));
  driver_.DropView("SORBPG", "_MX_B__1", {}, {});  // nothing to drop, nothing reported
  std::vector<uint8_t> buffer(4096);
  driver_.GetTableNames("SORBPG", buffer.data(), buffer.size());
  std::vector<std::string> tables = BufferNames(buffer);
  // No view named _MX_B__1 appears among the server's tables.
  EXPECT_EQ(std::count(tables.begin(), tables.end(), "_MX_B__1"), 0);
  EXPECT_TRUE(messages_.errors.empty());
}

// MariaDB through its ODBC driver: the catalogue with the primary key, values as the
// other engines show them, and a session that joins texts with || (which MariaDB reads
// as a logical OR unless told otherwise) while keeping its other modes.
TEST_F(OdbcDriverTest, MariaDbCatalogueValuesAndTextJoins) {
  // The MariaDB login comes from the same server settings as PostgreSQL's.
  const std::string user = PgServer()["MARIA_USER"], password = PgServer()["MARIA_PASSWORD"];
  ASSERT_TRUE(driver_.OpenDatabase("SORBMARIA", user, password));
  std::vector<uint8_t> buffer(4096);
  driver_.GetTableNames("SORBMARIA", buffer.data(), buffer.size());
  std::vector<std::string> tables = BufferNames(buffer);
  for (const char* name : {"CUSTOMER", "ORDERS"})
    EXPECT_EQ(std::count(tables.begin(), tables.end(), name), 1) << name;
  TDatasetHolder orders(driver_, driver_.GetTable("SORBMARIA", "ORDERS"));
  ASSERT_TRUE(orders);
  ASSERT_EQ(orders->FieldCount(), 5);
  EXPECT_EQ(orders->FieldTypeName(3), "NUMBER");
  // decimal(10,2) reports 2 decimals, as numeric does on PostgreSQL.
  EXPECT_EQ(orders->FieldDecimals(3), 2);  // decimal(10,2)
  EXPECT_EQ(orders->FieldTypeName(4), "DATE");
  // Both columns of the composite key, in key order.
  ASSERT_EQ(orders->KeyFieldCount(), 2);
  EXPECT_EQ(orders->KeyFieldName(0), "ORDERNO");
  EXPECT_EQ(orders->KeyFieldName(1), "LINE");
  ASSERT_EQ(orders->ForeignKeys.size(), 1u);  // MariaDB's driver answers SQLForeignKeys
  EXPECT_EQ(orders->ForeignKeys[0].MasterTable, "CUSTOMER");
  EXPECT_EQ(orders->ForeignKeys[0].MasterColumns, std::vector<std::string>{"CUSTNO"});
  EXPECT_EQ(orders->ForeignKeys[0].DetailColumns, std::vector<std::string>{"CUSTNO"});

  // Backquoted names and || between texts. The result only joins names and cities if the session
  // reads || as concatenation, and the session's sql_mode is returned to check that.
  TDatasetHolder joined =
      Query("SORBMARIA",
            "SELECT `C`.`NAME` || ' (' || `C`.`CITY` || ')' AS `Client`, `O`.`AMOUNT`, `O`.`DAY`,"
            " @@SESSION.sql_mode AS `Modes` FROM `CUSTOMER` `C` JOIN `ORDERS` `O`"
            " ON `O`.`CUSTNO` = `C`.`CUSTNO` ORDER BY `O`.`ORDERNO`");
  ASSERT_TRUE(joined) << (messages_.errors.empty() ? "" : messages_.errors[0]);
  Rows rows = ReadRows(*joined.get());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "Anna Müller (Köln)");
  EXPECT_EQ(rows[1][0], "Ben O'Brien (Paris)");
  // Amounts are shown with the column's 2 decimals, so 100 becomes "100.00".
  EXPECT_EQ(rows[0][1], "12.50");  // the column's 2 decimals
  EXPECT_EQ(rows[1][1], "100.00");
  EXPECT_EQ(rows[0][2], "15/03/2024");
  // A NULL date is empty text.
  EXPECT_EQ(rows[1][2], "");
  // PIPES_AS_CONCAT is present, and STRICT_TRANS_TABLES is still there: the mode was added to the
  // session's modes, not put in their place.
  EXPECT_NE(rows[0][3].find("PIPES_AS_CONCAT"), std::string::npos) << rows[0][3];
  EXPECT_NE(rows[0][3].find("STRICT_TRANS_TABLES"), std::string::npos) << rows[0][3];

  // SQLite joins with || by itself and is left as it is
  TDatasetHolder lite = Query("LITE", "SELECT 'a' || 'b'");
  // Without any mode change, SQLite joins the two texts.
  ASSERT_TRUE(lite);
  EXPECT_EQ(ReadRows(*lite.get()), (Rows{{"ab"}}));
}

TEST_F(OdbcDriverTest, CatalogueTablesColumnsKeysAndDistinctValues) {
  ASSERT_TRUE(driver_.OpenDatabase("SORBPG", User(), Password()));
  std::vector<uint8_t> buffer(4096);
  driver_.GetTableNames("SORBPG", buffer.data(), buffer.size());
  std::vector<std::string> tables = BufferNames(buffer);
  for (const char* name : {"CUSTOMER", "ORDERS", "KINDS"})
    EXPECT_EQ(std::count(tables.begin(), tables.end(), name), 1) << name;

  // GetTable returns the table's description without opening it, so Active() is false.
  TDatasetHolder orders(driver_, driver_.GetTable("SORBPG", "ORDERS"));
  ASSERT_TRUE(orders);
  EXPECT_FALSE(orders->Active());
  ASSERT_EQ(orders->FieldCount(), 4);
  EXPECT_EQ(orders->FieldName(3), "AMOUNT");
  EXPECT_EQ(orders->FieldTypeName(3), "NUMBER");
  EXPECT_EQ(orders->FieldDecimals(3), 2);  // numeric(10,2)
  EXPECT_EQ(orders->FieldTypeName(0), "NUMBER");
  EXPECT_EQ(orders->FieldDecimals(0), 0);
  ASSERT_EQ(orders->KeyFieldCount(), 2);
  EXPECT_EQ(orders->KeyFieldName(0), "ORDERNO");
  EXPECT_EQ(orders->KeyFieldName(1), "LINE");
  // Positions outside the key, past the end or negative, give an empty name.
  EXPECT_EQ(orders->KeyFieldName(2), "");
  EXPECT_EQ(orders->KeyFieldName(-1), "");
  ASSERT_EQ(orders->ForeignKeys.size(), 1u);  // PostgreSQL's driver answers SQLForeignKeys
  EXPECT_EQ(orders->ForeignKeys[0].MasterTable, "CUSTOMER");
  EXPECT_EQ(orders->ForeignKeys[0].MasterColumns, std::vector<std::string>{"CUSTNO"});
  EXPECT_EQ(orders->ForeignKeys[0].DetailColumns, std::vector<std::string>{"CUSTNO"});
  // No key index name is reported for this table.
  EXPECT_EQ(static_cast<TMxOdbcDataset*>(orders.get())->GetKeyIndex(), "");

  // An unknown table gives a null holder and one message naming TMxOdbcDriver.GetTable.
  TDatasetHolder missing(driver_, driver_.GetTable("SORBPG", "NOWHERE"));
  EXPECT_FALSE(missing);
  ASSERT_EQ(messages_.errors.size(), 1u);
  EXPECT_NE(messages_.errors[0].find("TMxOdbcDriver.GetTable"), std::string::npos);

  TSQLSyntaxProperties syntax;
  // Double quotes for field names and the capabilities to prefix and quote source fields and quote
  // table names; this is the syntax GetFieldVar builds its statement with.
  syntax.FieldQuoter = "\"";
  syntax.SQLCapabilities = {scPrefixSourceField, scQuoteSourceField, scQuoteTableName};
  TDatasetHolder cities(
      driver_, driver_.GetFieldVar("sorbpg", "CUSTOMER", "CITY", User(), Password(), syntax));
  ASSERT_TRUE(cities);
  std::vector<std::string> values;
  for (const auto& row : ReadRows(*cities.get())) values.push_back(row[0]);
  // Sorted because the order of the distinct values is not part of the check. Paris appears twice
  // among the rows but once here.
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values, (std::vector<std::string>{"Köln", "Paris"}));
  // An unknown column fails with a message naming TMxOdbcDataset.GetQueryField.
  TDatasetHolder bad(driver_, driver_.GetQueryField("SORBPG", "CUSTOMER", "NOPE", {}, {}, syntax));
  EXPECT_FALSE(bad);
  EXPECT_NE(messages_.errors.back().find("TMxOdbcDataset.GetQueryField"), std::string::npos);

  // SQLite's catalogue through its driver
  TDatasetHolder lite(driver_, driver_.GetTable("LITE", "CUSTOMER"));
  ASSERT_TRUE(lite);
  // SQLite's TEXT column is reported as ALPHA, and its INTEGER PRIMARY KEY as the only key field.
  EXPECT_EQ(lite->FieldTypeName(1), "ALPHA");
  ASSERT_EQ(lite->KeyFieldCount(), 1);
  EXPECT_EQ(lite->KeyFieldName(0), "CUSTNO");
}

TEST_F(OdbcDriverTest, ServerStoppedInTheMiddleOfAResult) {
  ASSERT_TRUE(driver_.OpenDatabase("SORBPG", User(), Password()));
  // 200000 rows so that the result is still being read when the server stops.
  TDatasetHolder rows = Query("SORBPG", "SELECT n FROM generate_series(1, 200000) n");
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->FieldValue(0), "1");
  PgServerControl("stop", dir_.Path());
  // the rows already in the block come, then the next block fails with the reason
  std::string failure;
  // The loop is bounded by the row count so it ends even if Eof never comes. The failure is
  // expected as an exception.
  try {
    for (int i = 0; i < 200000 && !rows->Eof(); ++i) rows->Next();
  } catch (const std::exception& error) {
    failure = error.what();
  }
  // the next statement on the dead connection reports the server's state
  TDatasetHolder after = Query("SORBPG", "SELECT 1");
  // Restarted before any check, so a failed check does not leave the server stopped.
  PgServerControl("start", dir_.Path());
  EXPECT_FALSE(failure.empty()) << "reading on after the server stopped did not fail";
  EXPECT_FALSE(after);
  ASSERT_FALSE(messages_.errors.empty());
  EXPECT_NE(messages_.errors.back().find("Erreur lors de l'éxecution de la requête : "),
            std::string::npos);
  // The message carries more than the query-error text alone: the server's state follows it.
  EXPECT_GT(messages_.errors.back().size(),
            std::string("Erreur lors de l'éxecution de la requête : ").size());
  // closing a result of a dead connection is quiet
  size_t shown = messages_.errors.size();
  // Closing the result of a dead connection adds no message.
  rows->Close();
  EXPECT_FALSE(rows->Active());
  EXPECT_EQ(messages_.errors.size(), shown);
  // a new driver reaches the restarted server
  TMxOdbcDriver fresh;
  ASSERT_NE(fresh.Connect("SORBPG", User(), Password()), nullptr);
  EXPECT_TRUE(fresh.Connection()->Connected());
}

// A query run on two data sources through the engine driver: the server stops when the
// second step starts; that step reports the failure with the server's state, the third
// step (another data source) still gets its rows.
TEST_F(OdbcDriverTest, ServerStoppedBetweenStepsOfARun) {
  // The query classes and the engine's data source list from the installation directory are needed
  // before a query can run its steps.
  RegisterQueryClasses();
  DbEngDatasources().LoadFromFile(InstallDir() + "/ODBCDRIV.MXF");
  // While the scope lasts, every driver the steps create is an ODBC engine driver.
  DriverFactoryScope factory(
      [] { return std::unique_ptr<TIMxDriver>(std::make_unique<TMxOdbcDriver>()); });
  TMxDataModel model;
  AddTestTable(model, 1, "CUSTOMER", "SORBPG", {{"NAME", "Client"}, {"CITY", "Ville"}});
  // NUMBERS lives on LITE, so the third step does not depend on the PostgreSQL server.
  AddTestTable(model, 2, "NUMBERS", "LITE", {{"N", "Nombre", 'N'}});
  TMxDatabaseItem* pg = model.Databases->Add();
  pg->SetName("SORBPG");
  pg->DriverName = "PostgreSQL Unicode";
  // The model holds the PostgreSQL login; LITE needs none.
  pg->UserName = User();
  pg->Password = Password();
  TMxDatabaseItem* lite = model.Databases->Add();
  lite->SetName("LITE");
  lite->DriverName = "SQLite3";
  AddTestEntity(*model.Tables->Items(0), 1, "Clients", {"NAME", "CITY"});
  AddTestEntity(*model.Tables->Items(1), 2, "Nombres", {"N"});
  model.RebuildAllFields();
  model.SetCurrentSet(model.MainSet());

  auto query = std::make_unique<TMxQuery>();
  query->SetDataModel(&model);
  query->SetDomId(model.MainSet()->Id());
  // Each step gets the first field of its table's first entity.
  auto pick = [](TMxQueryStep& step, int table) {
    TMxDataModel& copy = *step.DataModel();
    step.AddToStep(copy.Tables->Items(table)->Entities->Items(0),
                   copy.Tables->Items(table)->Fields->Items(0));
    step.AllFields().Last()->SortRange = 0;
  };
  TMxQueryStep* first = query->AddStep();
  pick(*first, 0);
  TMxQueryStep* second = query->AddStep();
  pick(*second, 0);
  TMxQueryStep* third = query->AddStep();
  pick(*third, 1);
  bool stopped = false;
  // This hook stops the server as the second step starts, after the first has its answer.
  second->OnProgress = [&](TMxItem*, const std::string&) {
    PgServerControl("stop", dir_.Path());
    stopped = true;
  };
  query->RunSteps();
  // Restart first, then assert, so the server is never left stopped.
  if (stopped) PgServerControl("start", dir_.Path());
  ASSERT_TRUE(stopped);

  ASSERT_NE(first->Answer(), nullptr);
  EXPECT_EQ(first->Answer()->FieldValue(0), "Anna Müller");
  EXPECT_EQ(second->Answer(), nullptr);
  ASSERT_NE(third->Answer(), nullptr);
  // The third step, on the other data source, still gets all 3000 rows.
  EXPECT_EQ(third->Answer()->RecordCount(), 3000);
  // Only the second step failed, with one message that starts with the query-error text and
  // carries the server's state after it.
  ASSERT_EQ(messages_.errors.size(), 1u);
  const std::string prefix = "Erreur lors de l'éxecution de la requête : ";
  EXPECT_EQ(messages_.errors[0].rfind(prefix, 0), 0u) << messages_.errors[0];
  EXPECT_GT(messages_.errors[0].size(), prefix.size() + 10) << messages_.errors[0];

  query.reset();  // the answers go while their driver is there
  // The loaded data source list is cleared so later tests do not see it.
  DbEngDatasources().Clear();
}

}  // namespace
}  // namespace sorbelin::testing
