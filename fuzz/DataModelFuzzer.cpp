// Arbitrary bytes as a data model file: loading (with the login check and the derived
// lists) may fail with an error, never crash.
#include <cstddef>
#include <cstdint>

#include "F_Errors.h"
#include "MxDm.h"

using namespace sorbelin;

namespace {
class QuietMessages : public TMessageHandler {
 public:
  void ShowWarning(const std::string&) override {}
  void ShowError(const std::string&) override {}
  TErrorChoice ShowErrorWindow(const std::string&, const std::string&) override {
    return TErrorChoice::ecIgnore;
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QuietMessages quiet;
  static bool ready = [] {
    SetMessageHandler(&quiet);
    RegisterDataModelClasses();
    LoginHandler = [](const std::string&, std::string& user, std::string& password) {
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
