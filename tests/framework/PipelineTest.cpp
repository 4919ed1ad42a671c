// Work split over two threads (framework/MxPipeline.h): what the consuming thread shows
// reaches the producing thread's message interface, its error capture and its error
// context, as if shown there; errors cross in both directions at the right point.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "framework/F_Errors.h"
#include "framework/MxExceptions.h"
#include "framework/MxPipeline.h"
#include "framework/MxServices.h"

namespace sorbelin {
namespace {

using TNumbers = std::vector<int>;
using TNumberPipe = TBlockPipe<TNumbers>;

// Records every message with the thread it was shown on and the error context there.
class TRecordingMessages : public TMessageHandler {
 public:
  void ShowWarning(const std::string& text) override { Record("warning", text); }
  void ShowError(const std::string& text) override { Record("error", text); }
  TErrorChoice ShowErrorWindow(const std::string& caption, const std::string&) override {
    Record("window", caption);
    // Answers Ignore without asking, so a shown error window does not stop the run.
    return TErrorChoice::ecIgnore;
  }
  void ShowRowsWritten(long long rows) override { Record("rows", std::to_string(rows)); }

  std::vector<std::string> Lines;
  std::vector<std::thread::id> Threads;

 private:
  void Record(const std::string& kind, const std::string& text) {
    // The error context is read at the moment of showing, so each line carries the context of the
    // thread that shows it; the checks below expect the producer's "step 2, destination Ascii".
    Lines.push_back(kind + " [" + ErrorContext() + "] " + text);
    Threads.push_back(std::this_thread::get_id());
  }
};

class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override { Services().MessageHandler = &messages_; }
  // Unhooks the handler before messages_ is destroyed, so later tests cannot reach it.
  void TearDown() override { Services().MessageHandler = nullptr; }

  TRecordingMessages messages_;
};

TEST_F(PipelineTest, TheConsumersMessagesAndErrorReachTheProducersThreadUnderItsContext) {
  TErrorCapture capture;
  TErrorContext context("step 2, destination Ascii");
  int summed = 0;
  std::thread::id consumer;
  TNumberPipe pipe(2, [&](TNumberPipe& self) {
    consumer = std::this_thread::get_id();
    TNumbers block;
    // Blocks are counted from 1 and each holds ten numbers, so taken * 10 is the rows written so
    // far, e.g. 50 after the fifth block.
    for (long long taken = 1; self.Take(block); ++taken) {
      for (int n : block) summed += n;
      Messages().ShowRowsWritten(taken * 10);
      if (taken == 3) Messages().ShowWarning("a text was cut");
      // The fifth block shows an error and then throws, which ends the consumer's loop.
      if (taken == 5) {
        Messages().ShowError("cannot write");
        throw EMxException("the disk is full");
      }
    }
  });
  bool wanted = true;
  int put = 0;
  while (wanted && put < 1000) wanted = pipe.Put(TNumbers(10, ++put));
  pipe.Close();
  try {
    pipe.Finish();
    FAIL() << "the consumer's error is raised again";
  } catch (const EMxException& error) {
    EXPECT_EQ(error.Message(), "the disk is full");
  }
  EXPECT_LT(put, 1000) << "the producer stops once the consumer has ended";
  // Exactly five blocks were summed before the throw: 10 * 15 = 150.
  EXPECT_EQ(summed, 10 * (1 + 2 + 3 + 4 + 5));
  // Only the shown error is captured; the warning is not.
  EXPECT_EQ(capture.Errors(), std::vector<std::string>{"cannot write"});
  // the counts shown in a row keep their last only, so only their order is checked
  std::vector<std::string> shown;
  // rfind at position 0 tests for the "rows" prefix, so every count line is left out.
  for (const std::string& line : messages_.Lines)
    if (line.rfind("rows", 0) != 0) shown.push_back(line);
  EXPECT_EQ(shown, (std::vector<std::string>{"warning [step 2, destination Ascii] a text was cut",
                                             "error [step 2, destination Ascii] cannot write"}));
  ASSERT_FALSE(messages_.Lines.empty());
  EXPECT_EQ(messages_.Lines.back(), "error [step 2, destination Ascii] cannot write");
  // The count from the fifth block must still arrive, even though the error follows it.
  EXPECT_NE(std::find(messages_.Lines.begin(), messages_.Lines.end(),
                      "rows [step 2, destination Ascii] 50"),
            messages_.Lines.end());
  // Every message was recorded on the test's own thread, though the consumer showed them.
  for (std::thread::id shownOn : messages_.Threads) EXPECT_EQ(shownOn, std::this_thread::get_id());
  // The consumer's work ran on a thread other than the test's.
  EXPECT_NE(consumer, std::this_thread::get_id());
}

TEST_F(PipelineTest, TheProducersErrorReachesTheConsumerAfterTheBlocksBeforeIt) {
  std::vector<int> seen;
  TNumberPipe pipe(1, [&](TNumberPipe& self) {
    TNumbers block;
    while (self.Take(block)) seen.push_back(block.front());
  });
  // The consumer is still running, so each Put must succeed.
  for (int n = 1; n <= 3; ++n) ASSERT_TRUE(pipe.Put(TNumbers(1, n)));
  // Closing with an exception passes the producer's error to the consumer, which meets it only
  // after taking the three blocks already put.
  pipe.Close(std::make_exception_ptr(EMxException("the connection was lost")));
  pipe.Close();  // closing again keeps the error
  try {
    pipe.Finish();
    FAIL() << "the producer's error, met by the consumer, is raised";
  } catch (const EMxException& error) {
    EXPECT_EQ(error.Message(), "the connection was lost");
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

TEST_F(PipelineTest, BlocksComeBackEmptyForReuseAndEveryBlockArrivesOnce) {
  long long total = 0;
  TNumberPipe pipe(3, [&](TNumberPipe& self) {
    TNumbers block;
    while (self.Take(block))
      for (int n : block) total += n;
  });
  long long expected = 0;
  for (int n = 0; n < 2000; ++n) {
    // Asks the pipe for a block to fill, which may be one the consumer has given back.
    TNumbers block = pipe.Empty();
    block.assign(100, n);
    // Summed over n from 0 to 1999, this gives 100 * 1999000 = 199900000, so a long long is used.
    expected += 100LL * n;
    ASSERT_TRUE(pipe.Put(std::move(block)));
  }
  // Close is not called here; the sum check needs every block that was put to have been taken by
  // the time Finish returns.
  pipe.Finish();
  EXPECT_EQ(total, expected);
  EXPECT_GT(pipe.Empty().capacity(), 0u) << "a block given back keeps its storage";
}

}  // namespace
}  // namespace sorbelin
