// The process's command line: recorded at start by the programs, read from /proc by a
// plug-in library, and searched for the options the modules understand.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sorbelin {

class TStrings;

// Records the process's arguments (argv[0] is the program and is not an argument).
// Without this call, the arguments are read from /proc/self/cmdline, so that a plug-in
// library sees the command line of the program that loaded it.
void SetCommandLine(int argc, const char* const* argv);
void SetCommandLine(std::vector<std::string> arguments);
// The arguments after the program name.
std::vector<std::string> CommandLineArgs();

// With `byExtension`: the first argument longer than `name` whose last three characters
// equal `name`. Otherwise: the argument after the first argument whose text after its
// first character equals `name` ("-dbeng X" gives X). Arguments of one character or less
// are skipped; names compare without regard to case; empty when nothing matches.
std::string FindCmdLineArg(bool byExtension, std::string_view name,
                           const std::vector<std::string>& arguments);
std::string FindCmdLineArg(bool byExtension, std::string_view name);

// True when one of the start parameters SRV, NOSPLASH or REGSERVER is TRUE.
bool IsSilentStart(const TStrings& startParams);
bool IsSilentStart();

}  // namespace sorbelin
