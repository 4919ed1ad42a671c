// The one entry point through which every message built in code passes before it is
// shown. Texts are French keys; the dictionary lookup is the services' Translator, set
// while the settings object holds the module's translation component. Without one,
// texts stay as written.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "framework/MxText.h"

namespace sorbelin {

std::string Translate(std::string_view text);

// The module's translation component as the settings object knows it. The framework
// cannot link the localisation library (it sits above the plug-in loaders), so the
// program puts the library's maker in the services object and the settings object's start
// calls it; while the component lives it is the translator of Translate, and the settings
// object destroys it at its end.
class TTranslationComponent {
 public:
  virtual ~TTranslationComponent() = default;
  // The text to show for the key (the key itself when the dictionary lacks it).
  virtual std::string TranslateText(std::string_view key) = 0;
};

template <typename... Args>
std::string TranslateFormat(std::string_view format, const Args&... args) {
  return Format(Translate(format), args...);
}

}  // namespace sorbelin
