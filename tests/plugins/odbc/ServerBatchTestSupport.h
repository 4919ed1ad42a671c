// The shop of the server engines' batch tests: Sorb32 /EXE as a user runs it, the engine
// library loaded from the installation directory. The same rows are in the throwaway
// PostgreSQL and MariaDB servers (server-fixture.sh) and in an SQLite file, reached under
// the one name SHOP by the embedded engine (an alias), the ODBC engine (a data source, on
// either server or on the file) and the PostgreSQL engine (a service of pg_service.conf).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "destinations/MxDest.h"
#include "query/MxQuery.h"
#include "tests/datamodel/ModelBuilding.h"
#include "tests/drivers/EngineTestSupport.h"
#include "tests/framework/StreamTestSupport.h"
#include "tests/plugins/odbc/OdbcTestSupport.h"

namespace sorbelin::testing {

// The shop in each database: the same rows, the amounts in each engine's decimal type, a
// client without a city.
inline constexpr const char* kShopClientRows =
    "INSERT INTO \"CLIENT\" VALUES (1, 'Anna Müller', 'Köln'), (2, 'Ben O''Brien', 'Paris'),"
    " (3, 'Carla Rossi', NULL), (4, 'Dan Lee', 'Lyon');";
inline constexpr const char* kShopSaleRows =
    "INSERT INTO \"SALE\" VALUES (10, 1, 12.5), (11, 2, 100), (12, 3, 7.25), (13, 2, 20.5),"
    " (14, 1, 3), (15, 4, 1);";

class ServerBatchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!PgServer().Ready()) return;
    class TempDir work;
    PgExec(std::string("DROP VIEW IF EXISTS \"SLOWSALE\";"
                       "DROP TABLE IF EXISTS \"SALE\", \"CLIENT\";"
                       "CREATE TABLE \"CLIENT\"(\"CUSTNO\" integer PRIMARY KEY,"
                       " \"NAME\" varchar(40), \"CITY\" varchar(30));"
                       "CREATE TABLE \"SALE\"(\"SALENO\" integer PRIMARY KEY,"
                       " \"CUSTNO\" integer, \"AMOUNT\" numeric(10,2));") +
               kShopClientRows + kShopSaleRows +
               // many rows at once, then a pause of ten minutes at the server
               "CREATE VIEW \"SLOWSALE\" AS SELECT n AS \"CUSTNO\", n * 1.5 AS \"AMOUNT\""
               " FROM generate_series(1, 60000) n WHERE n <> 50000 OR pg_sleep(600) IS NULL",
           work.Path());
    MariaExec(std::string("DROP TABLE IF EXISTS \"SALE\", \"CLIENT\";"
                          "CREATE TABLE \"CLIENT\"(\"CUSTNO\" integer PRIMARY KEY,"
                          " \"NAME\" varchar(40), \"CITY\" varchar(30));"
                          "CREATE TABLE \"SALE\"(\"SALENO\" integer PRIMARY KEY,"
                          " \"CUSTNO\" integer, \"AMOUNT\" decimal(10,2));") +
                  kShopClientRows + kShopSaleRows,
              work.Path());
  }

  void SetUp() override {
    REQUIRE_PG_SERVER();
    RegisterQueryClasses();
    DestinationCatalogue().LoadFromFile(InstallDir() + "/ODBCDS32.MXF");
    std::filesystem::create_directories(dir_ / "config/sorbelin");
    ExecFile(dir_ / "shop.db",
             std::string("CREATE TABLE CLIENT(CUSTNO INTEGER PRIMARY KEY, NAME VARCHAR(40),"
                         " CITY VARCHAR(30));"
                         "CREATE TABLE SALE(SALENO INTEGER PRIMARY KEY, CUSTNO INTEGER,"
                         " AMOUNT REAL);") +
                 kShopClientRows + kShopSaleRows);
    WriteBytes(dir_ / "config/sorbelin/ALIASES.INI",
               "[SHOP]\nType=SQLITE\nPath=" + (dir_ / "shop.db") + "\n");
    WriteOdbcIni(dir_ / "pg.ini", PgDataSource("SHOP"));
    WriteOdbcIni(dir_ / "lite.ini", SqliteDataSource("SHOP", dir_ / "shop.db"));
    WriteOdbcIni(dir_ / "maria.ini", MariaDataSource("SHOP"));
    WriteBytes(dir_ / "pg_service.conf", "[SHOP]\nhost=127.0.0.1\nport=" + PgServer()["PG_PORT"] +
                                             "\ndbname=" + PgServer()["PG_DATABASE"] + "\n");
  }
  void TearDown() override { DestroyDestinationCatalogue(); }

  // The model: CLIENT and the sales table of the database SHOP linked by CUSTNO, the
  // user jd, the database's driver type (its SQL dialect) and login as given; a table
  // NOSUCHTABLE that no database holds.
  void BuildModel(TMxDataModel& model, const std::string& driverType, const std::string& user,
                  const std::string& password, const std::string& sales = "SALE") {
    AddTestTable(model, 1, "CLIENT", "SHOP",
                 {{"CUSTNO", "Numéro", 'N'}, {"NAME", "Client"}, {"CITY", "Ville"}});
    AddTestTable(model, 2, sales, "SHOP",
                 {{"CUSTNO", "N° client", 'N'}, {"AMOUNT", "Montant", 'N'}});
    // the amounts' 2 decimals, as the model reads them from the servers' tables: every
    // engine then writes the totals alike, though MariaDB declares a scale for a sum and
    // PostgreSQL none
    model.Tables->Items(1)->Fields->Items(1)->Decimals = 2;
    AddTestLink(model, 1, 2, "CUSTNO", "CUSTNO");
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
                 const std::string& password, const std::function<void(TMxQuery&)>& build,
                 const std::string& sales = "SALE") {
    TMxDataModel model;
    BuildModel(model, driverType, user, password, sales);
    model.SaveToFile(dir_ / "shop.mdd");
    model.SetFileName(dir_ / "shop.mdd");
    TMxQuery query;
    query.SetDataModel(&model);
    query.SetDomId(model.MainSet()->Id());
    query.ViewPrefix = "B";
    build(query);
    query.SaveToFile(dir_ / "shop.mqr");
  }

  // A query of one step on the server's slow sales: every amount (`sorted`: the server
  // reads them all, its pause included, before it sends one), written to `output` (.TXT),
  // whose file holds "previous" before the run.
  void SaveSlowQuery(const std::string& driverType, const std::string& output, bool sorted) {
    SaveQuery(
        driverType, PgServer()["PG_USER"], PgServer()["PG_PASSWORD"],
        [&](TMxQuery& query) {
          TMxQueryStep* step = query.AddStep();
          TMxTable* sales = step->DataModel()->Tables->Items(1);
          step->AddToStep(sales->Entities->Items(0), sales->Fields->Items(1));
          if (sorted) step->AllFields().Last()->SortRange = 0;
          step->Destinations->FindByName("Ascii")->FileName = dir_ / output;
        },
        "SLOWSALE");
    WriteBytes(dir_ / (output + ".TXT"), "previous");
  }

  // Sorb32 /EXE on the saved query with the engine given (empty for the default one);
  // `odbcIni` the ODBC data sources it sees.
  std::vector<std::string> Arguments(const std::string& engine) {
    std::vector<std::string> arguments = {InstallDir() + "/Sorb32", "/EXE", dir_ / "shop.mqr",
                                          "-USER", "jd"};
    if (!engine.empty()) arguments.insert(arguments.end(), {"-dbeng", engine});
    return arguments;
  }
  std::vector<std::string> Environment(const std::string& odbcIni) {
    return {"SORBELIN_PASSWORD=secret",
            "XDG_CONFIG_HOME=" + (dir_ / "config"),
            "ODBCSYSINI=" + PgServer()["ODBCSYSINI"],
            "ODBCINI=" + odbcIni,
            "PGSERVICEFILE=" + (dir_ / "pg_service.conf"),
            "PGSYSCONFDIR=" + dir_.Path()};
  }
  TRun Run(const std::string& engine, const std::string& odbcIni) {
    return Spawn(Arguments(engine), Environment(odbcIni), dir_.Path());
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

}  // namespace sorbelin::testing
