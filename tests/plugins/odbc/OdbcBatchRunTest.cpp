// Sorb32 /EXE -dbeng ODBC as a user runs it, with the engine library loaded from the
// installation directory: the failures a database gives show their server's message and
// the run goes on with the next step; logins; views and table destinations. What both
// server engines share (the same file on every engine, a signal, a server stopped under
// way) is tested in tests/plugins/postgres/ServerEnginesBatchTest.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "destinations/MxDest.h"
#include "query/MxQuery.h"
#include "tests/datamodel/ModelBuilding.h"
#include "tests/drivers/EngineTestSupport.h"
#include "tests/framework/StreamTestSupport.h"
#include "tests/plugins/odbc/ServerBatchTestSupport.h"

namespace sorbelin::testing {
namespace {

namespace fs = std::filesystem;

class OdbcBatchRunTest : public ServerBatchTest {};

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
  TRun views = Spawn(
      {"psql", "-X", "-At", "-h", "127.0.0.1", "-p", PgServer()["PG_PORT"], "-U",
       PgServer()["PG_USER"], "-d", PgServer()["PG_DATABASE"], "-c",
       "SELECT count(*) FROM pg_views WHERE schemaname = 'public' AND viewname <> 'SLOWSALE'"},
      {"PGPASSWORD=" + PgServer()["PG_PASSWORD"]}, work.Path());
  EXPECT_EQ(views.Out, "0\n") << views.Err;
}

}  // namespace
}  // namespace sorbelin::testing
