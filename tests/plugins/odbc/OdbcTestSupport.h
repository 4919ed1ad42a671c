// The throwaway servers of the server engines' tests (PostgreSQL and MariaDB, started by
// server-fixture.sh as a ctest fixture) as the tests see them: where they listen, their
// login, the ODBC settings that reach them, and statements run with their own clients,
// independently of the code under test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "tests/framework/SettingsTestSupport.h"
#include "tests/shell/ProcessTestSupport.h"

namespace sorbelin::testing {

struct TPgServer {
  std::map<std::string, std::string> Values;  // the lines of odbc.env
  std::string operator[](const std::string& key) const {
    auto found = Values.find(key);
    return found == Values.end() ? std::string() : found->second;
  }
  bool Ready() const { return !Values.empty(); }
};

// The fixture's description; empty when the fixture did not start.
inline const TPgServer& PgServer() {
  static TPgServer server = [] {
    TPgServer read;
    std::ifstream file(std::string(ODBC_FIXTURE_DIR) + "/odbc.env");
    std::string line;
    while (std::getline(file, line)) {
      size_t equal = line.find('=');
      if (equal != std::string::npos) read.Values[line.substr(0, equal)] = line.substr(equal + 1);
    }
    return read;
  }();
  return server;
}

// Fails the test with the reason when the server is not there.
#define REQUIRE_PG_SERVER()                                                                     \
  ASSERT_TRUE(PgServer().Ready())                                                               \
      << "The PostgreSQL test server is not running: the ctest fixture odbc_server_setup "      \
         "(tests/plugins/odbc/server-fixture.sh setup " ODBC_FIXTURE_DIR                        \
         ") failed or did not run; PostgreSQL, unixODBC and the ODBC drivers are installed by " \
         "scripts/install-deps.sh"

// Points this process's driver manager at the fixture's settings.
inline void UseFixtureOdbcSettings(const std::string& odbcIni = {}) {
  ::setenv("ODBCSYSINI", PgServer()["ODBCSYSINI"].c_str(), 1);
  ::setenv("ODBCINI", (odbcIni.empty() ? PgServer()["ODBCINI"] : odbcIni).c_str(), 1);
}

// An odbc.ini holding the fixture's data sources and the extra sections given.
inline void WriteOdbcIni(const std::string& fileName, const std::string& extraSections) {
  WriteBytes(fileName, ReadBytes(PgServer()["ODBCINI"]) + "\n" + extraSections);
}

// A data source section for the PostgreSQL test database under another name.
inline std::string PgDataSource(const std::string& name) {
  return "[" + name +
         "]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=" + PgServer()["PG_PORT"] +
         "\nDatabase=" + PgServer()["PG_DATABASE"] + "\nUseDeclareFetch=1\nFetch=1000\n";
}

// A data source section for an SQLite database file through the SQLite3 ODBC driver.
inline std::string SqliteDataSource(const std::string& name, const std::string& file) {
  return "[" + name + "]\nDriver=SQLite3\nDatabase=" + file + "\n";
}

// A data source section for the MariaDB test database under another name.
inline std::string MariaDataSource(const std::string& name) {
  return "[" + name +
         "]\nDriver=MariaDB Unicode\nServer=127.0.0.1\nPort=" + PgServer()["MARIA_PORT"] +
         "\nDatabase=" + PgServer()["MARIA_DATABASE"] + "\n";
}

// Runs statements on the MariaDB test database with its client, names between double
// quotes as in the statements written for PostgreSQL; the test fails with the message.
inline void MariaExec(const std::string& sql, const std::string& workDir) {
  const TPgServer& server = PgServer();
  TRun run = Spawn({"mariadb", "--no-defaults", "--batch", "-h", "127.0.0.1", "-P",
                    server["MARIA_PORT"], "-u", server["MARIA_USER"], server["MARIA_DATABASE"],
                    "-e", "SET SESSION sql_mode = 'ANSI_QUOTES'; " + sql},
                   {"MYSQL_PWD=" + server["MARIA_PASSWORD"]}, workDir);
  ASSERT_EQ(run.Status, 0) << run.Err;
}

// Runs statements on the test database with psql; the test fails with psql's message.
inline void PgExec(const std::string& sql, const std::string& workDir) {
  const TPgServer& pg = PgServer();
  TRun run = Spawn({"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1", "-p",
                    pg["PG_PORT"], "-U", pg["PG_USER"], "-d", pg["PG_DATABASE"], "-c", sql},
                   {"PGPASSWORD=" + pg["PG_PASSWORD"]}, workDir);
  ASSERT_EQ(run.Status, 0) << run.Err;
}

// Stops or starts the test server again (tests of a server gone in the middle of a run).
inline void PgServerControl(const std::string& action, const std::string& workDir) {
  TRun run = Spawn({ODBC_FIXTURE_SCRIPT, action, ODBC_FIXTURE_DIR}, {}, workDir);
  ASSERT_EQ(run.Status, 0) << run.Err;
}

}  // namespace sorbelin::testing
