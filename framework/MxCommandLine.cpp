/*
 * Keeps the process arguments as recorded by SetCommandLine, or reads them from /proc/self/cmdline
 * on each request when none were recorded, and searches them for options. The recorded list is
 * held in a function-local optional, so an empty recorded list differs from no recording at all.
 */
#include "framework/MxCommandLine.h"

#include <fstream>
#include <optional>

#include "framework/MxText.h"
#include "framework/Tricks.h"

namespace sorbelin {
namespace {

// The arguments recorded by SetCommandLine; none: read them from /proc.
std::optional<std::vector<std::string>>& RecordedArguments() {
  static std::optional<std::vector<std::string>> arguments;
  return arguments;
}

std::vector<std::string> ReadProcCommandLine() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> arguments;
  std::string argument;
  bool first = true;
  while (std::getline(file, argument, '\0')) {
    // The first field is the program itself, skipped just as argv[0] is by SetCommandLine.
    if (!first) arguments.push_back(argument);
    first = false;
  }
  return arguments;
}

}  // namespace

void SetCommandLine(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  // A null argv entry becomes an empty argument.
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i] ? argv[i] : "");
  SetCommandLine(std::move(arguments));
}

void SetCommandLine(std::vector<std::string> arguments) {
  RecordedArguments() = std::move(arguments);
}

std::vector<std::string> CommandLineArgs() {
  if (RecordedArguments()) return *RecordedArguments();
  return ReadProcCommandLine();
}

std::string FindCmdLineArg(bool byExtension, std::string_view name,
                           const std::vector<std::string>& arguments) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // With name mxq, a.mxq matches by extension; without byExtension, -dbeng or /dbeng matches
    // dbeng, since any leading character is dropped.
    if (argument.size() <= 1) continue;
    if (byExtension) {
      if (argument.size() > name.size() && argument.size() >= 3 &&
          SameText(std::string_view(argument).substr(argument.size() - 3), name))
        return argument;
    } else if (SameText(std::string_view(argument).substr(1), name)) {
      // An option that is the last argument yields an empty string.
      return i + 1 < arguments.size() ? arguments[i + 1] : std::string();
    }
  }
  return {};
}

std::string FindCmdLineArg(bool byExtension, std::string_view name) {
  return FindCmdLineArg(byExtension, name, CommandLineArgs());
}

bool IsSilentStart(const TStrings& startParams) {
  for (const char* name : {"SRV", "NOSPLASH", "REGSERVER"})
    if (SameText(startParams.Values(name), "TRUE")) return true;
  return false;
}

bool IsSilentStart() { return IsSilentStart(StartParams()); }

}  // namespace sorbelin
