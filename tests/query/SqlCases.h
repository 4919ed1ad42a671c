// Statement-and-rows cases, in the spirit of SQL logic tests: every statement the SQL
// generation tests produce, with the rows it gives on a small fixture of tables. The
// generation tests check that each statement they generate is one of these cases; the
// case runners (SqlCaseRunner.h) execute them on SQLite and PostgreSQL and compare rows.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace sorbelin::testing {

// What a case expects of an engine.
enum class TCaseOutcome {
  GivesRows,  // the statement runs and gives the case's rows
  Refused,    // the engine refuses the statement (a finding, explained by the case)
  NotRun,     // the statement is not for that engine (explained by the case)
};

// What the statement reads.
enum class TCaseSource {
  Sales,            // the database SALES (on SQLite with STOCK beside it)
  ResultTableFile,  // a directory holding RESULT.DBF, the worked example's rows
};

struct TSqlCase {
  std::string Name = {};                // letters and digits: the name of the runners' tests
  std::vector<std::string> Lines = {};  // the statement, as generated
  TCaseOutcome OnSqlite = TCaseOutcome::GivesRows;
  TCaseOutcome OnPostgres = TCaseOutcome::GivesRows;
  // Each row as its values joined with "|"; NULL is an empty value (the fixture holds no
  // empty texts).
  std::vector<std::string> Rows = {};
  // The result columns the statement orders by (from 0); empty when it leaves the order
  // open. Rows with equal values there may come in any order, and so may rows whose
  // values there are all NULL: engines place NULL first or last as they choose.
  std::vector<int> OrderedBy = {};
  // Why the case is refused by an engine or not run on one.
  std::string Why = {};
  // A part of the message of an engine that refuses the statement.
  std::string Refusal = {};
  TCaseSource Source = TCaseSource::Sales;
};

// Tests of a case are named and printed after it.
void PrintTo(const TSqlCase& sqlCase, std::ostream* out);
std::string CaseName(const ::testing::TestParamInfo<TSqlCase>& caseInfo);

const std::vector<TSqlCase>& SqlCases();
// The cases an engine runs (those not NotRun there); `engine` is OnSqlite or OnPostgres.
std::vector<TSqlCase> CasesRunOn(TCaseOutcome TSqlCase::*engine);
// The case of that statement; none when no case has exactly these lines.
const TSqlCase* FindSqlCase(const std::vector<std::string>& lines);
// The case of that name; std::invalid_argument when there is none.
const TSqlCase& SqlCase(const std::string& name);

// The tables and rows of the database SALES, in SQL that both engines take.
std::string SalesTables();
// The tables and rows of the database STOCK (SQLite only: statements name it as the
// embedded engine's :STOCK:TABLE).
std::string StockTables();

}  // namespace sorbelin::testing
