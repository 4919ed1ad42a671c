// Runs a statement-and-rows case as a query step runs its statement, through an engine
// driver, and compares what the engine answers with what the case expects. Both engines
// give values as the same display texts, so one list of rows serves both.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "drivers/MxIntf.h"
#include "tests/drivers/EngineTestSupport.h"
#include "tests/query/SqlCases.h"

namespace sorbelin::testing {

// The case's statement as a step hands its lines to a driver.
std::vector<uint8_t> StatementBuffer(const TSqlCase& sqlCase);
// The rows of the case's statement read from first to last, opened on `database` (under
// the name of the view it creates, if it creates one); none when the engine refused it.
std::optional<Rows> RunCase(TIMxDriver& driver, const TSqlCase& sqlCase,
                            const std::string& database);

// The engine refused the case's statement for the reason the case gives: its message is
// the first of `errors`.
::testing::AssertionResult RefusedAsExpected(const TSqlCase& sqlCase, bool answered,
                                             const std::vector<std::string>& errors);
// The same rows as the case's, and in the order the case's statement asks for.
::testing::AssertionResult SameRows(const TSqlCase& sqlCase, const Rows& rows);

}  // namespace sorbelin::testing
