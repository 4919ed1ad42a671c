/*
 * Starts external programs with posix_spawnp, waiting either for their end or for at most about
 * one second. Those still running after that are remembered and reaped with a non-blocking waitpid
 * at the start of the next StartProgram. OpenWithDesktop runs the configured opener, xdg-open
 * unless SetOpenCommand named another.
 */
#include "framework/MxProcess.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "framework/MxTranslate.h"

extern char** environ;

namespace sorbelin {
namespace {

struct TProcessState {
  std::string openCommand = "xdg-open";
  std::vector<pid_t> openers;  // openers still running when OpenWithDesktop returned
};

TProcessState& State() {
  static TProcessState state;
  return state;
}

// Reaps openers that have ended since they were started.
void ReapOpeners() {
  std::vector<pid_t>& openers = State().openers;
  // The loop counts down so that erasing an entry doesn't shift the entries still to be visited. A
  // waitpid error also drops the entry.
  for (size_t i = openers.size(); i-- > 0;) {
    int status;
    pid_t done = ::waitpid(openers[i], &status, WNOHANG);
    if (done != 0) openers.erase(openers.begin() + static_cast<long>(i));
  }
}

}  // namespace

void SetOpenCommand(std::string program) {
  State().openCommand = program.empty() ? "xdg-open" : std::move(program);
}

bool StartProgram(const std::vector<std::string>& arguments, bool wait, std::string& error) {
  ReapOpeners();
  error.clear();
  if (arguments.empty() || arguments[0].empty()) {
    error = Translate("Aucun programme à lancer");
    return false;
  }
  std::vector<char*> argv;
  // The pointers refer into `arguments`, which outlives the spawn call.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  // posix_spawnp searches PATH and returns an error number instead of setting errno.
  if (int failure = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
      failure != 0) {
    error = TranslateFormat("Impossible de lancer %s : %s", arguments[0],
                            std::string(std::strerror(failure)));
    return false;
  }
  // Success only on a normal exit with code 0; any other end fills `error`.
  auto ended = [&](int status) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    error = WIFEXITED(status) ? TranslateFormat("%s s'est terminé avec le code %d", arguments[0],
                                                WEXITSTATUS(status))
                              : TranslateFormat("%s a été arrêté", arguments[0]);
    return false;
  };
  if (wait) {
    int status;
    // An interrupted wait is retried; any other error means the child cannot be waited for.
    while (::waitpid(pid, &status, 0) < 0)
      if (errno != EINTR) return true;  // reaped elsewhere: nothing more to know
    return ended(status);
  }
  // Programs that hand the work over end at once; give them a moment to say so.
  for (int waited = 0; waited < 1000; waited += 10) {
    int status;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return ended(status);
    // ECHILD means the child was reaped elsewhere and counts as success; any other error fails
    // without a message.
    if (done < 0) return errno == ECHILD;
    ::usleep(10000);
  }
  // Still running after about a second: remembered so that a later call reaps it.
  State().openers.push_back(pid);
  return true;
}

bool OpenWithDesktop(const std::string& fileName) {
  std::string error;
  // Nothing waits for the opener, and its error text is discarded; only the result says whether it
  // started.
  return StartProgram({State().openCommand, fileName}, false, error);
}

void OpenDocument(const std::string& fileName) { OpenWithDesktop(fileName); }

}  // namespace sorbelin
