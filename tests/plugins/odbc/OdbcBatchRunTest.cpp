// Sorb32 /EXE -dbeng ODBC as a user runs it, with the engine library loaded from the
// installation directory: the same query on the throwaway PostgreSQL server, on an
// SQLite file through the SQLite3 ODBC driver and on the embedded engine writes the same
// text file; the failures a database gives show their server's message and the run goes
// on with the next step.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "destinations/MxDest.h"
#include "query/MxQuery.h"
#include "tests/datamodel/ModelBuilding.h"
#include "tests/drivers/EngineTestSupport.h"
#include "tests/framework/StreamTestSupport.h"
#include "tests/plugins/odbc/OdbcTestSupport.h"

namespace sorbelin::testing {
namespace {

namespace fs = std::filesystem;

// The shop in each database: the same rows, the amounts in each engine's decimal type.
const char* const kClientRows =
    "INSERT INTO \"CLIENT\" VALUES (1, 'Anna Müller', 'Köln'), (2, 'Ben O''Brien', 'Paris'),"
    " (3, 'Carla Rossi', 'Paris'), (4, 'Dan Lee', 'Lyon');";
const char* const kSaleRows =
    "INSERT INTO \"SALE\" VALUES (10, 1, 12.5), (11, 2, 100), (12, 3, 7.25), (13, 2, 20.5),"
    " (14, 1, 3), (15, 4, 1);";

class OdbcBatchRunTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!PgServer().Ready()) return;
    class TempDir work;
    PgExec(std::string("DROP TABLE IF EXISTS \"SALE\", \"CLIENT\";"
                       "CREATE TABLE \"CLIENT\"(\"CUSTNO\" integer PRIMARY KEY,"
                       " \"NAME\" varchar(40), \"CITY\" varchar(30));"
                       "CREATE TABLE \"SALE\"(\"SALENO\" integer PRIMARY KEY,"
                       " \"CUSTNO\" integer, \"AMOUNT\" numeric(10,2));") +
               kClientRows + kSaleRows,
           work.Path());
  }

  void SetUp() override {
    REQUIRE_PG_SERVER();
    RegisterQueryClasses();
    DestinationCatalogue().LoadFromFile(InstallDir() + "/ODBCDS32.MXF");
    fs::create_directories(dir_ / "config/sorbelin");
    ExecFile(dir_ / "shop.db",
             std::string("CREATE TABLE CLIENT(CUSTNO INTEGER PRIMARY KEY, NAME VARCHAR(40),"
                         " CITY VARCHAR(30));"
                         "CREATE TABLE SALE(SALENO INTEGER PRIMARY KEY, CUSTNO INTEGER,"
                         " AMOUNT REAL);") +
                 kClientRows + kSaleRows);
    // the embedded engine's alias and the ODBC data sources share the name SHOP
    WriteBytes(dir_ / "config/sorbelin/ALIASES.INI",
               "[SHOP]\nType=SQLITE\nPath=" + (dir_ / "shop.db") + "\n");
    WriteOdbcIni(dir_ / "pg.ini", PgDataSource("SHOP"));
    WriteOdbcIni(dir_ / "lite.ini", SqliteDataSource("SHOP", dir_ / "shop.db"));
  }
  void TearDown() override { DestroyDestinationCatalogue(); }

  // The model: CLIENT and SALE of the database SHOP linked by CUSTNO, the user jd, the
  // database's driver type (its SQL dialect) and login as given.
  void BuildModel(TMxDataModel& model, const std::string& driverType, const std::string& user,
                  const std::string& password) {
    AddTestTable(model, 1, "CLIENT", "SHOP",
                 {{"CUSTNO", "Numéro", 'N'}, {"NAME", "Client"}, {"CITY", "Ville"}});
    AddTestTable(model, 2, "SALE", "SHOP",
                 {{"CUSTNO", "N° client", 'N'}, {"AMOUNT", "Montant", 'N'}});
    AddTestLink(model, 1, 2, "CUSTNO", "CUSTNO");
    // a table of the model that no database holds
    AddTestTable(model, 3, "NOSUCHTABLE", "SHOP", {{"LABEL", "Libellé"}});
    TMxDatabaseItem* shop = model.Databases->Add();
    shop->SetName("SHOP");
    shop->DriverName = driverType;
    shop->UserName = user;
    shop->Password = password;
    AddTestEntity(*model.Tables->Items(0), 1, "Clients", {"NAME", "CITY"});
    AddTestEntity(*model.Tables->Items(1), 2, "Ventes", {"AMOUNT"});
    AddTestEntity(*model.Tables->Items(2), 3, "Absente", {"LABEL"});
    TMxUser* analyst = model.Users->Add();
    analyst->SetName("jd");
    analyst->SetPassword("secret");
    model.Groups->Items(0)->Users->Add()->SetName("jd");
    model.RebuildAllFields();
    model.SetCurrentSet(model.MainSet());
  }

  // Adds a step: the clients' names (sorted) and cities with the total of their sales
  // above 5, written to `output` (.TXT); `broken` adds a column of the table that no
  // database holds.
  TMxQueryStep* AddTotalsStep(TMxQuery& query, const std::string& output, bool broken = false) {
    TMxQueryStep* step = query.AddStep();
    TMxDataModel& copy = *step->DataModel();
    auto pick = [&](int table, int column) {
      step->AddToStep(copy.Tables->Items(table)->Entities->Items(0),
                      copy.Tables->Items(table)->Fields->Items(column));
      return step->AllFields().Last();
    };
    pick(0, 1)->SortRange = 0;
    pick(0, 2);
    TMxQueryField* total = pick(1, 1);
    total->SetTotal("sum");
    AddItem(*total->FormulaList, foSup);
    AddItem(*total->FormulaList, foConst, "5", 'N');
    if (broken) pick(2, 0);
    step->Destinations->FindByName("Ascii")->FileName = dir_ / output;
    return step;
  }

  // Saves the model and a query of the steps `build` adds.
  void SaveQuery(const std::string& driverType, const std::string& user,
                 const std::string& password, const std::function<void(TMxQuery&)>& build) {
    TMxDataModel model;
    BuildModel(model, driverType, user, password);
    model.SaveToFile(dir_ / "shop.mdd");
    model.SetFileName(dir_ / "shop.mdd");
    TMxQuery query;
    query.SetDataModel(&model);
    query.SetDomId(model.MainSet()->Id());
    query.ViewPrefix = "B";
    build(query);
    query.SaveToFile(dir_ / "shop.mqr");
  }

  // Sorb32 /EXE on the saved query; `engine` empty for the default engine, `odbcIni` the
  // data sources it sees.
  TRun Run(const std::string& engine, const std::string& odbcIni) {
    std::vector<std::string> arguments = {InstallDir() + "/Sorb32", "/EXE", dir_ / "shop.mqr",
                                          "-USER", "jd"};
    if (!engine.empty()) arguments.insert(arguments.end(), {"-dbeng", engine});
    return Spawn(arguments,
                 {"SORBELIN_PASSWORD=secret", "XDG_CONFIG_HOME=" + (dir_ / "config"),
                  "ODBCSYSINI=" + PgServer()["ODBCSYSINI"], "ODBCINI=" + odbcIni},
                 dir_.Path());
  }

  class TempDir dir_;
};

