// Stopping long work when the user asks for it: a batch run gets SIGINT or SIGTERM (a
// window will have its Cancel button). Asking only raises a flag, which is safe from a
// signal handler and from any thread. The loops that may run long (rows read from an
// engine, rows written by a destination, the steps and destinations of a run) look at
// the flag and stop with EMxInterrupted; a statement the database is still working on
// cannot look, so the engine is asked from another thread to cancel it.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace sorbelin {

// Raises the flag; `signal` is the signal that asked, 0 for another request; the first
// request's signal is kept. Safe in a signal handler.
void RequestInterrupt(int signal = 0) noexcept;
bool InterruptRequested() noexcept;
// The signal of the first request; 0 when there is none or it came from no signal.
int InterruptSignal() noexcept;
// Lowers the flag again (a new run).
void ClearInterrupt() noexcept;
// Raises EMxInterrupted when the flag is up.
void CheckInterrupt();

// While it lives, SIGINT and SIGTERM interrupt the work instead of ending the process.
// The handler raises the flag and wakes a watcher thread through a pipe (the only things
// a handler may safely do); the watcher calls `cancel` (the engine's cancellation of its
// statement), then again every tenth of a second while the object lives, so that a
// statement started just after the signal is cancelled too. A second signal ends the
// process at once, as it would have without us, for work that will not stop. The
// previous handling of both signals comes back when the object goes. One at a time.
class TInterruptSignals {
 public:
  explicit TInterruptSignals(std::function<void()> cancel);
  ~TInterruptSignals();
  TInterruptSignals(const TInterruptSignals&) = delete;
  TInterruptSignals& operator=(const TInterruptSignals&) = delete;

 private:
  void Watch();

  std::function<void()> cancel_;
  int pipe_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::thread watcher_;
};

// The rows a destination writes, counted by its write loop. Every row is a point where
// the loop stops when the work is interrupted, and the count reaches the message
// interface (TMessageHandler::ShowRowsWritten) when the count starts, every few rows
// and at the end.
class TRowsWritten {
 public:
  TRowsWritten();
  // One more row written; raises EMxInterrupted instead when the work is interrupted.
  void Add();
  // The final count, once the last row is written.
  void Done() const;
  long long Count() const { return count_; }

 private:
  long long count_ = 0;
};

}  // namespace sorbelin
