// What every fuzz target shares: messages go nowhere, so that reports of skipped records
// and the like do not flood the run.
#pragma once

#include "framework/F_Errors.h"
#include "framework/MxServices.h"

namespace sorbelin::fuzzing {

class QuietMessages : public TMessageHandler {
 public:
  void ShowWarning(const std::string&) override {}
  void ShowError(const std::string&) override {}
  TErrorChoice ShowErrorWindow(const std::string&, const std::string&) override {
    return TErrorChoice::ecIgnore;
  }
};

inline void SilenceMessages() {
  static QuietMessages quiet;
  Services().MessageHandler = &quiet;
}

}  // namespace sorbelin::fuzzing
