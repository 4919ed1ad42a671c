/*
 * Measures one piece of work in a separate process. ChildPeakMegabytes starts this same program
 * again with the caller's arguments and a report path. The child calls WritePeakMemory after its
 * work to leave its VmHWM figure there. The parent then reads it and deletes the file.
 */
#include "bench/PeakMemory.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "framework/MxPaths.h"

// The child gets the parent's environment unchanged.
extern char** environ;

namespace sorbelin::bench {

double ChildPeakMegabytes(const std::vector<std::string>& arguments) {
  std::string program = ProgramFileName();
  std::string report = std::filesystem::temp_directory_path() /
                       ("sorbelin-bench-peak-" + std::to_string(::getpid()));
  std::vector<std::string> words = arguments;
  words.push_back(report);
  std::vector<char*> argv{program.data()};
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) std::abort();
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    std::abort();
  double kib = 0;
  // When the report is missing or unreadable, kib stays 0.
  std::ifstream(report) >> kib;
  std::filesystem::remove(report);
  return kib / 1024.0;
}

void WritePeakMemory(const std::string& report) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) std::ofstream(report) << std::stol(line.substr(6)) << "\n";
}

}  // namespace sorbelin::bench
