// The statement-and-rows cases on PostgreSQL, run as a query step runs them under the
// ODBC engine: through the ODBC driver, on the throwaway server of the ODBC tests. The
// fixture's tables live in a schema of their own, which the data source puts first on
// the search path, so that the cases read them under their bare names.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/MxTools.h"
#include "plugins/odbc/OdbcIntf.h"
#include "tests/plugins/odbc/OdbcTestSupport.h"
#include "tests/query/SqlCaseRunner.h"

namespace sorbelin::testing {
namespace {

constexpr const char* kDataSource = "SQLCASES";

class SqlCasesPostgresTest : public ::testing::TestWithParam<TSqlCase> {
 protected:
  static void SetUpTestSuite() {
    if (!PgServer().Ready()) return;
    settings_ = std::make_unique<class TempDir>();
    PgExec(
        "DROP SCHEMA IF EXISTS sqlcases CASCADE; CREATE SCHEMA sqlcases;"
        "SET search_path TO sqlcases;" +
            SalesTables(),
        settings_->Path());
    WriteOdbcIni(*settings_ / "odbc.ini",
                 PgDataSource(kDataSource) + "ConnSettings=SET search_path TO sqlcases\n");
  }
  static void TearDownTestSuite() { settings_.reset(); }

  void SetUp() override {
    REQUIRE_PG_SERVER();
    UseFixtureOdbcSettings(*settings_ / "odbc.ini");
    ASSERT_TRUE(
        driver_.OpenDatabase(kDataSource, PgServer()["PG_USER"], PgServer()["PG_PASSWORD"]));
  }

  static std::unique_ptr<class TempDir> settings_;  // one odbc.ini: the driver manager keeps it
  TMxOdbcDriver driver_;
  RecordingHandler messages_;
};

std::unique_ptr<class TempDir> SqlCasesPostgresTest::settings_;

TEST_P(SqlCasesPostgresTest, GivesItsRows) {
  const TSqlCase& sqlCase = GetParam();
  std::optional<Rows> rows = RunCase(driver_, sqlCase, kDataSource);
  if (sqlCase.OnPostgres == TCaseOutcome::Refused) {
    EXPECT_TRUE(RefusedAsExpected(sqlCase, rows.has_value(), messages_.errors));
    return;
  }
  ASSERT_TRUE(rows) << (messages_.errors.empty() ? "refused" : messages_.errors.front());
  EXPECT_TRUE(SameRows(sqlCase, *rows));
  EXPECT_TRUE(messages_.errors.empty()) << messages_.errors.front();
}

INSTANTIATE_TEST_SUITE_P(Cases, SqlCasesPostgresTest,
                         ::testing::ValuesIn(CasesRunOn(&TSqlCase::OnPostgres)), CaseName);

}  // namespace
}  // namespace sorbelin::testing
