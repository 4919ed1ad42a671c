// The query program's batch run, as a user starts it: "Sorb32 /EXE query.MQR" in a
// process of its own, on a query and a data model made here and an SQLite database of
// the user's alias file.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "drivers/sqlite/SqliteEngine.h"
#include "framework/MxProcess.h"
#include "framework/MxText.h"
#include "framework/ScopeGuard.h"
#include "query/MxQuery.h"
#include "tests/datamodel/ModelBuilding.h"
#include "tests/framework/SettingsTestSupport.h"
#include "tests/framework/StreamTestSupport.h"
#include "tests/shell/ProcessTestSupport.h"
#include "tests/shell/ShopQueries.h"

namespace sorbelin::testing {
namespace {

namespace fs = std::filesystem;

// Sorb32 speaks the user's language, English unless the settings say otherwise; the
// copies of the installation below hold no dictionary and show the texts as written.
class BatchRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterQueryClasses();
    DestinationCatalogue().LoadFromFile(InstallDir() + "/BDEDST32.MXF");
    fs::create_directories(dir_ / "config/sorbelin");
    ExecFile(dir_ / "shop.db",
             "CREATE TABLE CUSTOMER(CUSTNO INTEGER PRIMARY KEY, NAME TEXT, CITY TEXT);"
             "INSERT INTO CUSTOMER VALUES (1, 'Anna Müller', 'Köln'), (2, 'Ben O''Brien', 'Paris'),"
             " (3, 'Carla Rossi', 'Paris');"
             "CREATE TABLE ORDERS(ORDERNO INTEGER PRIMARY KEY, CUSTNO INTEGER, AMOUNT REAL);"
             "INSERT INTO ORDERS VALUES (10, 1, 12.5), (11, 2, 100), (12, 3, 7);");
    WriteBytes(dir_ / "config/sorbelin/ALIASES.INI",
               "[SHOP]\nType=SQLITE\nPath=" + (dir_ / "shop.db") + "\n");

    BuildShopModel(model_);
  }
  void TearDown() override { DestroyDestinationCatalogue(); }

  // events.mqr: one step over a table of dates (one NULL), sorted by number, whose
  // destination `destination` writes `fileName`.
  void WriteEventsQuery(const std::string& destination, const std::string& fileName) {
    WriteEventsQuery({{destination, fileName}});
  }
  // The same with several destinations: (destination, file name) pairs.
  void WriteEventsQuery(const std::vector<std::pair<std::string, std::string>>& destinations) {
    ExecFile(dir_ / "shop.db",
             "CREATE TABLE EVENTS(ID INTEGER PRIMARY KEY, ODATE DATE);"
             "INSERT INTO EVENTS VALUES (1, '2018-05-11'), (2, '1999-12-31'), (3, NULL);");
    TMxDataModel model;
    AddTestTable(model, 1, "EVENTS", "SHOP", {{"ID", "Numéro", 'N'}, {"ODATE", "Date", 'D'}});
    TMxDatabaseItem* shop = model.Databases->Add();
    shop->SetName("SHOP");
    shop->DriverName = "SQLITE";
    AddTestEntity(*model.Tables->Items(0), 1, "Evénements", {"ID", "ODATE"});
    model.RebuildAllFields();
    model.SetCurrentSet(model.MainSet());
    model.SaveToFile(dir_ / "events.mdd");
    model.SetFileName(dir_ / "events.mdd");
    TMxQuery query;
    query.SetDataModel(&model);
    query.SetDomId(model.MainSet()->Id());
    TMxQueryStep* step = query.AddStep();
    TMxDataModel& copy = *step->DataModel();
    for (int column = 0; column < 2; ++column)
      step->AddToStep(copy.Tables->Items(0)->Entities->Items(0),
                      copy.Tables->Items(0)->Fields->Items(column));
    step->AllFields().Items(0)->SortRange = 0;
    for (const auto& [destination, fileName] : destinations) {
      TQueryDestinationItem* item = step->Destinations->FindByName(destination);
      ASSERT_NE(item, nullptr) << destination;
      item->FileName = fileName;
    }
    query.SaveToFile(dir_ / "events.mqr");
  }

  // A one-step query: customers of the city asked for with their total, kept as a view.
  void SaveQuery(const std::string& modelName = "shop.mdd") {
    model_.SaveToFile(dir_ / modelName);
    model_.SetFileName(dir_ / modelName);
    TMxQuery query;
    query.SetDataModel(&model_);
    query.SetDomId(model_.MainSet()->Id());
    query.ViewPrefix = "B";
    TMxParam* city = query.Params->Add();
    city->SetId(1);
    city->SetName("Ville");
    TMxParamControl* control = query.ParamControls->Add();
    control->SetParamName("Ville");
    control->EditValues().Add("Köln");  // the stored answer
    TMxQueryStep* step = query.AddStep();
    step->Destinations->GenerateView = true;
    TMxDataModel& copy = *step->DataModel();
    step->AddToStep(copy.Tables->Items(0)->Entities->Items(0),
                    copy.Tables->Items(0)->Fields->Items(1));
    TMxQueryField* cityField = step->AllFields().Last();
    step->AddToStep(copy.Tables->Items(0)->Entities->Items(0),
                    copy.Tables->Items(0)->Fields->Items(2));
    cityField = step->AllFields().Last();
    cityField->FormulaList->Add()->Operator = foEqual;
    TMxFormula* var = cityField->FormulaList->Add();
    var->Operator = foVar;
    var->VarId = 1;
    var->LongTypeId = 'A';
    step->AddToStep(copy.Tables->Items(1)->Entities->Items(0),
                    copy.Tables->Items(1)->Fields->Items(1));
    step->AllFields().Last()->SetTotal("sum");
    query.SaveToFile(dir_ / "shop.mqr");
  }

