// The start parameters on arbitrary command lines (arguments separated by NUL bytes):
// parsing always ends, every line is NAME=VALUE, and lookups answer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/MxCommandLine.h"
#include "framework/Tricks.h"
#include "fuzz/FuzzSupport.h"

using namespace sorbelin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::SilenceMessages();
  std::vector<std::string> arguments(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      arguments.emplace_back();
    else
      arguments.back() += static_cast<char>(data[i]);
  }
  TStartParams params;
  params.Parse(arguments);
  for (int i = 0; i < params.Count(); ++i)
    if (params[i].find('=') == std::string::npos) __builtin_trap();
  params.Values("EXE");
  IsSilentStart(params);
  FindCmdLineArg(true, "MQR", arguments);
  return 0;
}
