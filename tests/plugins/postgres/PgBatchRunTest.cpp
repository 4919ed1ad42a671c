// Sorb32 /EXE -dbeng PG as a user runs it, with the engine library loaded from the
// installation directory: the same query writes the same text file on the embedded
// engine, on PostgreSQL through the ODBC engine and through the PostgreSQL engine; a
// server stopped in the middle of a run is reported with its reason and leaves the
// destination's file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "destinations/MxDest.h"
#include "query/MxQuery.h"
#include "tests/datamodel/ModelBuilding.h"
#include "tests/drivers/EngineTestSupport.h"
#include "tests/framework/StreamTestSupport.h"
#include "tests/plugins/postgres/PgTestSupport.h"

namespace sorbelin::testing {
namespace {

namespace fs = std::filesystem;

// The shop in each database: the same rows, the amounts in each engine's decimal type,
// a client without a city.
const char* const kClientRows =
    "INSERT INTO \"PGCLIENT\" VALUES (1, 'Anna Müller', 'Köln'), (2, 'Ben O''Brien', 'Paris'),"
    " (3, 'Carla Rossi', NULL), (4, 'Dan Lee', 'Lyon');";
const char* const kSaleRows =
    "INSERT INTO \"PGSALE\" VALUES (10, 1, 12.5), (11, 2, 100), (12, 3, 7.25), (13, 2, 20.5),"
    " (14, 1, 3), (15, 4, 1);";

class PgBatchRunTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!PgServer().Ready()) return;
    class TempDir work;
    PgExec(std::string("DROP VIEW IF EXISTS \"PGSLOW\";"
                       "DROP TABLE IF EXISTS \"PGSALE\", \"PGCLIENT\";"
                       "CREATE TABLE \"PGCLIENT\"(\"CUSTNO\" integer PRIMARY KEY,"
                       " \"NAME\" varchar(40), \"CITY\" varchar(30));"
                       "CREATE TABLE \"PGSALE\"(\"SALENO\" integer PRIMARY KEY,"
                       " \"CUSTNO\" integer, \"AMOUNT\" numeric(10,2));") +
               kClientRows + kSaleRows +
               // many rows at once, then a statement the server works on for minutes
               "CREATE VIEW \"PGSLOW\" AS SELECT n AS \"CUSTNO\", n * 1.5 AS \"AMOUNT\""
               " FROM generate_series(1, 60000) n WHERE n <> 50000 OR pg_sleep(600) IS NULL",
           work.Path());
  }

  void SetUp() override {
    REQUIRE_PG_SERVER();
    RegisterQueryClasses();
    DestinationCatalogue().LoadFromFile(InstallDir() + "/ODBCDS32.MXF");
    fs::create_directories(dir_ / "config/sorbelin");
    ExecFile(dir_ / "shop.db",
             std::string("CREATE TABLE PGCLIENT(CUSTNO INTEGER PRIMARY KEY, NAME VARCHAR(40),"
                         " CITY VARCHAR(30));"
                         "CREATE TABLE PGSALE(SALENO INTEGER PRIMARY KEY, CUSTNO INTEGER,"
                         " AMOUNT REAL);") +
                 kClientRows + kSaleRows);
    // the embedded engine's alias, the ODBC data source and the PostgreSQL service share
    // the name SHOP
    WriteBytes(dir_ / "config/sorbelin/ALIASES.INI",
               "[SHOP]\nType=SQLITE\nPath=" + (dir_ / "shop.db") + "\n");
    WriteOdbcIni(dir_ / "pg.ini", PgDataSource("SHOP"));
    WriteOdbcIni(dir_ / "lite.ini", SqliteDataSource("SHOP", dir_ / "shop.db"));
    WriteBytes(dir_ / "pg_service.conf", PgService("SHOP"));
  }
  void TearDown() override { DestroyDestinationCatalogue(); }

  // The model: PGCLIENT and the sales table given of the database SHOP linked by CUSTNO,
  // the user jd, the database's driver type (its SQL dialect) and the server's login.
  void SaveModel(TMxDataModel& model, const std::string& driverType,
                 const std::string& sales = "PGSALE") {
    AddTestTable(model, 1, "PGCLIENT", "SHOP",
                 {{"CUSTNO", "Numéro", 'N'}, {"NAME", "Client"}, {"CITY", "Ville"}});
    AddTestTable(model, 2, sales, "SHOP",
                 {{"CUSTNO", "N° client", 'N'}, {"AMOUNT", "Montant", 'N'}});
    AddTestLink(model, 1, 2, "CUSTNO", "CUSTNO");
    TMxDatabaseItem* shop = model.Databases->Add();
    shop->SetName("SHOP");
    shop->DriverName = driverType;
    shop->UserName = driverType == "SQLITE" || driverType == "SQLite3" ? "" : PgServer()["PG_USER"];
    shop->Password =
        driverType == "SQLITE" || driverType == "SQLite3" ? "" : PgServer()["PG_PASSWORD"];
    AddTestEntity(*model.Tables->Items(0), 1, "Clients", {"NAME", "CITY"});
    AddTestEntity(*model.Tables->Items(1), 2, "Ventes", {"AMOUNT"});
    TMxUser* analyst = model.Users->Add();
    analyst->SetName("jd");
    analyst->SetPassword("secret");
    model.Groups->Items(0)->Users->Add()->SetName("jd");
    model.RebuildAllFields();
    model.SetCurrentSet(model.MainSet());
    model.SaveToFile(dir_ / "shop.mdd");
    model.SetFileName(dir_ / "shop.mdd");
  }

  // The query: the clients' names (sorted) and cities with the total of their sales
  // above 5, and every sale's amount, written to `output` (.TXT).
  void SaveTotalsQuery(const std::string& driverType, const std::string& output) {
    TMxDataModel model;
    SaveModel(model, driverType);
    TMxQuery query;
    query.SetDataModel(&model);
    query.SetDomId(model.MainSet()->Id());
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
    step->Destinations->FindByName("Ascii")->FileName = dir_ / output;
    query.SaveToFile(dir_ / "shop.mqr");
  }

  std::vector<std::string> Environment(const std::string& odbcIni) {
    return {"SORBELIN_PASSWORD=secret",
            "XDG_CONFIG_HOME=" + (dir_ / "config"),
            "ODBCSYSINI=" + PgServer()["ODBCSYSINI"],
            "ODBCINI=" + odbcIni,
            "PGSERVICEFILE=" + (dir_ / "pg_service.conf"),
            "PGSYSCONFDIR=" + dir_.Path()};
  }
  std::vector<std::string> Arguments(const std::string& engine) {
    std::vector<std::string> arguments = {InstallDir() + "/Sorb32", "/EXE", dir_ / "shop.mqr",
                                          "-USER", "jd"};
    if (!engine.empty()) arguments.insert(arguments.end(), {"-dbeng", engine});
    return arguments;
  }

  // How many statements of the server sleep, as psql prints it ("0\n" for none).
  std::string SleepingStatements() {
    TRun sleeping = Spawn({"psql", "-X", "-At", "-h", "127.0.0.1", "-p", PgServer()["PG_PORT"],
                           "-U", PgServer()["PG_USER"], "-d", PgServer()["PG_DATABASE"], "-c",
                           "SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep'"},
                          {"PGPASSWORD=" + PgServer()["PG_PASSWORD"]}, dir_.Path());
    EXPECT_EQ(sleeping.Status, 0) << sleeping.Err;
    return sleeping.Status == 0 ? sleeping.Out : "psql failed";
  }

  class TempDir dir_;
};

