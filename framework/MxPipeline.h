// Work split over two threads, so that the two cores of a machine share it: the calling
// thread produces blocks (the rows an engine gives), a thread of its own consumes them
// (formats and writes them). At most `depth` blocks wait between the two, so memory stays
// bounded whatever the number of rows; blocks are handed back empty to be filled again,
// so that their storage is reused rather than allocated for every row.
//
// The consumer's thread shows its messages through a TMessageCarrier: they are shown on
// the calling thread, through its Messages() (its error capture, its error context), as
// the blocks go and at the end. An error the consumer raises ends its work and is raised
// again on the calling thread by Finish. An error the producer meets is handed to the
// consumer after the blocks that came before it (Close), so that the consumer meets it at
// the row where it would have met it reading the rows itself. The interruption flag is
// the process's: both threads see it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "framework/F_Errors.h"

namespace sorbelin {

template <typename TBlock>
class TBlockPipe {
 public:
  using TConsumer = std::function<void(TBlockPipe& pipe)>;

  // Starts `consume` on its thread: it takes the blocks with Take until there is none.
  TBlockPipe(size_t depth, TConsumer consume) : depth_(depth < 1 ? 1 : depth) {
    worker_ = std::thread([this, consume = std::move(consume)] { Consume(consume); });
  }
  // Without Finish (the producer failed), the consumer is told to stop and waited for;
  // its error, if any, is dropped for the producer's.
  ~TBlockPipe() {
    if (!worker_.joinable()) return;
    {
      std::lock_guard guard(lock_);
      closed_ = true;
      stopped_ = true;
    }
    changed_.notify_all();
    worker_.join();
  }
  TBlockPipe(const TBlockPipe&) = delete;
  TBlockPipe& operator=(const TBlockPipe&) = delete;

  // --- the calling thread ---

  // An empty block to fill: one the consumer is done with (its storage kept), else new.
  TBlock Empty() {
    std::lock_guard guard(lock_);
    if (spare_.empty()) return TBlock{};
    TBlock block = std::move(spare_.back());
    spare_.pop_back();
    return block;
  }
  // Hands a block over, waiting while `depth` blocks wait. False once the consumer has
  // ended (done or failed): nothing more is wanted.
  bool Put(TBlock block) {
    carrier_.Deliver();
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return ended_ || waiting_.size() < depth_; });
    if (ended_) return false;
    waiting_.push_back(std::move(block));
    guard.unlock();
    changed_.notify_all();
    return true;
  }
  // No more blocks; `error`, when given, is what the consumer meets after the last one.
  // Closing again changes nothing.
  void Close(std::exception_ptr error = nullptr) {
    {
      std::lock_guard guard(lock_);
      if (closed_) return;
      closed_ = true;
      producerError_ = std::move(error);
    }
    changed_.notify_all();
  }
  // Closes (when not closed yet), waits for the consumer, shows its last messages and
  // raises its error.
  void Finish() {
    Close();
    worker_.join();
    carrier_.Deliver();
    if (consumerError_) std::rethrow_exception(consumerError_);
  }

  // --- the consumer's thread ---

  // The next block, the previous one given back for reuse; false once the producer has
  // closed and every block is taken. Raises the producer's error after its last block.
  bool Take(TBlock& block) {
    std::unique_lock guard(lock_);
    if (taken_) spare_.push_back(std::move(block));
    taken_ = false;
    changed_.wait(guard, [this] { return !waiting_.empty() || closed_; });
    if (stopped_) throw EMxInterrupted(std::string());
    if (waiting_.empty()) {
      if (producerError_) std::rethrow_exception(producerError_);
      return false;
    }
    block = std::move(waiting_.front());
    waiting_.pop_front();
    taken_ = true;
    guard.unlock();
    changed_.notify_all();
    return true;
  }

 private:
  void Consume(const TConsumer& consume) {
    {
      TMessageCarrier::TScope messages(carrier_);
      try {
        consume(*this);
      } catch (...) {
        consumerError_ = std::current_exception();
      }
    }
    {
      std::lock_guard guard(lock_);
      ended_ = true;
    }
    changed_.notify_all();
  }

  const size_t depth_;
  TMessageCarrier carrier_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<TBlock> waiting_;
  std::vector<TBlock> spare_;
  bool taken_ = false;    // the consumer holds a block it has not given back
  bool closed_ = false;   // the producer puts no more
  bool stopped_ = false;  // the producer gave up: the consumer stops
  bool ended_ = false;    // the consumer has returned
  std::exception_ptr producerError_;
  std::exception_ptr consumerError_;  // read once the consumer has ended
  std::thread worker_;                // last: started once everything above exists
};

}  // namespace sorbelin
