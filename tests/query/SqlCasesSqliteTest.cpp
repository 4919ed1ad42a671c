// The statement-and-rows cases on SQLite, run as a query step runs them: through the
// embedded engine, against the alias SALES (STOCK beside it), views made under their
// name and read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "drivers/sqlite/SqliteSession.h"
#include "tests/query/SqlCaseRunner.h"

namespace sorbelin::testing {
namespace {

class SqlCasesSqliteTest : public EngineTest, public ::testing::WithParamInterface<TSqlCase> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    std::filesystem::create_directories(root_ / "cases");
    ExecFile(root_ / "cases/sales.db", SalesTables());
    ExecFile(root_ / "cases/stock.db", StockTables());
    WriteAliases(
        "[SALES]\nType=SQLITE\nPath=cases/sales.db\n\n[STOCK]\nType=SQLITE\nPath=cases/stock.db\n");
  }

  // A directory holding RESULT.DBF: the worked example's answer written as a step writes
  // its result table file.
  std::string ResultDirectory() {
    std::string directory = root_ / "result";
    std::filesystem::create_directories(directory);
    std::vector<uint8_t> buffer = StatementBuffer(SqlCase("WorkedExample"));
    TDatasetHolder answer(Driver(),
                          Driver().OpenQuery(buffer.data(), buffer.size(), "SALES", {}, {}, {}));
    EXPECT_TRUE(answer);
    if (answer) answer->DumpTable(directory + "/RESULT.DBF");
    return directory;
  }
};

// A case that does not give rows on both engines says why, a refused one says what the
// engine answers; names are unique.
TEST(SqlCasesTable, CasesExplainWhatTheyDoNotRun) {
  std::set<std::string> names;
  for (const TSqlCase& sqlCase : SqlCases()) {
    EXPECT_TRUE(names.insert(sqlCase.Name).second) << sqlCase.Name;
    bool refused =
        sqlCase.OnSqlite == TCaseOutcome::Refused || sqlCase.OnPostgres == TCaseOutcome::Refused;
    bool rowsOnBoth = sqlCase.OnSqlite == TCaseOutcome::GivesRows &&
                      sqlCase.OnPostgres == TCaseOutcome::GivesRows;
    EXPECT_EQ(sqlCase.Why.empty(), rowsOnBoth) << sqlCase.Name;
    EXPECT_EQ(sqlCase.Refusal.empty(), !refused) << sqlCase.Name;
    EXPECT_FALSE(sqlCase.Lines.empty()) << sqlCase.Name;
  }
}

TEST_P(SqlCasesSqliteTest, GivesItsRows) {
  const TSqlCase& sqlCase = GetParam();
  const std::string database =
      sqlCase.Source == TCaseSource::ResultTableFile ? ResultDirectory() : "SALES";
  std::optional<Rows> rows = RunCase(Driver(), sqlCase, database);
  if (sqlCase.OnSqlite == TCaseOutcome::Refused) {
    EXPECT_TRUE(RefusedAsExpected(sqlCase, rows.has_value(), messages_.errors));
    return;
  }
  ASSERT_TRUE(rows) << (messages_.errors.empty() ? "refused" : messages_.errors.front());
  EXPECT_TRUE(SameRows(sqlCase, *rows));
  EXPECT_TRUE(messages_.errors.empty()) << messages_.errors.front();
}

INSTANTIATE_TEST_SUITE_P(Cases, SqlCasesSqliteTest,
                         ::testing::ValuesIn(CasesRunOn(&TSqlCase::OnSqlite)), CaseName);

}  // namespace
}  // namespace sorbelin::testing
