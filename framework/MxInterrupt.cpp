#include "framework/MxInterrupt.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "framework/F_Errors.h"
#include "framework/MxExceptions.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

namespace {

// Read and written by signal handlers: lock-free atomics only.
std::atomic<bool> requested{false};
std::atomic<int> requestSignal{0};
std::atomic<int> wakeFd{-1};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

struct sigaction previousInt, previousTerm;

// Often enough that a statement started just after the signal stops at once, rarely
// enough to cost nothing.
constexpr int kCancelAgainMs = 100;

// A count reported every so many rows: the display needs no more, the loop stays cheap.
constexpr long long kReportEvery = 256;

void OnInterruptSignal(int signal) {
  int savedErrno = errno;
  if (requested.load()) {
    // asked twice: end as the signal would have ended the process without us
    ::signal(signal, SIG_DFL);
    ::raise(signal);
  } else {
    RequestInterrupt(signal);
    if (int fd = wakeFd.load(); fd >= 0) {
      char byte = 1;
      [[maybe_unused]] ssize_t written = ::write(fd, &byte, 1);
    }
  }
  errno = savedErrno;
}

}  // namespace

void RequestInterrupt(int signal) noexcept {
  if (signal != 0) {
    int none = 0;
    requestSignal.compare_exchange_strong(none, signal);
  }
  requested.store(true);
}

bool InterruptRequested() noexcept { return requested.load(std::memory_order_relaxed); }

int InterruptSignal() noexcept { return requestSignal.load(); }

void ClearInterrupt() noexcept {
  requested.store(false);
  requestSignal.store(0);
}

void CheckInterrupt() {
  if (InterruptRequested()) throw EMxInterrupted(Translate("Interrompu."));
}

// ---------------------------------------------------------------- signals

TInterruptSignals::TInterruptSignals(std::function<void()> cancel) : cancel_(std::move(cancel)) {
  // Without a pipe the signals keep their usual effect: the run ends at once.
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    pipe_[0] = pipe_[1] = -1;
    return;
  }
  // The watcher never takes the signals itself: it is the one to be woken.
  sigset_t signals, previousMask;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &signals, &previousMask);
  watcher_ = std::thread([this] { Watch(); });
  ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);

  wakeFd.store(pipe_[1]);
  struct sigaction action {};
  action.sa_handler = OnInterruptSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // the work goes on until it looks at the flag
  ::sigaction(SIGINT, &action, &previousInt);
  ::sigaction(SIGTERM, &action, &previousTerm);
}

TInterruptSignals::~TInterruptSignals() {
  if (!watcher_.joinable()) return;
  ::sigaction(SIGINT, &previousInt, nullptr);
  ::sigaction(SIGTERM, &previousTerm, nullptr);
  wakeFd.store(-1);
  stopping_.store(true);
  char byte = 0;
  [[maybe_unused]] ssize_t written = ::write(pipe_[1], &byte, 1);
  watcher_.join();
  ::close(pipe_[0]);
  ::close(pipe_[1]);
}

void TInterruptSignals::Watch() {
  bool interrupted = false;
  for (;;) {
    pollfd wake{pipe_[0], POLLIN, 0};
    int ready = ::poll(&wake, 1, interrupted ? kCancelAgainMs : -1);
    if (stopping_.load()) return;
    if (ready > 0) {
      char bytes[16];
      while (::read(pipe_[0], bytes, sizeof bytes) > 0) {
      }
    }
    interrupted = interrupted || InterruptRequested();
    if (interrupted && cancel_) {
      try {
        cancel_();
      } catch (...) {
        // the loops stop the work all the same, when they next look at the flag
      }
    }
  }
}

// ---------------------------------------------------------------- rows written

TRowsWritten::TRowsWritten() { Messages().ShowRowsWritten(0); }

void TRowsWritten::Add() {
  if (++count_ % kReportEvery == 0) Messages().ShowRowsWritten(count_);
  CheckInterrupt();
}

void TRowsWritten::Done() const { Messages().ShowRowsWritten(count_); }

}  // namespace sorbelin
