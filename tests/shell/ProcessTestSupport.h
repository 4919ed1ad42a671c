// Running a program of the suite as a user does, in a process of its own, for the
// tests of the programs and their clients.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/framework/SettingsTestSupport.h"

extern char** environ;

namespace sorbelin::testing {

struct TRun {
  int Status = -1;  // the exit status; -1 when killed or not started
  std::string Out, Err;
};

// Runs a program (no shell) in `dir` with `environment` added to ours (replacing our
// variables of the same names; an entry without "=" removes that variable, "DISPLAY");
// killed after a minute.
inline TRun Spawn(const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment, const std::string& dir) {
  auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    std::string name = nameOf(*entry);
    bool replaced = std::any_of(environment.begin(), environment.end(),
                                [&](const std::string& added) { return nameOf(added) == name; });
    if (!replaced) env.emplace_back(*entry);
  }
  for (const std::string& added : environment)
    if (added.find('=') != std::string::npos) env.push_back(added);
  std::vector<char*> argv, envp;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  std::string out = dir + "/run.out", err = dir + "/run.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  TRun run;
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  run.Out = ReadBytes(out);
  run.Err = ReadBytes(err);
  return run;
}

// A program in a process of its own that the test watches while it runs: its standard
// error on a pseudo-terminal (as when run from a terminal) or a pipe, read as it comes,
// its standard output in a file.
class TRunningProgram {
 public:
  TRunningProgram(const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment, const std::string& dir,
                  bool terminal) {
    int other = -1;
    if (terminal) {
      master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      ::grantpt(master_);
      ::unlockpt(master_);
      other = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
      // the bytes as the program writes them, without the terminal's line-end translation
      termios settings{};
      ::tcgetattr(other, &settings);
      settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      ::tcsetattr(other, TCSANOW, &settings);
    } else {
      int ends[2];
      ::pipe2(ends, O_CLOEXEC);
      master_ = ends[0];
      other = ends[1];
    }
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) env.emplace_back(*entry);
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> argv, envp;
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    out_ = dir + "/run.out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, other, 2);
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(other);
  }
  ~TRunningProgram() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(master_);
  }
  TRunningProgram(const TRunningProgram&) = delete;
  TRunningProgram& operator=(const TRunningProgram&) = delete;

  bool Started() const { return pid_ > 0; }
  // Reads standard error until `enough` says so or it ends; false when it ended first or
  // nothing came for a minute (a run that hangs fails instead of hanging the tests).
  bool ReadUntil(const std::function<bool(const std::string&)>& enough) {
    while (!enough(err_))
      if (!ReadSome()) return false;
    return true;
  }
  void Signal(int signal) { ::kill(pid_, signal); }
  // Reads the rest and waits for the end: the exit status, or minus the signal that
  // ended the process (a shell would say 128 + the signal for both).
  int Wait() {
    while (ReadSome()) {
    }
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the run did not end";
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }
  const std::string& Err() const { return err_; }
  std::string Out() const { return ReadBytes(out_); }

 private:
  bool ReadSome() {
    pollfd ready{master_, POLLIN, 0};
    if (::poll(&ready, 1, 60000) <= 0) return false;
    char buffer[4096];
    ssize_t count = ::read(master_, buffer, sizeof buffer);
    if (count <= 0) return false;  // the end (a terminal whose last writer left says EIO)
    err_.append(buffer, static_cast<size_t>(count));
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  std::string out_, err_;
};

// The environment that has a program copy its memory map into `mapsFile` when it ends
// (tests/shell/maps_at_exit.c, preloaded; `preload` is its file). The sanitizers' runtime
// is told not to mind a library preloaded before it.
inline std::vector<std::string> MapsAtExitEnvironment(const std::string& preload,
                                                      const std::string& mapsFile) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::string options = asan && *asan ? std::string(asan) + ":" : std::string();
  return {"LD_PRELOAD=" + preload, "SORBELIN_MAPS_FILE=" + mapsFile,
          "ASAN_OPTIONS=" + options + "verify_asan_link_order=0"};
}

// The names of the files a process mapped (the last part of their paths), read from a
// copy of its /proc/PID/maps.
inline std::set<std::string> MappedFileNames(const std::string& maps) {
  std::set<std::string> names;
  std::istringstream lines(maps);
  std::string line;
  while (std::getline(lines, line)) {
    size_t path = line.find('/');
    if (path == std::string::npos) continue;  // anonymous memory, [heap], [stack]...
    names.insert(line.substr(line.rfind('/') + 1));
  }
  return names;
}

// Those of `names` that start with `prefix` ("libQt6", "libsorbwindows"), one a line.
inline std::string NamesStartingWith(const std::set<std::string>& names,
                                     const std::string& prefix) {
  std::string found;
  for (const std::string& name : names)
    if (name.rfind(prefix, 0) == 0) found += name + "\n";
  return found;
}

}  // namespace sorbelin::testing
