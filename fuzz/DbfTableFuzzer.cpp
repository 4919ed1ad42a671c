// The dBASE reader on arbitrary input: the first two bytes give the length of the table
// part, the rest is its memo file. Damaged input must give EMxException, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <algorithm>

#include "drivers/tablefiles/DbfTable.h"
#include "fuzz/FuzzSupport.h"

using namespace sorbelin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t tableSize = std::min<size_t>(size - 2, static_cast<size_t>(data[0] | data[1] << 8));
  std::string_view table(reinterpret_cast<const char*>(data) + 2, tableSize);
  std::string_view memo(reinterpret_cast<const char*>(data) + 2 + tableSize, size - 2 - tableSize);
  try {
    auto reader = OpenDbfTable(MemoryBytes("FUZZ.DBF", table), MemoryBytes("FUZZ.DBT", memo));
    std::vector<TLocalValue> row;
    for (int pass = 0; pass < 2; ++pass) {
      reader->Rewind();
      while (reader->Next(row))
        if (row.size() != reader->Columns().size()) __builtin_trap();
    }
  } catch (const EMxException&) {
  }
  return 0;
}
