// Interrupting long work: the flag, the signals that raise it and the watcher that asks
// the engine to cancel, and the rows a destination counts.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/F_Errors.h"
#include "framework/MxExceptions.h"
#include "framework/MxInterrupt.h"
#include "tests/framework/SettingsTestSupport.h"

namespace sorbelin {
namespace {

class InterruptTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearInterrupt(); }
  void TearDown() override { ClearInterrupt(); }
};

// Waits, without a limit on how long it may take, for a watcher thread's answer.
template <typename Condition>
void WaitFor(Condition condition) {
  while (!condition()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST_F(InterruptTest, TheFlagStopsTheWorkThatLooksAtIt) {
  EXPECT_FALSE(InterruptRequested());
  EXPECT_NO_THROW(CheckInterrupt());
  RequestInterrupt(SIGTERM);
  RequestInterrupt(SIGINT);  // the first request's signal is kept
  EXPECT_TRUE(InterruptRequested());
  EXPECT_EQ(InterruptSignal(), SIGTERM);
  EXPECT_THROW(CheckInterrupt(), EMxInterrupted);
  ClearInterrupt();
  EXPECT_FALSE(InterruptRequested());
  EXPECT_EQ(InterruptSignal(), 0);
}

TEST_F(InterruptTest, SignalRaisesTheFlagAndTheWatcherCancelsUntilItGoes) {
  struct sigaction before {};
  ::sigaction(SIGTERM, nullptr, &before);
  std::atomic<int> cancels{0};
  {
    TInterruptSignals signals([&cancels] { ++cancels; });
    EXPECT_EQ(cancels.load(), 0);    // nothing is cancelled before a signal
    ASSERT_EQ(::raise(SIGTERM), 0);  // the process goes on
    EXPECT_TRUE(InterruptRequested());
    EXPECT_EQ(InterruptSignal(), SIGTERM);
    // the watcher cancels, then again for what starts later
    WaitFor([&cancels] { return cancels.load() >= 2; });
  }
  struct sigaction restored {};
  ::sigaction(SIGTERM, nullptr, &restored);
  EXPECT_EQ(restored.sa_handler, before.sa_handler);
}

TEST_F(InterruptTest, SigintIsTakenToo) {
  std::atomic<int> cancels{0};
  TInterruptSignals signals([&cancels] { ++cancels; });
  ASSERT_EQ(::raise(SIGINT), 0);
  EXPECT_EQ(InterruptSignal(), SIGINT);
  WaitFor([&cancels] { return cancels.load() >= 1; });
}

// A second signal ends the process as the signal would without us.
TEST_F(InterruptTest, SecondSignalEndsTheProcess) {
  EXPECT_EXIT(
      {
        TInterruptSignals signals([] {});
        ::raise(SIGTERM);
        ::raise(SIGTERM);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

TEST_F(InterruptTest, RowsWrittenReachTheMessagesAndStopTheLoop) {
  struct Counts : testing::RecordingHandler {
    void ShowRowsWritten(long long rows) override { reported.push_back(rows); }
    std::vector<long long> reported;
  } messages;
  {
    TRowsWritten written;
    for (int i = 0; i < 600; ++i) written.Add();
    written.Done();
    EXPECT_EQ(written.Count(), 600);
  }
  EXPECT_EQ(messages.reported, (std::vector<long long>{0, 256, 512, 600}));

  TRowsWritten interrupted;
  interrupted.Add();
  RequestInterrupt();
  EXPECT_THROW(interrupted.Add(), EMxInterrupted);
}

}  // namespace
}  // namespace sorbelin