  // Without a display, as batch runs are started by cron jobs and services: a command line
  // that asks for no batch run must not open windows.
  TRun Sorb32(std::vector<std::string> arguments, std::vector<std::string> environment = {}) {
    arguments.insert(arguments.begin(), InstallDir() + "/Sorb32");
    environment.insert(environment.begin(), {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
    environment.push_back("XDG_CONFIG_HOME=" + (dir_ / "config"));
    return Spawn(arguments, environment, dir_.Path());
  }

  // The rows of the step's view, read with a connection of the test's own.
  std::vector<std::string> ViewRows() {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    sqlite3_open((dir_ / "shop.db").c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT * FROM _MX_B__1 ORDER BY 1", -1, &statement, nullptr) ==
        SQLITE_OK)
      while (sqlite3_step(statement) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i)
          row += (i ? "|" : "") +
                 std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)));
        rows.push_back(row);
      }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
  }

  // Sorb32 and the demo's files copied into a directory of the test, which the run may
  // change (the file it writes, the view it makes) without touching the build.
  // The active sheet of the workbook as openpyxl reads it: a line per row, its cells
  // "type:value" joined by "|", numbers as "num:" with two decimals.
  std::string WorkbookCells(const fs::path& workbook) {
    WriteBytes(dir_ / "cells.py", R"py(import sys, openpyxl
def shown(v):
    if v is None: return ""
    if isinstance(v, (int, float)) and not isinstance(v, bool): return "num:%.2f" % v
    return "%s:%s" % (type(v).__name__, v)
sheet = openpyxl.load_workbook(sys.argv[1]).active
with open(sys.argv[2], "w", encoding="utf-8") as out:
    for row in sheet.iter_rows(values_only=True):
        out.write("|".join(shown(v) for v in row) + "\n")
)py");
    std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    std::string error;
    bool read =
        StartProgram({python, dir_ / "cells.py", workbook, dir_ / "cells.txt"}, true, error);
    EXPECT_TRUE(read) << "openpyxl (python3-openpyxl) cannot read " << workbook << ": " << error;
    return read ? ReadBytes(dir_ / "cells.txt") : std::string();
  }

  fs::path CopyDemoInstallation() {
    fs::path copy = dir_ / "install";
    fs::create_directories(copy / "data");
    for (const char* name : {"Sorb32", "QD32LIST.so", "QD32MSOF.so", "OPER.MXF", "FILCHECK.MXF",
                             "FORCHECK.MXF", "FLDTYPES.MXF", "BDEDRIV.MXF", "BDEDST32.MXF",
                             "ALIASES.INI", "DEMO.MDD", "DEMO.MQR", "data/DEMO.DB"})
      fs::copy_file(fs::path(InstallDir()) / name, copy / name);
    return copy;
  }
  // `asUser` runs it as an unprivileged user when the tests run as root, for whom file
  // permissions stop nothing.
  TRun RunDemo(const fs::path& copy, bool asUser = false) {
    std::vector<std::string> arguments = {(copy / "Sorb32").string(), "/EXE",
                                          (copy / "DEMO.MQR").string(), "-USER", "demo"};
    if (asUser && ::geteuid() == 0)
      arguments.insert(arguments.begin(),
                       {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    return Spawn(arguments, {"SORBELIN_PASSWORD=demo", "XDG_CONFIG_HOME=" + (dir_ / "config")},
                 dir_.Path());
  }

  TempDir dir_;
  TMxDataModel model_;
};

TEST_F(BatchRunTest, RunsTheQueryWithTheStoredPromptValue) {
  SaveQuery();
  TRun run = Sorb32({"/EXE", dir_ / "shop.mqr", "-USER", "jd"}, {"SORBELIN_PASSWORD=secret"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "Printing complete.\n");
  EXPECT_NE(run.Err.find("Executing step 1 ..."), std::string::npos) << run.Err;
  EXPECT_EQ(ViewRows(), (std::vector<std::string>{"Anna Müller|Köln|12.5"}));
}

TEST_F(BatchRunTest, PromptAnswersFromTheCommandLine) {
  SaveQuery();
  TRun run = Sorb32({"-EXE", "TRUE", dir_ / "shop.mqr", "-USER", "jd", "-PASSWORD", "secret",
                     "-P:ville", "Paris", "-P:VILLE", "Köln"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(ViewRows(),
            (std::vector<std::string>{"Anna Müller|Köln|12.5", "Ben O'Brien|Paris|100.0",
                                      "Carla Rossi|Paris|7.0"}));
}

// The program works in its installation directory; a query named relative to where the
// command was typed is still found.
TEST_F(BatchRunTest, RelativeQueryFileIsTakenFromTheDirectoryOfTheCommand) {
  SaveQuery();
  TRun run = Sorb32({"/EXE", "shop.mqr", "-USER", "jd", "-PASSWORD", "secret"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(ViewRows(), (std::vector<std::string>{"Anna Müller|Köln|12.5"}));
  // with -CurrentDir, the program's directory is that one, and so is the query's
  fs::create_directories(dir_ / "elsewhere");
  fs::rename(dir_ / "shop.mqr", dir_ / "elsewhere/shop.mqr");
  fs::copy_file(dir_ / "shop.mdd", dir_ / "elsewhere/shop.mdd");
  run = Sorb32({"/EXE", "shop.mqr", "-USER", "jd", "-PASSWORD", "secret", "-CurrentDir",
                dir_ / "elsewhere"});
  EXPECT_EQ(run.Status, 0) << run.Err;
}

TEST_F(BatchRunTest, FailuresGiveTheirMessageAndStatus) {
  SaveQuery();
  struct Case {
    std::string what;
    std::vector<std::string> arguments;
    int status;
    std::string message;
  };
  std::vector<Case> cases = {
      {"no query file", {"/EXE"}, 2, "No query file is given."},
      {"a missing query", {"/EXE", dir_ / "none.mqr", "-USER", "jd"}, 4, "none.mqr"},
      {"no login", {"/EXE", dir_ / "shop.mqr"}, 5, "Login required"},
      {"a refused login",
       {"/EXE", dir_ / "shop.mqr", "-USER", "jd", "-PASSWORD", "wrong"},
       5,
       "Access denied."},
      {"no batch switch", {dir_ / "shop.mqr"}, 2, "Usage"},
  };
  for (const Case& test : cases) {
    TRun run = Sorb32(test.arguments);
    EXPECT_EQ(run.Status, test.status) << test.what << ": " << run.Err;
    EXPECT_NE(run.Err.find(test.message), std::string::npos) << test.what << ": " << run.Err;
    EXPECT_EQ(run.Out.find("Printing complete."), std::string::npos) << test.what;
  }
  // the model moved away and is not beside the query either
  fs::rename(dir_ / "shop.mdd", dir_ / "elsewhere.mdd");
  TRun moved = Sorb32({"/EXE", dir_ / "shop.mqr", "-USER", "jd", "-PASSWORD", "secret"});
  EXPECT_EQ(moved.Status, 4) << moved.Err;
  EXPECT_NE(moved.Err.find("shop.mdd"), std::string::npos) << moved.Err;
}

// A command line the run cannot mean as written ends with the usage status and a message
// naming the argument, before anything is run or written: a typo in a -P name used to
// run with the stored answer and end with 0.
TEST_F(BatchRunTest, CommandLinesTheRunCannotMeanEndWithTheUsageStatus) {
  SaveQuery();
  const std::string query = dir_ / "shop.mqr";
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"/EXE", query, "-P:Vile", "Lyon"},
       "-P:Vile: the query " + query + " has no parameter of that name."},
      {{"/EXE", query, "--frobnicate"}, "Unknown option: --frobnicate"},
      {{"/EXE", query, "/BOGUS"}, "Unknown option: /BOGUS"},
      {{"/EXE", query, "-P:Ville"}, "The option -P:Ville needs a value."},
      {{"/EXE", query, dir_ / "other.mqr"},
       "One query is run at a time: " + (dir_ / "other.mqr") + " is one too many."},
      {{"/EXE"}, "No query file is given."},
      {{"/EXE", query, "-dbeng", "FOO"},
       "The database engine QD32FOO is unknown: The library QD32FOO.so cannot be found in " +
           InstallDir() + "/."},
      {{"/EXE", query, "-CurrentDir", dir_ / "nowhere"},
       "The directory " + (dir_ / "nowhere") + " (-CurrentDir) does not exist."},
  };
  for (const Case& test : cases) {
    TRun run = Sorb32(test.arguments, {"SORBELIN_USER=jd", "SORBELIN_PASSWORD=secret"});
    EXPECT_EQ(run.Status, 2) << test.message << "\n" << run.Err;
    EXPECT_NE(run.Err.find(test.message), std::string::npos) << run.Err;
    EXPECT_EQ(run.Err.find('\r'), std::string::npos) << "one line, no carriage return";
    EXPECT_TRUE(run.Out.empty()) << run.Out;
    EXPECT_TRUE(ViewRows().empty()) << "nothing was run: " << test.message;
  }
}

// A success nobody could read is no success: standard output on a full device, or closed.
TEST_F(BatchRunTest, AnOutputThatCannotBeWrittenIsAFailure) {
  SaveQuery();
  for (const char* redirection : {"> /dev/full", ">&-"}) {
    for (std::vector<std::string> arguments :
         {std::vector<std::string>{"/EXE", dir_ / "shop.mqr", "-q"},
          std::vector<std::string>{"--help"}, std::vector<std::string>{"--version"}}) {
      arguments.insert(arguments.begin(),
                       {"/bin/sh", "-c", std::string("exec \"$0\" \"$@\" ") + redirection,
                        InstallDir() + "/Sorb32"});
      TRun run = Spawn(arguments,
                       {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "SORBELIN_USER=jd",
                        "SORBELIN_PASSWORD=secret", "XDG_CONFIG_HOME=" + (dir_ / "config")},
                       dir_.Path());
      EXPECT_EQ(run.Status, 1) << redirection << " " << arguments[4] << ": " << run.Err;
      EXPECT_NE(run.Err.find("The standard output could not be written: "), std::string::npos)
          << redirection << " " << arguments[4] << ": " << run.Err;
    }
  }
}

// A switch's value is the next argument whatever it looks like: "-12" is a city here,
// and a value that looks like a switch never takes the query file's place.
TEST_F(BatchRunTest, ASwitchTakesTheNextArgumentAsItsValue) {
  SaveQuery();
  for (const char* city : {"-12", "-Nowhere"}) {
    TRun run = Sorb32({"/EXE", "-P:Ville", city, dir_ / "shop.mqr", "-q"},
                      {"SORBELIN_USER=jd", "SORBELIN_PASSWORD=secret"});
    EXPECT_EQ(run.Status, 0) << city << ": " << run.Err;
    EXPECT_EQ(run.Out, "Printing complete.\n");
    EXPECT_TRUE(ViewRows().empty()) << "no customer lives in " << city;
  }
  TRun paris = Sorb32({"/EXE", dir_ / "shop.mqr", "-P:Ville", "Paris"},
                      {"SORBELIN_USER=jd", "SORBELIN_PASSWORD=secret"});
  EXPECT_EQ(paris.Status, 0) << paris.Err;
  EXPECT_EQ(ViewRows(),
            (std::vector<std::string>{"Ben O'Brien|Paris|100.0", "Carla Rossi|Paris|7.0"}));
}

// A set naming a group the model no longer has: loading says so and goes on, and a run
// that then does everything it was asked is a success.
TEST_F(BatchRunTest, AGroupTheModelNoLongerHasIsReportedAndTheRunSucceeds) {
  model_.MainSet()->Groups->Add()->SetName("Ghosts");
  SaveQuery();
  TRun run = Sorb32({"/EXE", dir_ / "shop.mqr", "-USER", "jd", "-PASSWORD", "secret"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "Printing complete.\n");
  EXPECT_NE(run.Err.find("Group not found: Ghosts"), std::string::npos) << run.Err;
  EXPECT_EQ(ViewRows(), (std::vector<std::string>{"Anna Müller|Köln|12.5"}));
}

// Under the C locale (the usual one of cron jobs and services), dates are written in ISO
// 8601 form, never with a two-digit year that loses the century.
TEST_F(BatchRunTest, DatesUnderTheCLocaleAreWrittenWithTheirCentury) {
  ASSERT_NO_FATAL_FAILURE(WriteEventsQuery("Ascii", dir_ / "events"));

  for (const char* locale : {"C", "POSIX", "C.UTF-8"}) {
    TRun run =
        Sorb32({"/EXE", dir_ / "events.mqr", "-USER", "Admin"}, {std::string("LC_ALL=") + locale});
    EXPECT_EQ(run.Status, 0) << locale << ": " << run.Err;
    EXPECT_EQ(
        ReadBytes(dir_ / "events.TXT"),
        "\"Num\xE9ro\";\"Date\"\r\n\"1\";\"2018-05-11\"\r\n\"2\";\"1999-12-31\"\r\n\"3\";\"\"\r\n")
        << locale;
  }
}

// The Excel destination in a batch run: a name stored with the extension of earlier
// versions (.xls) gives a workbook .XLSX beside it, its dates typed as dates (openpyxl
// reads the cells back).
TEST_F(BatchRunTest, AnExcelDestinationWritesAWorkbookOfTypedCells) {
  ASSERT_NO_FATAL_FAILURE(WriteEventsQuery("Excel", dir_ / "events.xls"));

  TRun run = Sorb32({"/EXE", dir_ / "events.mqr", "-USER", "Admin"}, {"LC_ALL=C"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  ASSERT_TRUE(fs::exists(dir_ / "events.XLSX")) << run.Err;
  EXPECT_FALSE(fs::exists(dir_ / "events.xls"));

  EXPECT_EQ(WorkbookCells(dir_ / "events.XLSX"),
            "str:Num\xC3\xA9ro|str:Date\n"
            "num:1.00|datetime:2018-05-11 00:00:00\n"
            "num:2.00|datetime:1999-12-31 00:00:00\n"
            "num:3.00|\n");
}

// A step whose tables no link joins runs as it is (every customer with every store), and
// the run says so on standard error; the run is still a success.
TEST_F(BatchRunTest, AStepOfTablesNoLinkJoinsIsWarnedOf) {
  WriteStoresQuery(dir_.Path(), dir_ / "shop.db");
  TRun run = Sorb32({"/EXE", dir_ / "stores.mqr", "-USER", "jd", "-PASSWORD", "secret"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "Printing complete.\n");
  EXPECT_NE(run.Err.find("Step 1: The entities Clients and Magasins are joined by no link: "
                         "every row of one is combined with every row of the other.\n"),
            std::string::npos)
      << run.Err;
  // said once, for the one run
  EXPECT_EQ(run.Err.find("Magasins"), run.Err.rfind("Magasins")) << run.Err;
}

// A sales table of NUMERIC(10,2) amounts as a site has them: hundreds of sales whose
// binary sums are not the decimal ones, regions with accents, an amount left NULL. The
// model is read from the database as the administration program reads it (AddTable),
// and keeps the column's 2 decimals; the query run by "Sorb32 /EXE" writes each region's
// sum at 2 decimals into a text file and as a number shown with 2 decimals into a
// workbook, and each region's count as a whole number. The figures are computed apart,
// in integer cents.
TEST_F(BatchRunTest, SumsOfADecimalColumnAreWrittenAtItsDecimals) {
  auto centsText = [](long long cents) {
    std::string fraction = std::to_string(cents % 100);
    return std::to_string(cents / 100) + "." + (fraction.size() < 2 ? "0" : "") + fraction;
  };
  const char* const regions[] = {"Île-de-France", "Bretagne", "Auvergne-Rhône-Alpes"};
  std::map<std::string, std::pair<long long, long long>> expected;  // region: cents, count
  std::string sql =
      "CREATE TABLE SALE(SALENO INTEGER PRIMARY KEY, REGION VARCHAR(30), AMOUNT NUMERIC(10,2));"
      "INSERT INTO SALE VALUES (1000, 'Bretagne', NULL);";
  for (int i = 1; i <= 600; ++i) {
    long long cents = 1 + (i * 7919LL) % 99999;  // 0.01 to 999.99
    expected[regions[i % 3]].first += cents;
    ++expected[regions[i % 3]].second;
    sql += "INSERT INTO SALE VALUES (" + std::to_string(i) + ", '" + regions[i % 3] + "', " +
           centsText(cents) + ");";
  }
  ExecFile(dir_ / "shop.db", sql);
  {
    // SQLite's own sums drift from the figures: the run must not show the drift
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ / "shop.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT REGION, printf('%!.17g', SUM(AMOUNT)) FROM SALE"
                                 " GROUP BY REGION",
                                 -1, &statement, nullptr),
              SQLITE_OK);
    int drifting = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::string region = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      std::string sum = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
      drifting += sum != centsText(expected[region].first) ? 1 : 0;
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    ASSERT_GT(drifting, 0) << "the fixture's sums must drift in binary";
  }

  // --- the model, read from the database by the engine, and the query ---
  TMxDataModel model;
  TMxDatabaseItem* shop = model.Databases->Add();
  shop->SetName("SHOP");
  shop->DriverName = "SQLITE";
  {
    EnvGuard config("XDG_CONFIG_HOME", dir_ / "config");
    TServicesScope services;
    services->ShortType = [](const std::string& type) { return type == "ALPHA" ? 'A' : 'N'; };
    RegisterBdeDriver();
    TScopeExit drop([] { DropEngineDriver(); });
    model.AddTable("SHOP", "SALE");
  }
  ASSERT_EQ(model.Tables->Count(), 1);
  TMxTable& sale = *model.Tables->Items(0);
  ASSERT_NE(sale.Fields->FindByName("AMOUNT"), nullptr);
  EXPECT_EQ(sale.Fields->FindByName("AMOUNT")->Decimals, 2);
  model.RebuildAllFields();
  model.SetCurrentSet(model.MainSet());
  model.SaveToFile(dir_ / "sales.mdd");
  model.SetFileName(dir_ / "sales.mdd");
  TMxQuery query;
  query.SetDataModel(&model);
  query.SetDomId(model.MainSet()->Id());
  for (const char* total : {"sum", "count"}) {
    TMxQueryStep* step = query.AddStep();
    TMxTable& table = *step->DataModel()->Tables->Items(0);
    step->AddToStep(table.Entities->Items(0), table.Fields->FindByName("REGION"));
    step->AllFields().Last()->SortRange = 0;
    step->AddToStep(table.Entities->Items(0), table.Fields->FindByName("AMOUNT"));
    step->AllFields().Last()->SetTotal(total);
    step->Destinations->FindByName("Ascii")->FileName = dir_ / (std::string(total) + "s");
  }
  query.Steps().Items(0)->Destinations->FindByName("Excel")->FileName = dir_ / "sums";
  query.SaveToFile(dir_ / "sales.mqr");

  TRun run = Sorb32({"/EXE", dir_ / "sales.mqr", "-USER", "Admin"});
  ASSERT_EQ(run.Status, 0) << run.Err;

  // --- the text files: regions in order, in code page 1252 ---
  std::string sums = "\"REGION\";\"AMOUNT\"\r\n", counts = sums;
  for (const auto& [region, figures] : expected) {
    std::string name;
    Utf8ToCp1252(region, name);
    sums += "\"" + name + "\";\"" + centsText(figures.first) + "\"\r\n";
    counts += "\"" + name + "\";\"" + std::to_string(figures.second) + "\"\r\n";
  }
  EXPECT_EQ(ReadBytes(dir_ / "sums.TXT"), sums);
  EXPECT_EQ(ReadBytes(dir_ / "counts.TXT"), counts);

  // --- the workbook: numbers, each the decimal figure itself, shown with 2 decimals ---
  WriteBytes(dir_ / "sums.py", R"py(import sys, decimal, openpyxl
sheet = openpyxl.load_workbook(sys.argv[1]).active
with open(sys.argv[2], "w", encoding="utf-8") as out:
    for region, total in sheet.iter_rows(min_row=2, values_only=True):
        exact = decimal.Decimal(repr(float(total)))
        cents = exact.quantize(decimal.Decimal("0.01"))
        out.write("%s|%s|%s\n" % (region, type(total).__name__ in ("int", "float"),
                                  cents if cents == exact else exact))
    formats = {sheet.cell(row=r, column=2).number_format for r in range(2, sheet.max_row + 1)}
    out.write("formats %s\n" % ",".join(sorted(formats)))
)py");
  std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  std::string error;
  ASSERT_TRUE(
      StartProgram({python, dir_ / "sums.py", dir_ / "sums.XLSX", dir_ / "cells.txt"}, true, error))
      << "openpyxl (python3-openpyxl) cannot read the workbook: " << error;
  std::string cells;
  for (const auto& [region, figures] : expected)
    cells += region + "|True|" + centsText(figures.first) + "\n";
  EXPECT_EQ(ReadBytes(dir_ / "cells.txt"), cells + "formats 0.00\n");
}

// Office programs on Linux save with extensions in lower case. A Word template saved as
// lettre.docx, named without extension, is found; a workbook ventes.xlsx kept by the
// user (a sheet of their own beside the data) is the one updated, never given a twin
// ventes.XLSX.
TEST_F(BatchRunTest, FilesSavedInLowerCaseAreTheOnesReadAndReplaced) {
  ASSERT_NO_FATAL_FAILURE(
      WriteEventsQuery({{"Excel", dir_ / "ventes.xlsx"}, {"Word", dir_ / "lettre"}}));
  // made and read in the directory given after what to do
  WriteBytes(dir_ / "office.py", R"py(import os, sys, docx, openpyxl
os.chdir(sys.argv[2])
if sys.argv[1] == "make":
    template = docx.Document()
    template.add_paragraph("Num\u00e9ro _FIELD1_ du _FIELD2_")
    template.save("lettre.docx")
    book = openpyxl.Workbook()
    book.active.title = "Feuil1"
    for row in range(1, 6):
        book.active.cell(row=row, column=1, value="ancien %d" % row)
    book.create_sheet("Graphique")["A1"] = "gard\u00e9"
    book.save("ventes.xlsx")
else:
    with open("office.txt", "w", encoding="utf-8") as out:
        book = openpyxl.load_workbook("ventes.xlsx")
        out.write("sheets:%s\n" % ",".join(book.sheetnames))
        out.write("kept:%s\n" % book["Graphique"]["A1"].value)
        for row in book["Feuil1"].iter_rows(values_only=True):
            out.write("row:%s\n" % "|".join("" if v is None else str(v) for v in row))
        for paragraph in docx.Document("lettre-merged.docx").paragraphs:
            if paragraph.text.strip():
                out.write("letter:%s\n" % paragraph.text)
)py");
  auto python = [this](const std::string& what) {
    std::string error;
    bool ran =
        StartProgram({"/usr/bin/python3", dir_ / "office.py", what, dir_.Path()}, true, error);
    EXPECT_TRUE(ran) << "python3-openpyxl and python3-docx are needed: " << error;
    return ran;
  };
  ASSERT_TRUE(python("make"));

  TRun run = Sorb32({"/EXE", dir_ / "events.mqr", "-USER", "Admin"}, {"LC_ALL=C"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "Printing complete.\n") << run.Err;
  for (const char* twin : {"ventes.XLSX", "lettre.DOCX", "lettre-merged.DOCX"})
    EXPECT_FALSE(fs::exists(dir_ / twin)) << twin;

  ASSERT_TRUE(python("read"));
  EXPECT_EQ(ReadBytes(dir_ / "office.txt"),
            "sheets:Feuil1,Graphique\n"
            "kept:gard\xC3\xA9\n"
            "row:Num\xC3\xA9ro|Date\n"
            "row:1|2018-05-11 00:00:00\n"
            "row:2|1999-12-31 00:00:00\n"
            "row:3|\n"
            "letter:Num\xC3\xA9ro 1 du 2018-05-11\n"
            "letter:Num\xC3\xA9ro 2 du 1999-12-31\n"
            "letter:Num\xC3\xA9ro 3 du \n");
}

// The report writer's command runs at the end of the step. Its failures (a command that
// ends with a failure, a program that is not there, a report that is not there) fail the
// run, naming the destination and the command; the report ETAT.rpt is the one of a
// destination named ETAT.
TEST_F(BatchRunTest, AReportWriterThatFailsFailsTheRun) {
  ASSERT_NO_FATAL_FAILURE(WriteEventsQuery("ReportSmith", dir_ / "ETAT"));
  fs::path copy = CopyDemoInstallation();
  std::string printed = dir_ / "printed.rpt";
  struct Case {
    std::string command;
    bool report;  // ETAT.rpt is there
    int status;
    std::string message;  // on standard error
  };
  const std::vector<Case> cases = {
      {"/bin/false", true, 1,
       "Erreur : la destination ReportSmith (commande /bin/false) a échoué : /bin/false s'est "
       "terminé avec le code 1"},
      {"/no/such/writer --print", true, 1,
       "Erreur : la destination ReportSmith (commande /no/such/writer --print) a échoué : "
       "Impossible de lancer /no/such/writer"},
      {"cp %1 " + printed, false, 1, "ETAT.RPT n'existe pas"},
      {"cp %1 " + printed, true, 0, ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.command);
    WriteBytes(copy / "SORBELIN.INI", "[ReportWriter]\nPrint=" + test.command + "\n");
    fs::remove(dir_ / "ETAT.rpt");
    fs::remove(printed);
    if (test.report) WriteBytes(dir_ / "ETAT.rpt", "the report");
    TRun run = Spawn({(copy / "Sorb32").string(), "/EXE", dir_ / "events.mqr", "-USER", "Admin"},
                     {"XDG_CONFIG_HOME=" + (dir_ / "config")}, dir_.Path());
    EXPECT_EQ(run.Status, test.status) << run.Err;
    EXPECT_NE(run.Err.find(test.message), std::string::npos) << run.Err;
    if (test.status == 0) {
      EXPECT_EQ(run.Out, "Impression terminée.\n") << run.Err;  // no dictionary in the copy
      EXPECT_EQ(ReadBytes(printed), "the report");
    } else {
      EXPECT_EQ(run.Out.find("Impression terminée."), std::string::npos);
    }
  }
}

TEST_F(BatchRunTest, StatementTheDatabaseRefusesIsAFailedRun) {
  SaveQuery();
  ExecFile(dir_ / "shop.db", "DROP TABLE ORDERS");
  TRun run = Sorb32({"/EXE", dir_ / "shop.mqr", "-USER", "jd", "-PASSWORD", "secret"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Err.find("ORDERS"), std::string::npos) << run.Err;
  EXPECT_EQ(run.Out.find("Printing complete."), std::string::npos);
  // the error's line names the step, on one line of its own
  EXPECT_NE(run.Err.find("\nStep 1: "), std::string::npos) << run.Err;
  EXPECT_EQ(run.Err.find('\r'), std::string::npos) << run.Err;
}

// A destination that fails says which step, which destination and which file, with the
// cause, not the code's procedures and classes, which -v adds on a line of their own.
TEST_F(BatchRunTest, ADestinationsErrorNamesTheStepTheDestinationAndItsFile) {
  const std::string file = dir_ / "shop.db/EVENTS.TXT";  // a file is no directory
  WriteEventsQuery("Ascii", file);
  const std::vector<std::string> command = {"/EXE", dir_ / "events.mqr", "-USER", "Admin"};
  TRun run = Sorb32(command);
  EXPECT_EQ(run.Status, 1) << run.Err;
  const std::string line = "Step 1, destination Ascii, file " + file + ": ";
  EXPECT_NE(run.Err.find(line), std::string::npos) << run.Err;
  EXPECT_EQ(run.Err.find("procedure"), std::string::npos) << run.Err;
  std::vector<std::string> verbose = command;
  verbose.push_back("-v");
  TRun detailed = Sorb32(verbose);
  EXPECT_EQ(detailed.Status, 1) << detailed.Err;
  EXPECT_NE(detailed.Err.find(line), std::string::npos) << detailed.Err;
  EXPECT_NE(detailed.Err.find("  Error in procedure "), std::string::npos) << detailed.Err;
}

// The demo installation as a user runs it: Sorb32 and its files copied into a fresh
// directory, so that the run writes there and not into the build's installation.
TEST_F(BatchRunTest, DemoQueryWritesItsFile) {
  fs::path copy = CopyDemoInstallation();
  TRun run = RunDemo(copy);
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "Impression terminée.\n");

  // the best customers of Paris (the value stored with the prompt), computed directly
  std::vector<std::string> expected = {"\"Client\";\"Montant\""};
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((copy / "data/DEMO.DB").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "SELECT C.NAME, printf('%.2f', SUM(O.AMOUNT)) AS TOTAL FROM"
                               " CUSTOMER C JOIN ORDERS O ON O.CUSTNO = C.CUSTNO"
                               " WHERE C.CITY = 'Paris' GROUP BY C.NAME"
                               " HAVING SUM(O.AMOUNT) > 1000 ORDER BY SUM(O.AMOUNT) DESC",
                               -1, &statement, nullptr),
            SQLITE_OK);
  while (sqlite3_step(statement) == SQLITE_ROW) {
    std::string name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    std::string line;
    Utf8ToCp1252(name, line);  // the file is in code page 1252
    // the total at the amounts' 2 decimals, the sum of their cents
    expected.push_back("\"" + line + "\";\"" +
                       reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)) + "\"");
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  ASSERT_GT(expected.size(), 10u);

  TStringList lines;
  lines.SetText(ReadBytes((copy / "DEMO.TXT").string()));
  ASSERT_EQ(lines.Count(), static_cast<int>(expected.size()));
  EXPECT_EQ(lines[0], expected[0]);
  // clients of equal totals may come in either order
  std::vector<std::string> all = lines.ToVector();
  std::vector<std::string> written(all.begin() + 1, all.end());
  std::vector<std::string> wanted(expected.begin() + 1, expected.end());
  std::sort(written.begin(), written.end());
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(written, wanted);
}

// The demo's first step writes the sales of every client of the city into a workbook, in
// the user's query directory: names and city as texts, totals as numbers.
TEST_F(BatchRunTest, DemoQueryWritesTheSalesWorkbook) {
  fs::path copy = CopyDemoInstallation();
  TRun run = RunDemo(copy);
  ASSERT_EQ(run.Status, 0) << run.Err;
  ASSERT_TRUE(fs::exists(copy / "VENTES.XLSX")) << run.Err;

  std::vector<std::string> expected;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((copy / "data/DEMO.DB").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "SELECT 'str:' || C.NAME || '|str:Paris|num:' ||"
                               " printf('%.2f', SUM(O.AMOUNT)) FROM CUSTOMER C JOIN ORDERS O"
                               " ON O.CUSTNO = C.CUSTNO WHERE C.CITY = 'Paris' GROUP BY C.NAME",
                               -1, &statement, nullptr),
            SQLITE_OK);
  while (sqlite3_step(statement) == SQLITE_ROW)
    expected.push_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
  sqlite3_finalize(statement);
  sqlite3_close(db);
  ASSERT_GT(expected.size(), 10u);

  std::istringstream cells(WorkbookCells(copy / "VENTES.XLSX"));
  std::string header;
  std::getline(cells, header);
  EXPECT_EQ(header, "str:Client|str:Ville|str:Montant");
  std::vector<std::string> rows;
  for (std::string line; std::getline(cells, line);) rows.push_back(line);
  // the step sorts by total; clients of equal totals may come in either order
  std::sort(rows.begin(), rows.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(rows, expected);
}

// Two users run the demo at the same moment with different answers (a scheduled run and
// somebody at the keyboard), each into their own query directory: however the two runs
// interleave on the database they share, each writes the rows its answer gives alone.
TEST_F(BatchRunTest, TwoRunsOfTheDemoAtOnceEachWriteTheirOwnRows) {
  fs::path copy = CopyDemoInstallation();
  struct User {
    std::string city;
    fs::path home;
    std::string alone;  // the file of a run on its own
  };
  std::vector<User> users = {{"Paris", dir_ / "paris", {}}, {"Lyon", dir_ / "lyon", {}}};
  auto run = [&copy](const User& user) {
    return Spawn({(copy / "Sorb32").string(), "/EXE", (copy / "DEMO.MQR").string(), "-USER", "demo",
                  "-P:Ville", user.city},
                 {"SORBELIN_PASSWORD=demo", "XDG_CONFIG_HOME=" + (user.home / "config").string()},
                 user.home.string());
  };
  for (User& user : users) {
    fs::create_directories(user.home / "config/sorbelin");
    fs::create_directories(user.home / "out");
    WriteBytes(user.home / "config/sorbelin/SORBELIN.INI",
               "[Options]\nPrivateQueryPath=" + (user.home / "out").string() + "\n");
    TRun alone = run(user);
    ASSERT_EQ(alone.Status, 0) << user.city << ": " << alone.Err;
    user.alone = ReadBytes(user.home / "out/DEMO.TXT");
    EXPECT_GT(std::count(user.alone.begin(), user.alone.end(), '\n'), 10) << user.city;
  }
  ASSERT_NE(users[0].alone, users[1].alone);

  for (int pair = 1; pair <= 20; ++pair) {
    for (const User& user : users) fs::remove(user.home / "out/DEMO.TXT");
    TRun second;
    std::thread other([&] { second = run(users[1]); });
    TRun first = run(users[0]);
    other.join();
    const TRun* runs[] = {&first, &second};
    for (size_t i = 0; i < users.size(); ++i) {
      EXPECT_EQ(runs[i]->Status, 0)
          << "pair " << pair << ", " << users[i].city << ": " << runs[i]->Err;
      EXPECT_EQ(ReadBytes(users[i].home / "out/DEMO.TXT"), users[i].alone)
          << "pair " << pair << ", " << users[i].city << ": " << runs[i]->Err;
    }
  }
  // the view stored for other programs holds the rows of one of the two runs
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((copy / "data/DEMO.DB").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT DISTINCT Ville FROM _MX_VENTES_DEMO_1", -1, &statement,
                               nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  std::vector<std::string> cities;
  while (sqlite3_step(statement) == SQLITE_ROW)
    cities.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
  sqlite3_finalize(statement);
  sqlite3_close(db);
  EXPECT_TRUE(cities == std::vector<std::string>{"Paris"} ||
              cities == std::vector<std::string>{"Lyon"});
}

// Faults of the installation: each gives its message and its status, nothing crashes and
// no half-written output is left.
TEST_F(BatchRunTest, DamagedInstallationGivesItsMessage) {
  struct Case {
    std::string what;
    std::function<void(const fs::path&)> damage;
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"a truncated reference file",
       [](const fs::path& copy) { fs::resize_file(copy / "BDEDRIV.MXF", 20); }, 3, "install"},
      {"a reference file of garbage",
       [](const fs::path& copy) {
         WriteBytes((copy / "OPER.MXF").string(), std::string(300, 'x'));
       },
       3, "install"},
      {"the text destination library missing",
       [](const fs::path& copy) { fs::remove(copy / "QD32LIST.so"); }, 1, "QD32LIST"},
      {"the text destination library without its exports",
       [](const fs::path& copy) {
         fs::copy_file(copy / "Sorb32", copy / "QD32LIST.so", fs::copy_options::overwrite_existing);
       },
       1, "QD32LIST"},
  };
  for (const Case& test : cases) {
    fs::remove_all(dir_ / "install");
    fs::path copy = CopyDemoInstallation();
    test.damage(copy);
    TRun run = RunDemo(copy);
    EXPECT_EQ(run.Status, test.status) << test.what << ": " << run.Err;
    EXPECT_FALSE(run.Err.empty()) << test.what;
    EXPECT_NE(run.Err.find(test.message), std::string::npos) << test.what << ": " << run.Err;
    EXPECT_EQ(run.Out.find("Impression terminée."), std::string::npos) << test.what;
    EXPECT_FALSE(fs::exists(copy / "DEMO.TXT")) << test.what;
  }
}

// An installation its users may not write to, as in a system directory: the run says
// which file it could not create and changes nothing there; once the user's settings
// name a query directory of their own, the same run writes its file in it.
TEST_F(BatchRunTest, ReadOnlyInstallation) {
  fs::path copy = CopyDemoInstallation();
  fs::path out = dir_ / "out";
  fs::create_directories(dir_ / "config/sorbelin");
  fs::create_directories(out);
  const fs::perms all = fs::perms::all;
  fs::permissions(dir_.Path(), all & ~fs::perms::group_write & ~fs::perms::others_write);
  for (const fs::path& writable :
       {fs::path(dir_ / "config"), fs::path(dir_ / "config/sorbelin"), out})
    fs::permissions(writable, all);
  auto listing = [&copy] {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(copy))
      names.push_back(entry.path().string() + " " +
                      std::to_string(entry.is_regular_file() ? entry.file_size() : 0));
    std::sort(names.begin(), names.end());
    return names;
  };
  // a view of an earlier run, by someone who could write, that this run cannot drop: the
  // run must read its own rows, not these
  ExecFile(copy / "data/DEMO.DB",
           "DROP VIEW IF EXISTS _MX_VENTES_DEMO_1;"
           "CREATE VIEW _MX_VENTES_DEMO_1 AS SELECT 'Stale' AS Client, 'Nowhere' AS Ville,"
           " 99999 AS Montant");
  const std::string database = ReadBytes((copy / "data/DEMO.DB").string());
  const auto readOnly = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  for (const auto& entry : fs::recursive_directory_iterator(copy))
    fs::permissions(entry.path(), readOnly, fs::perm_options::remove);
  fs::permissions(copy, readOnly, fs::perm_options::remove);
  const std::vector<std::string> before = listing();

  TRun refused = RunDemo(copy, true);
  EXPECT_EQ(refused.Status, 1) << refused.Err;
  EXPECT_NE(refused.Err.find("\"" + (copy / "DEMO.TXT").string() + "\""), std::string::npos)
      << refused.Err;
  EXPECT_NE(refused.Err.find(std::strerror(EACCES)), std::string::npos) << refused.Err;
  EXPECT_EQ(refused.Out.find("Impression terminée."), std::string::npos);
  EXPECT_EQ(listing(), before);

  WriteBytes(dir_ / "config/sorbelin/SORBELIN.INI",
             "[Options]\nPrivateQueryPath=" + out.string() + "\n");
  fs::permissions(dir_ / "config/sorbelin/SORBELIN.INI",
                  all & ~fs::perms::owner_exec & ~fs::perms::group_exec & ~fs::perms::others_exec);
  TRun run = RunDemo(copy, true);
  EXPECT_EQ(run.Status, 0) << run.Err;
  const std::string written = ReadBytes((out / "DEMO.TXT").string());
  EXPECT_GT(written.size(), 100u);
  EXPECT_EQ(written.find("Stale"), std::string::npos) << written;
  EXPECT_EQ(listing(), before);
  EXPECT_EQ(ReadBytes((copy / "data/DEMO.DB").string()), database);

  // the test's directory can be removed again by a user who is not root
  for (const auto& entry : fs::recursive_directory_iterator(copy))
    if (entry.is_directory())
      fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
  fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(BatchRunTest, HelpAndVersion) {
  TRun help = Sorb32({"--help"});
  EXPECT_EQ(help.Status, 0);
  EXPECT_NE(help.Out.find("Sorb32 /EXE"), std::string::npos);
  EXPECT_NE(help.Out.find("-P:"), std::string::npos);
  TRun version = Sorb32({"--version"});
  EXPECT_EQ(version.Status, 0);
  EXPECT_EQ(version.Out.rfind("Sorb32 ", 0), 0u) << version.Out;
}

}  // namespace
}  // namespace sorbelin::testing