TEST_F(OdbcBatchRunTest, SameQueryGivesTheSameFileOnEveryEngine) {
  struct Engine {
    std::string label, engine, driverType, user, password, odbcIni;
  };
  std::vector<Engine> engines = {
      {"embedded", "", "SQLITE", "", "", dir_ / "lite.ini"},
      {"postgresql", "ODBC", "PostgreSQL Unicode", PgServer()["PG_USER"], PgServer()["PG_PASSWORD"],
       dir_ / "pg.ini"},
      {"sqlite-odbc", "ODBC", "SQLite3", "", "", dir_ / "lite.ini"},
  };
  std::vector<std::string> files;
  for (const Engine& engine : engines) {
    SCOPED_TRACE(engine.label);
    SaveQuery(engine.driverType, engine.user, engine.password,
              [&](TMxQuery& query) { AddTotalsStep(query, "out-" + engine.label); });
    TRun run = Run(engine.engine, engine.odbcIni);
    EXPECT_EQ(run.Status, 0) << run.Err;
    files.push_back(ReadBytes(dir_ / ("out-" + engine.label + ".TXT")));
  }
  // the rows as the database's figures give them, in code page 1252, every value
  // between the destination's delimiters
  std::string expected =
      "\"Client\";\"Ville\";\"Montant\"\r\n"
      "\"Anna M\xFCller\";\"K\xF6ln\";\"15.5\"\r\n"
      "\"Ben O'Brien\";\"Paris\";\"120.5\"\r\n"
      "\"Carla Rossi\";\"Paris\";\"7.25\"\r\n";
  EXPECT_EQ(files[0], expected);
  EXPECT_EQ(files[1], files[0]);
  EXPECT_EQ(files[2], files[0]);
}

