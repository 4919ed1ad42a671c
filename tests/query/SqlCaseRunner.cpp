/*
 * Runs one statement-and-rows case through an engine driver and judges the answer. RunCase turns
 * the case's lines into a statement buffer, opens it as a query (named after the view the
 * statement creates, if any) and reads the rows from the first. RefusedAsExpected judges a refusal
 * by the first error message. SameRows compares the rows as multisets first and then checks their
 * order on the case's OrderedBy columns.
 */
#include "tests/query/SqlCaseRunner.h"

#include <algorithm>
#include <sstream>

#include "framework/MxTypes.h"

namespace sorbelin::testing {

namespace {

// The view a statement creates ("CREATE VIEW name" on its first line), else empty.
std::string CreatedView(const TSqlCase& sqlCase) {
  const std::string header = "CREATE VIEW ";
  // rfind from position 0 is a prefix test: "CREATE VIEW _MX_SALES__1" gives _MX_SALES__1, while a
  // statement with no lines or another first line gives an empty name.
  if (sqlCase.Lines.empty() || sqlCase.Lines[0].rfind(header, 0) != 0) return {};
  return sqlCase.Lines[0].substr(header.size());
}

std::string JoinedRow(const std::vector<std::string>& values) {
  std::string text;
  // Joins the values with '|' the way the cases write their rows: the values a, empty and 50 give
  // a||50.
  for (size_t i = 0; i < values.size(); ++i) text += (i ? "|" : "") + values[i];
  return text;
}

std::vector<std::string> SplitRow(const std::string& row) {
  std::vector<std::string> values;
  std::stringstream stream(row);
  std::string value;
  while (std::getline(stream, value, '|')) values.push_back(value);
  // getline drops an empty last field, so one is added back. For example, x|y| gives three values,
  // the last one empty, just as JoinedRow would have written them.
  if (!row.empty() && row.back() == '|') values.emplace_back();
  return values;
}

// The values of the ordered columns, row after row, without the rows where they are all
// NULL.
std::vector<std::string> OrderSequence(const std::vector<std::string>& rows,
                                       const std::vector<int>& columns) {
  std::vector<std::string> sequence;
  for (const std::string& row : rows) {
    std::vector<std::string> values = SplitRow(row);
    std::string key;
    bool allNull = true;
    for (int column : columns) {
      // A column past the end of the row counts as empty, the same as NULL.
      const std::string value =
          static_cast<size_t>(column) < values.size() ? values[static_cast<size_t>(column)] : "";
      allNull = allNull && value.empty();
      key += value + "|";
    }
    // Rows whose ordered columns are all empty are left out, so the position of NULL rows is not
    // compared. With no ordered column, every row is left out and any order passes.
    if (!allNull) sequence.push_back(key);
  }
  return sequence;
}

std::string Listed(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += "\n  " + row;
  return rows.empty() ? "\n  (no row)" : text;
}

}  // namespace

std::vector<uint8_t> StatementBuffer(const TSqlCase& sqlCase) {
  TStringList lines;
  for (const std::string& line : sqlCase.Lines) lines.Add(line);
  return StringsToBuffer(lines);
}

std::optional<Rows> RunCase(TIMxDriver& driver, const TSqlCase& sqlCase,
                            const std::string& database) {
  std::vector<uint8_t> buffer = StatementBuffer(sqlCase);
  TDatasetHolder answer(driver, driver.OpenQuery(buffer.data(), buffer.size(), database,
                                                 CreatedView(sqlCase), {}, {}));
  // The holder is false when the driver opened no dataset, which counts as a refusal.
  if (!answer) return std::nullopt;
  answer->First();
  return ReadRows(*answer.get());
}

::testing::AssertionResult RefusedAsExpected(const TSqlCase& sqlCase, bool answered,
                                             const std::vector<std::string>& errors) {
  if (answered) return ::testing::AssertionFailure() << "the statement runs: " << sqlCase.Why;
  if (errors.empty()) return ::testing::AssertionFailure() << "refused without a message";
  // Only the first error is checked, and the case's Refusal text only needs to appear somewhere in
  // it.
  if (errors.front().find(sqlCase.Refusal) == std::string::npos)
    return ::testing::AssertionFailure()
           << "refused for another reason than \"" << sqlCase.Refusal << "\": " << errors.front();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult SameRows(const TSqlCase& sqlCase, const Rows& rows) {
  std::vector<std::string> actual;
  for (const std::vector<std::string>& row : rows) actual.push_back(JoinedRow(row));
  std::vector<std::string> expected = sqlCase.Rows;
  // Sorted copies compare the rows regardless of order. The unsorted rows are kept for the order
  // check and for the failure message.
  std::vector<std::string> sortedActual = actual, sortedExpected = expected;
  std::sort(sortedActual.begin(), sortedActual.end());
  std::sort(sortedExpected.begin(), sortedExpected.end());
  if (sortedActual != sortedExpected)
    return ::testing::AssertionFailure()
           << "other rows than expected.\nExpected:" << Listed(expected)
           << "\nRead:" << Listed(actual);
  // Rows that share the same ordered values give equal keys, so their relative order is free: two
  // rows with the same first column may come either way.
  if (OrderSequence(actual, sqlCase.OrderedBy) != OrderSequence(expected, sqlCase.OrderedBy))
    return ::testing::AssertionFailure()
           << "the rows are not in the statement's order.\nExpected:" << Listed(expected)
           << "\nRead:" << Listed(actual);
  return ::testing::AssertionSuccess();
}

}  // namespace sorbelin::testing
