#include "controls/GuiThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <deque>
#include <exception>
#include <mutex>

#include "controls/WindowCommands.h"

namespace sorbelin {

bool OnGuiThread() {
  QCoreApplication* application = QCoreApplication::instance();
  return !application || QThread::currentThread() == application->thread();
}

void RunOnGuiThread(const std::function<void()>& action) {
  if (OnGuiThread()) {
    action();
    return;
  }
  // An error must not leave the windows' thread through Qt: it goes back to the caller.
  std::exception_ptr failure;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [&action, &failure] {
        try {
          action();
        } catch (...) {
          failure = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (failure) std::rethrow_exception(failure);
}

namespace {

// The actions of RunAfterWork not run yet, and the holds that keep them waiting (both
// touched by the windows' thread and by the work's).
struct TAfterWork {
  std::mutex Lock;
  std::deque<std::function<void()>> Waiting;
  int Holds = 0;
};

TAfterWork& AfterWork() {
  static TAfterWork state;
  return state;
}

// On the windows' thread: runs what waits, unless a hold keeps it.
void RunWaiting() {
  TAfterWork& state = AfterWork();
  for (;;) {
    std::function<void()> action;
    {
      std::lock_guard<std::mutex> lock(state.Lock);
      if (state.Holds > 0 || state.Waiting.empty()) return;
      action = std::move(state.Waiting.front());
      state.Waiting.pop_front();
    }
    HandledCommand(nullptr, std::move(action))();
  }
}

}  // namespace

void RunAfterWork(std::function<void()> action) {
  if (OnGuiThread()) {
    action();
    return;
  }
  {
    TAfterWork& state = AfterWork();
    std::lock_guard<std::mutex> lock(state.Lock);
    state.Waiting.push_back(std::move(action));
  }
  // without a hold the windows' thread runs it as soon as it gets there
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [] { RunWaiting(); }, Qt::QueuedConnection);
}

THoldAfterWork::THoldAfterWork() {
  TAfterWork& state = AfterWork();
  std::lock_guard<std::mutex> lock(state.Lock);
  ++state.Holds;
}

THoldAfterWork::~THoldAfterWork() { Release(); }

void THoldAfterWork::Release() {
  if (!held_) return;
  held_ = false;
  {
    TAfterWork& state = AfterWork();
    std::lock_guard<std::mutex> lock(state.Lock);
    --state.Holds;
  }
  RunWaiting();
}

void PostToGuiThread(std::function<void()> action) {
  if (OnGuiThread()) {
    action();
    return;
  }
  QMetaObject::invokeMethod(QCoreApplication::instance(),
                            HandledCommand(nullptr, std::move(action)), Qt::QueuedConnection);
}

}  // namespace sorbelin