TEST_F(OdbcBatchRunTest, FailuresShowTheServersMessageAndTheRunGoesOn) {
  // a table the server does not know: step 1 fails, step 2 writes its file
  SaveQuery("PostgreSQL Unicode", PgServer()["PG_USER"], PgServer()["PG_PASSWORD"],
            [&](TMxQuery& query) {
              AddTotalsStep(query, "broken", true);
              AddTotalsStep(query, "good");
            });
  TRun run = Run("ODBC", dir_ / "pg.ini");
  EXPECT_EQ(run.Status, 1) << run.Err;
  EXPECT_NE(run.Err.find("relation \"NOSUCHTABLE\" does not exist"), std::string::npos) << run.Err;
  EXPECT_FALSE(fs::exists(dir_ / "broken.TXT"));
  EXPECT_NE(ReadBytes(dir_ / "good.TXT").find("Carla Rossi"), std::string::npos);

  // a login the server refuses: every step reports it, nothing is written, no crash; the
  // run asked for a login it could not give, so it ends as a refused login
  SaveQuery("PostgreSQL Unicode", PgServer()["PG_USER"], "wrong-password", [&](TMxQuery& query) {
    AddTotalsStep(query, "refused1");
    AddTotalsStep(query, "refused2");
  });
  run = Run("ODBC", dir_ / "pg.ini");
  EXPECT_EQ(run.Status, 5) << run.Err;
  // once per step: the second step ran and met the same refusal
  size_t first = run.Err.find("password authentication failed");
  ASSERT_NE(first, std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("password authentication failed", first + 1), std::string::npos)
      << run.Err;
  // the data source and the reason first, then where such a login is kept (not the
  // model's -USER and -PASSWORD, which never reach the data source)
  size_t named = run.Err.find("Cannot connect to the data source SHOP: ");
  EXPECT_LT(named, first) << run.Err;
  size_t login = run.Err.find("The login of the data source SHOP is kept in");
  ASSERT_NE(login, std::string::npos) << run.Err;
  EXPECT_LT(first, login) << run.Err;
  EXPECT_EQ(run.Err.find("wrong-password"), std::string::npos) << "secret shown: " << run.Err;
  EXPECT_FALSE(fs::exists(dir_ / "refused1.TXT"));
  EXPECT_FALSE(fs::exists(dir_ / "refused2.TXT"));
}

// Neither the model nor the data source holds a login: the server's reason, then where
// the data source's login is kept, and the status of a missing login.
TEST_F(OdbcBatchRunTest, NoLoginAnywhereShowsTheReasonThenWhatToGive) {
  SaveQuery("PostgreSQL Unicode", "", "",
            [&](TMxQuery& query) { AddTotalsStep(query, "nologin"); });
  TRun run = Run("ODBC", dir_ / "pg.ini");
  EXPECT_EQ(run.Status, 5) << run.Err;
  size_t named = run.Err.find("Cannot connect to the data source SHOP: ");
  size_t reason = run.Err.find("no password supplied");
  size_t login = run.Err.find("The login of the data source SHOP is kept in");
  ASSERT_NE(named, std::string::npos) << run.Err;
  ASSERT_NE(reason, std::string::npos) << run.Err;
  ASSERT_NE(login, std::string::npos) << run.Err;
  EXPECT_LT(named, reason) << run.Err;
  EXPECT_LT(reason, login) << run.Err;
  EXPECT_FALSE(fs::exists(dir_ / "nologin.TXT"));
}

// The login lives in the data source (odbc.ini), none in the model: the run connects with
// it. With the server stopped, the same run names the data source with the driver's
// reason and asks for no login.
TEST_F(OdbcBatchRunTest, DataSourceLoginRunsAndAStoppedServerIsNamedWithItsReason) {
  WriteOdbcIni(dir_ / "own-login.ini", PgDataSource("SHOP") + "Username=" + PgServer()["PG_USER"] +
                                           "\nPassword=" + PgServer()["PG_PASSWORD"] + "\n");
  SaveQuery("PostgreSQL Unicode", "", "",
            [&](TMxQuery& query) { AddTotalsStep(query, "own-login"); });
  TRun run = Run("ODBC", dir_ / "own-login.ini");
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(ReadBytes(dir_ / "own-login.TXT").find("Carla Rossi"), std::string::npos) << run.Err;

  SaveQuery("PostgreSQL Unicode", "", "",
            [&](TMxQuery& query) { AddTotalsStep(query, "stopped"); });
  PgServerControl("stop", dir_.Path());
  run = Run("ODBC", dir_ / "own-login.ini");
  PgServerControl("start", dir_.Path());
  // the run failed, but no login was refused (another login would not have helped): the
  // status of a failed run, not that of a refused login
  EXPECT_EQ(run.Status, 1) << run.Err;
  EXPECT_NE(run.Err.find("Cannot connect to the data source SHOP: "), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("Connection refused"), std::string::npos) << run.Err;
  EXPECT_EQ(run.Err.find("Login required"), std::string::npos) << run.Err;
  EXPECT_EQ(run.Err.find(PgServer()["PG_PASSWORD"]), std::string::npos) << "secret: " << run.Err;
  EXPECT_FALSE(fs::exists(dir_ / "stopped.TXT"));
}

