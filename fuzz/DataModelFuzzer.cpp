// Arbitrary bytes as a data model file: loading (with the login check and the derived
// lists) may fail with an error, never crash.
#include <cstddef>
#include <cstdint>

#include "datamodel/MxDm.h"
#include "fuzz/FuzzSupport.h"

using namespace sorbelin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    fuzzing::SilenceMessages();
    RegisterDataModelClasses();
    Services().Login = [](const std::string&, std::string& user, std::string& password) {
      user = "admin";
      password.clear();
      return true;
    };
    return true;
  }();
  (void)ready;
  TMxDataModel model;
  try {
    model.LoadFromVariant(std::span<const uint8_t>(data, size));
    for (TMxDomain* set : *model.Domains) model.SetCurrentSet(set);
  } catch (const Exception&) {
  }
  return 0;
}
