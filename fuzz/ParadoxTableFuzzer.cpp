// The Paradox reader on arbitrary input. Damaged input must give EMxException, never a
// crash or a loop.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "drivers/tablefiles/ParadoxTable.h"
#include "fuzz/FuzzSupport.h"

using namespace sorbelin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    auto reader = OpenParadoxTable(
        MemoryBytes("FUZZ.DB", std::string_view(reinterpret_cast<const char*>(data), size)));
    std::vector<TLocalValue> row;
    while (reader->Next(row))
      if (row.size() != reader->Columns().size()) __builtin_trap();
  } catch (const EMxException&) {
  }
  return 0;
}