TEST_F(OdbcBatchRunTest, ViewStepRunsAsPlainQueryAndTableDestinationsWriteNothing) {
  SaveQuery("PostgreSQL Unicode", PgServer()["PG_USER"], PgServer()["PG_PASSWORD"],
            [&](TMxQuery& query) {
              TMxQueryStep* step = AddTotalsStep(query, "viewed");
              step->Destinations->GenerateView = true;
            });
  TRun run = Run("ODBC", dir_ / "pg.ini");
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(ReadBytes(dir_ / "viewed.TXT").find("Ben O'Brien"), std::string::npos) << run.Err;

  // the table destinations beside the text file: no table file under this engine, and
  // the run ends normally (whether their drivers are installed or not)
  SaveQuery("PostgreSQL Unicode", PgServer()["PG_USER"], PgServer()["PG_PASSWORD"],
            [&](TMxQuery& query) {
              TMxQueryStep* step = AddTotalsStep(query, "tables");
              step->Destinations->FindByName("Paradox")->FileName = dir_ / "table";
              step->Destinations->FindByName("dBASE")->FileName = dir_ / "table";
            });
  run = Run("ODBC", dir_ / "pg.ini");
  EXPECT_TRUE(run.Status == 0 || run.Status == 1) << run.Status << run.Err;
  EXPECT_NE(ReadBytes(dir_ / "tables.TXT").find("Ben O'Brien"), std::string::npos) << run.Err;
  EXPECT_FALSE(fs::exists(dir_ / "table.DB"));
  EXPECT_FALSE(fs::exists(dir_ / "table.DBF"));
  // no view was made on the server
  class TempDir work;
  TRun views = Spawn({"psql", "-X", "-At", "-h", "127.0.0.1", "-p", PgServer()["PG_PORT"], "-U",
                      PgServer()["PG_USER"], "-d", PgServer()["PG_DATABASE"], "-c",
                      "SELECT count(*) FROM pg_views WHERE schemaname = 'public'"},
                     {"PGPASSWORD=" + PgServer()["PG_PASSWORD"]}, work.Path());
  EXPECT_EQ(views.Out, "0\n") << views.Err;
}

// A statement the server works on for minutes: a signal has the driver cancel it
// (SQLCancel from the run's watcher thread), and the run ends at once as interrupted.
TEST_F(OdbcBatchRunTest, SignalCancelsTheStatementOnTheServer) {
  class TempDir work;
  PgExec(
      "CREATE OR REPLACE VIEW \"SLOWSALE\" AS SELECT \"CUSTNO\", \"AMOUNT\""
      " FROM \"SALE\", pg_sleep(600)",
      work.Path());
  struct TDropView {
    std::string dir;
    ~TDropView() { PgExec("DROP VIEW IF EXISTS \"SLOWSALE\"", dir); }
  } dropView{work.Path()};
  TMxDataModel model;
  BuildModel(model, "PostgreSQL Unicode", PgServer()["PG_USER"], PgServer()["PG_PASSWORD"]);
  model.Tables->Items(1)->SetName("SLOWSALE");
  model.SaveToFile(dir_ / "shop.mdd");
  model.SetFileName(dir_ / "shop.mdd");
  TMxQuery query;
  query.SetDataModel(&model);
  query.SetDomId(model.MainSet()->Id());
  TMxQueryStep* step = query.AddStep();
  TMxTable* sales = step->DataModel()->Tables->Items(1);
  step->AddToStep(sales->Entities->Items(0), sales->Fields->Items(1));
  step->Destinations->FindByName("Ascii")->FileName = dir_ / "slow";
  query.SaveToFile(dir_ / "shop.mqr");
  WriteBytes(dir_ / "slow.TXT", "previous");
  TRunningProgram run(
      {InstallDir() + "/Sorb32", "/EXE", dir_ / "shop.mqr", "-USER", "jd", "-dbeng", "ODBC"},
      {"SORBELIN_PASSWORD=secret", "XDG_CONFIG_HOME=" + (dir_ / "config"),
       "ODBCSYSINI=" + PgServer()["ODBCSYSINI"], "ODBCINI=" + (dir_ / "pg.ini")},
      dir_.Path(), false);
  ASSERT_TRUE(run.ReadUntil([](const std::string& err) {
    return err.find("Executing step 1") != std::string::npos;
  })) << run.Err();
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(), 143) << run.Err();
  EXPECT_NE(run.Err().find("Interrupted."), std::string::npos) << run.Err();
  EXPECT_EQ(ReadBytes(dir_ / "slow.TXT"), "previous");
}

}  // namespace
}  // namespace sorbelin::testing
