// Sorb32 /EXE on the shop of the server engines' batch tests (ServerBatchTestSupport.h)
// through every engine: the same query writes the same text file on the embedded engine,
// on PostgreSQL through the ODBC engine and through the PostgreSQL engine (-dbeng PG),
// on MariaDB and on the SQLite file through the ODBC engine; on both server engines a signal
// cancels the statement at the server, and a server stopped in the middle of a run is reported with
// its reason and leaves the destination's file as it was.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/plugins/odbc/ServerBatchTestSupport.h"

namespace sorbelin::testing {
namespace {

namespace fs = std::filesystem;

class ServerEnginesBatchTest : public ServerBatchTest {};

// The two server engines on the test server.
struct TServerEngine {
  const char* Engine;   // -dbeng
  const char* Dialect;  // the database's driver type in the model
};
constexpr TServerEngine kServerEngines[] = {{"ODBC", "PostgreSQL Unicode"}, {"PG", "PostgreSQL"}};

TEST_F(ServerEnginesBatchTest, SameQueryGivesTheSameFileOnEveryEngine) {
  struct Engine {
    std::string label, engine, driverType, user, password, odbcIni;
  };
  std::string user = PgServer()["PG_USER"], password = PgServer()["PG_PASSWORD"];
  std::vector<Engine> engines = {
      {"embedded", "", "SQLITE", "", "", dir_ / "lite.ini"},
      {"postgresql-odbc", "ODBC", "PostgreSQL Unicode", user, password, dir_ / "pg.ini"},
      {"postgresql", "PG", "PostgreSQL", user, password, dir_ / "pg.ini"},
      {"sqlite-odbc", "ODBC", "SQLite3", "", "", dir_ / "lite.ini"},
      {"mariadb-odbc", "ODBC", "MariaDB Unicode", PgServer()["MARIA_USER"],
       PgServer()["MARIA_PASSWORD"], dir_ / "maria.ini"},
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
  // the rows as the database's figures give them, the totals at the amounts' 2
  // decimals, in code page 1252, every value between the destination's delimiters, no
  // city as an empty value
  EXPECT_EQ(files[0],
            "\"Client\";\"Ville\";\"Montant\"\r\n"
            "\"Anna M\xFCller\";\"K\xF6ln\";\"15.50\"\r\n"
            "\"Ben O'Brien\";\"Paris\";\"120.50\"\r\n"
            "\"Carla Rossi\";\"\";\"7.25\"\r\n");
  for (size_t i = 1; i < files.size(); ++i) EXPECT_EQ(files[i], files[0]) << engines[i].label;
}

// A statement the server works on for minutes: a signal has the driver cancel it, the run
// ends at once as interrupted, and the server does not sleep on for a client that is gone.
TEST_F(ServerEnginesBatchTest, SignalCancelsTheStatementOnTheServer) {
  for (const TServerEngine& engine : kServerEngines) {
    SCOPED_TRACE(engine.Engine);
    SaveSlowQuery(engine.Dialect, "sorted", true);
    TRunningProgram run(Arguments(engine.Engine), Environment(dir_ / "pg.ini"), dir_.Path(), false);
    ASSERT_TRUE(run.ReadUntil([](const std::string& err) {
      return err.find("Executing step 1") != std::string::npos;
    })) << run.Err();
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(), 143) << run.Err();
    EXPECT_NE(run.Err().find("Interrupted."), std::string::npos) << run.Err();
    EXPECT_EQ(ReadBytes(dir_ / "sorted.TXT"), "previous");
    EXPECT_EQ(SleepingStatements(), "0\n");
  }
}

// The server stops while the run writes the rows it reads: the run ends with the
// server's reason and the destination's file is the one from before.
TEST_F(ServerEnginesBatchTest, ServerStoppedInTheMiddleOfARunLeavesTheFileAsItWas) {
  for (const TServerEngine& engine : kServerEngines) {
    SCOPED_TRACE(engine.Engine);
    SaveSlowQuery(engine.Dialect, "slow", false);
    TRunningProgram run(Arguments(engine.Engine), Environment(dir_ / "pg.ini"), dir_.Path(), false);
    ASSERT_TRUE(run.ReadUntil([](const std::string& err) {
      return err.find("Executing step 1") != std::string::npos;
    })) << run.Err();
    // the rows before the pause are sent when the server sleeps
    std::string sleeping;
    while ((sleeping = SleepingStatements()) == "0\n") {
    }
    ASSERT_EQ(sleeping, "1\n");
    PgServerControl("stop", dir_.Path());
    int status = run.Wait();
    PgServerControl("start", dir_.Path());
    EXPECT_EQ(status, 1) << run.Err();
    EXPECT_NE(run.Err().find("terminating connection due to administrator command"),
              std::string::npos)
        << run.Err();
    EXPECT_EQ(ReadBytes(dir_ / "slow.TXT"), "previous");
  }
}

// A server that cannot be reached: the database and the reason, no password.
TEST_F(ServerEnginesBatchTest, UnreachableServiceIsNamedWithItsReason) {
  WriteBytes(dir_ / "pg_service.conf", "[SHOP]\nhost=127.0.0.1\nport=1\ndbname=sorbtest\n");
  SaveQuery("PostgreSQL", PgServer()["PG_USER"], PgServer()["PG_PASSWORD"],
            [&](TMxQuery& query) { AddTotalsStep(query, "unreachable"); });
  TRun run = Run("PG", dir_ / "pg.ini");
  EXPECT_EQ(run.Status, 1) << run.Err;
  EXPECT_NE(run.Err.find("Cannot connect to the data source SHOP: "), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("Connection refused"), std::string::npos) << run.Err;
  EXPECT_EQ(run.Err.find(PgServer()["PG_PASSWORD"]), std::string::npos) << "secret: " << run.Err;
  EXPECT_FALSE(fs::exists(dir_ / "unreachable.TXT"));
}

}  // namespace
}  // namespace sorbelin::testing