TEST_F(PgBatchRunTest, SameQueryGivesTheSameFileOnEveryEngine) {
  struct Engine {
    std::string label, engine, driverType, odbcIni;
  };
  std::vector<Engine> engines = {
      {"embedded", "", "SQLITE", dir_ / "lite.ini"},
      {"odbc", "ODBC", "PostgreSQL Unicode", dir_ / "pg.ini"},
      {"native", "PG", "PostgreSQL", dir_ / "pg.ini"},
  };
  std::vector<std::string> files;
  for (const Engine& engine : engines) {
    SCOPED_TRACE(engine.label);
    SaveTotalsQuery(engine.driverType, "out-" + engine.label);
    TRun run = Spawn(Arguments(engine.engine), Environment(engine.odbcIni), dir_.Path());
    EXPECT_EQ(run.Status, 0) << run.Err;
    files.push_back(ReadBytes(dir_ / ("out-" + engine.label + ".TXT")));
  }
  // the rows as the database's figures give them, in code page 1252, every value
  // between the destination's delimiters, no city as an empty value
  EXPECT_EQ(files[0],
            "\"Client\";\"Ville\";\"Montant\"\r\n"
            "\"Anna M\xFCller\";\"K\xF6ln\";\"15.5\"\r\n"
            "\"Ben O'Brien\";\"Paris\";\"120.5\"\r\n"
            "\"Carla Rossi\";\"\";\"7.25\"\r\n");
  EXPECT_EQ(files[1], files[0]);
  EXPECT_EQ(files[2], files[0]);
}

