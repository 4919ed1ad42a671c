// The string-list buffer exchanged with plug-in libraries, on arbitrary bytes: a buffer
// that reads gives back the same strings after a write and a second read.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/MxStringBuffers.h"
#include "framework/MxTypes.h"
#include "fuzz/FuzzSupport.h"

using namespace sorbelin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::SilenceMessages();
  TStringList first;
  if (!BufferToStrings(data, size, first)) return 0;
  std::vector<uint8_t> again = StringsToBuffer(first);
  if (first.Count() > 0 && again.empty()) return 0;  // a text code page 1252 cannot hold
  TStringList second;
  if (!BufferToStrings(again, second) || second.ToVector() != first.ToVector()) __builtin_trap();
  return 0;
}
