/*
 * Checks three scope helpers. TScopeExit runs its action on every exit from its scope.
 * TScopeFailure runs its action only when an exception thrown after its creation leaves the scope.
 * TValueScope sets a variable and puts back the earlier value on any exit, and nested uses unwind
 * in order. When an exit action itself throws, its error comes out on a normal exit but is dropped
 * while the scope is already failing, so the operation's error is the one seen.
 */
#include "framework/ScopeGuard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace sorbelin {
namespace {

TEST(ScopeGuard, ExitActionRunsOnNormalExit) {
  int runs = 0;
  {
    // The action has not run while the guard is still alive.
    TScopeExit count([&runs] { ++runs; });
    EXPECT_EQ(runs, 0);
  }
  EXPECT_EQ(runs, 1);
}

TEST(ScopeGuard, ExitActionRunsWhenTheScopeFails) {
  int runs = 0;
  EXPECT_THROW(
      {
        TScopeExit count([&runs] { ++runs; });
        throw std::runtime_error("operation");
      },
      std::runtime_error);
  EXPECT_EQ(runs, 1);
}

// The exception comes from the guard's destructor at the closing brace, so that destructor must be
// allowed to throw for the catch to see it.
TEST(ScopeGuard, FailingExitActionIsRaisedOnNormalExit) {
  try {
    TScopeExit fail([] { throw std::runtime_error("clean-up"); });
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "clean-up");
    return;
  }
  FAIL() << "the clean-up's failure was lost";
}

// A second exception during unwinding would end the program, so the clean-up's error must be
// swallowed while "operation" propagates.
TEST(ScopeGuard, FailingExitActionLeavesTheOperationsError) {
  try {
    TScopeExit fail([] { throw std::runtime_error("clean-up"); });
    throw std::runtime_error("operation");
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "operation");
    return;
  }
  FAIL() << "no error came out";
}

TEST(ScopeGuard, FailureActionRunsOnlyOnFailure) {
  int runs = 0;
  {
    TScopeFailure count([&runs] { ++runs; });
  }
  EXPECT_EQ(runs, 0);
  try {
    TScopeFailure count([&runs] { ++runs; });
    throw std::runtime_error("operation");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(runs, 1);
}

// Inside a handler an exception is already active. The first guard must not count it, and only
// "second", thrown inside the inner try, triggers the second guard, so runs ends at 1.
TEST(ScopeGuard, FailureActionInsideAHandlerSeesOnlyNewFailures) {
  int runs = 0;
  try {
    throw std::runtime_error("first");
  } catch (const std::runtime_error&) {
    // the exception being handled is not a failure of this scope
    {
      TScopeFailure count([&runs] { ++runs; });
    }
    EXPECT_EQ(runs, 0);
    try {
      TScopeFailure count([&runs] { ++runs; });
      throw std::runtime_error("second");
    } catch (const std::runtime_error&) {
    }
  }
  EXPECT_EQ(runs, 1);
}

// The inner guard puts back false while unwinding, and the outer one puts back the original true
// when its block ends.
TEST(ScopeGuard, ValueScopeRestoresAlsoOnFailureAndNests) {
  bool flag = true;
  {
    TValueScope outer(flag, false);
    EXPECT_FALSE(flag);
    try {
      TValueScope inner(flag, true);
      EXPECT_TRUE(flag);
      throw std::runtime_error("operation");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(flag);
  }
  EXPECT_TRUE(flag);
}

}  // namespace
}  // namespace sorbelin
