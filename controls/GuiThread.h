// The windows live on one thread; work that runs elsewhere (RunLongWork) reaches them
// through these two calls, which the message interface and the services' questions use
// while a long operation runs.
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

}  // namespace sorbelin