TEST_F(PgBatchRunTest, UnreachableServerIsNamedWithItsReason) {
  WriteBytes(dir_ / "pg_service.conf", "[SHOP]\nhost=127.0.0.1\nport=1\ndbname=sorbtest\n");
  SaveTotalsQuery("PostgreSQL", "unreachable");
  TRun run = Spawn(Arguments("PG"), Environment(dir_ / "pg.ini"), dir_.Path());
  EXPECT_EQ(run.Status, 1) << run.Err;
  EXPECT_NE(run.Err.find("Cannot connect to the data source SHOP: "), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("Connection refused"), std::string::npos) << run.Err;
  EXPECT_EQ(run.Err.find(PgServer()["PG_PASSWORD"]), std::string::npos) << "secret: " << run.Err;
  EXPECT_FALSE(fs::exists(dir_ / "unreachable.TXT"));
}

// The server stops while the run writes the rows it streams: the run ends with the
// server's reason and the destination's file is the one from before.
TEST_F(PgBatchRunTest, ServerStoppedInTheMiddleOfARunLeavesTheFileAsItWas) {
  TMxDataModel model;
  SaveModel(model, "PostgreSQL", "PGSLOW");
  TMxQuery query;
  query.SetDataModel(&model);
  query.SetDomId(model.MainSet()->Id());
  TMxQueryStep* step = query.AddStep();
  TMxTable* sales = step->DataModel()->Tables->Items(1);
  step->AddToStep(sales->Entities->Items(0), sales->Fields->Items(1));
  step->Destinations->FindByName("Ascii")->FileName = dir_ / "slow";
  query.SaveToFile(dir_ / "shop.mqr");
  WriteBytes(dir_ / "slow.TXT", "previous");

  TRunningProgram run(Arguments("PG"), Environment(dir_ / "pg.ini"), dir_.Path(), false);
  ASSERT_TRUE(run.ReadUntil([](const std::string& err) {
    return err.find("Executing step 1") != std::string::npos;
  })) << run.Err();
  // the server has sent the rows before the pause when it sleeps
  class TempDir work;
  while (SleepingStatements() == "0\n") {
  }
  PgServerControl("stop", work.Path());
  int status = run.Wait();
  PgServerControl("start", work.Path());
  EXPECT_EQ(status, 1) << run.Err();
  EXPECT_NE(run.Err().find("terminating connection due to administrator command"),
            std::string::npos)
      << run.Err();
  EXPECT_EQ(ReadBytes(dir_ / "slow.TXT"), "previous");
}

// A statement the server works on for minutes: a signal has the driver cancel it, and
// the run ends at once as interrupted.
TEST_F(PgBatchRunTest, SignalCancelsTheStatementOnTheServer) {
  TMxDataModel model;
  SaveModel(model, "PostgreSQL", "PGSLOW");
  TMxQuery query;
  query.SetDataModel(&model);
  query.SetDomId(model.MainSet()->Id());
  TMxQueryStep* step = query.AddStep();
  TMxTable* sales = step->DataModel()->Tables->Items(1);
  step->AddToStep(sales->Entities->Items(0), sales->Fields->Items(1));
  // sorted: the server reads every row, the pause included, before it sends one
  step->AllFields().Last()->SortRange = 0;
  step->Destinations->FindByName("Ascii")->FileName = dir_ / "sorted";
  query.SaveToFile(dir_ / "shop.mqr");
  WriteBytes(dir_ / "sorted.TXT", "previous");
  TRunningProgram run(Arguments("PG"), Environment(dir_ / "pg.ini"), dir_.Path(), false);
  ASSERT_TRUE(run.ReadUntil([](const std::string& err) {
    return err.find("Executing step 1") != std::string::npos;
  })) << run.Err();
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(), 143) << run.Err();
  EXPECT_NE(run.Err().find("Interrupted."), std::string::npos) << run.Err();
  EXPECT_EQ(ReadBytes(dir_ / "sorted.TXT"), "previous");
  // the server stopped the statement rather than sleep on for a client that is gone
  EXPECT_EQ(SleepingStatements(), "0\n");
}

}  // namespace
}  // namespace sorbelin::testing
