// The command lines of the automation server on arbitrary text: parsing always answers,
// the command is in upper case, no argument is empty and none keeps its outer spaces.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "shell/AutomationServer.h"

using namespace sorbelin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::SilenceMessages();
  std::string line(reinterpret_cast<const char*>(data), size);
  TMacroCommand command = ParseMacroCommand(line);
  for (char c : command.Name)
    if (c >= 'a' && c <= 'z') __builtin_trap();
  for (const std::string& argument : command.Arguments)
    if (argument.empty() || argument.front() == ' ' || argument.back() == ' ') __builtin_trap();
  std::string text(reinterpret_cast<const char*>(data), size);
  Utf8PrefixLength(text, size / 2);
  return 0;
}
