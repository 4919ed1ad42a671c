// The module's translation component over a dictionary in memory, for window tests: a
// key it does not hold is answered as written, as the dictionary library does.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "localisation/MxLang.h"

namespace sorbelin::testing {

class TMemoryLang : public TCustomLang {
 public:
  explicit TMemoryLang(std::map<std::string, std::string> texts, std::string language = "English")
      : texts_(std::move(texts)), language_(std::move(language)) {
    SetActive(true);
    SetLanguage(language_);
  }
  bool LanguageExists(const std::string& language) override { return language == language_; }
  bool KeywordExists(const std::string& keyword) override { return texts_.count(keyword) > 0; }
  std::string ReadTranslation() override {
    auto found = texts_.find(CurrentKeyword());
    return found == texts_.end() ? CurrentKeyword() : found->second;
  }

 private:
  std::map<std::string, std::string> texts_;
  std::string language_;
};

}  // namespace sorbelin::testing
