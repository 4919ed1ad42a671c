// Feeds arbitrary bytes to the object stream reader, as a damaged or hostile document
// would: reading may fail with an error, never crash, hang or over-allocate. A document
// that loads must write back and load again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/MxFiler.h"
#include "fuzz/FuzzSupport.h"
#include "tests/framework/TestClasses.h"

using namespace sorbelin;
using namespace sorbelin::testing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    fuzzing::SilenceMessages();
    RegisterTestClasses();
    return true;
  }();
  (void)ready;
  TTestDoc doc;
  try {
    doc.LoadFromVariant(std::span<const uint8_t>(data, size));
  } catch (const Exception&) {
    return 0;
  }
  // what loaded must save, and load to the same content
  TMemoryStream first;
  try {
    TMxWriter writer(first);
    writer.WriteRoot(doc);
  } catch (const EMxException&) {
    return 0;  // a value the writer refuses (a set member beyond 15, say)
  }
  TTestDoc again;
  again.LoadFromVariant(first.Data());
  TMemoryStream second;
  {
    TMxWriter writer(second);
    writer.WriteRoot(again);
  }
  if (first.Data() != second.Data()) __builtin_trap();
  return 0;
}
