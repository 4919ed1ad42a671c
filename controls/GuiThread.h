// The windows live on one thread; work that runs elsewhere (RunLongWork) reaches them
// through these calls: the message interface and the services' questions wait for the
// windows' answer, the model's notifications wait until the work has let go of the model.
#pragma once

#include <functional>

namespace sorbelin {

// True on the thread of the application's windows, and when there is no application.
bool OnGuiThread();
// Runs `action` on the windows' thread and waits for it (at once when called there, or
// when there is no application); an error it raises is raised again in the caller. The
// windows' thread must be free to run it: in its event loop, not waiting for the caller.
void RunOnGuiThread(const std::function<void()>& action);
// Queues `action` for the windows' thread without waiting (at once when called there).
// Errors it raises go to the process-wide handler.
void PostToGuiThread(std::function<void()> action);

// Runs `action` at once on the windows' thread. From another thread it is queued for the
// windows' thread and waits there while long work runs on another thread (THoldAfterWork):
// what it reads of the model is then no longer being changed. Queued actions run in the
// order they came; errors they raise go to the process-wide handler.
void RunAfterWork(std::function<void()> action);

// While one lives (RunLongWork makes one around its work), the actions of RunAfterWork
// wait; Release, or the end of the last hold, runs them on the windows' thread.
class THoldAfterWork {
 public:
  THoldAfterWork();
  ~THoldAfterWork();
  THoldAfterWork(const THoldAfterWork&) = delete;
  THoldAfterWork& operator=(const THoldAfterWork&) = delete;
  // Ends the hold now (once the work is done), running what waited.
  void Release();

 private:
  bool held_ = true;
};

}  // namespace sorbelin
