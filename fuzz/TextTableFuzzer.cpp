// The text table reader on arbitrary input: the schema file up to the first NUL byte,
// the rows after it. Damaged input must give EMxException, never a crash.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/tablefiles/TextTable.h"
#include "framework/MxSafeWrite.h"
#include "fuzz/FuzzSupport.h"

using namespace sorbelin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string schemaFile = [] {
    fuzzing::SilenceMessages();
    return "/tmp/sorbelin-fuzz-text-" + std::to_string(::getpid()) + ".SCH";
  }();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find('\0');
  if (split == std::string_view::npos) return 0;
  try {
    WriteFileReplacing(schemaFile, input.data(), split);
    TTextSchema schema = ReadTextSchema(schemaFile);
    auto reader = OpenTextTable(schema, MemoryBytes("FUZZ.TXT", input.substr(split + 1)));
    std::vector<TLocalValue> row;
    while (reader->Next(row))
      if (row.size() != schema.Fields.size()) __builtin_trap();
  } catch (const EMxException&) {
  }
  return 0;
}
