// The throwaway PostgreSQL server of the ODBC tests (tests/plugins/odbc/server-fixture.sh) as
// the PostgreSQL engine's tests reach it: libpq connection strings and a service file.
#pragma once

#include <string>

#include "tests/plugins/odbc/OdbcTestSupport.h"

namespace sorbelin::testing {

// The test database as a connection string without login, with `extra` settings after.
inline std::string PgConnectionString(const std::string& extra = {}) {
  std::string text =
      "host=127.0.0.1 port=" + PgServer()["PG_PORT"] + " dbname=" + PgServer()["PG_DATABASE"];
  return extra.empty() ? text : text + " " + extra;
}

// A service section of pg_service.conf for the test database; the login as given.
inline std::string PgService(const std::string& name, const std::string& login = {}) {
  return "[" + name + "]\nhost=127.0.0.1\nport=" + PgServer()["PG_PORT"] +
         "\ndbname=" + PgServer()["PG_DATABASE"] + "\n" + login;
}

}  // namespace sorbelin::testing
