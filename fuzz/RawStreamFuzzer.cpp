// mxconvert's readers on arbitrary input: binary input that parses must write back to
// the same bytes and survive the text form; text input that parses must survive binary.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/MxRawStream.h"
#include "tests/framework/TestClasses.h"

using namespace sorbelin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    testing::RegisterTestClasses();
    return true;
  }();
  (void)ready;
  std::vector<uint8_t> bytes(data, data + size);
  try {
    TRawDocument document = ParseRawStream(bytes);
    if (WriteRawStream(document) != bytes) __builtin_trap();
    std::string text = RawStreamToText(document);
    if (WriteRawStream(TextToRawStream(text)) != bytes) __builtin_trap();
  } catch (const Exception&) {
  }
  try {
    TRawDocument document = TextToRawStream(std::string(bytes.begin(), bytes.end()));
    std::vector<uint8_t> binary = WriteRawStream(document);
    TRawDocument again = ParseRawStream(binary);
    if (WriteRawStream(again) != binary) __builtin_trap();
  } catch (const Exception&) {
  }
  return 0;
}
