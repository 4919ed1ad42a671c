// The one entry point through which every message built in code passes before it is
// shown. Texts are French keys; the localisation module installs the dictionary lookup
// at start. Without one, texts stay as written.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "framework/MxText.h"

namespace sorbelin {

using TTranslator = std::function<std::string(std::string_view key)>;

// Installs the lookup used by Translate; an empty function restores the identity.
void SetTranslator(TTranslator translator);

std::string Translate(std::string_view text);

// The module's translation component as the settings object knows it. The framework
// cannot link the localisation library (it sits above the plug-in loaders), so the
// library registers a maker and the settings object's start calls it; while the component
// lives it is the translator of Translate, and the settings object destroys it at its end.
class TTranslationComponent {
 public:
  virtual ~TTranslationComponent() = default;
  // The text to show for the key (the key itself when the dictionary lacks it).
  virtual std::string TranslateText(std::string_view key) = 0;
};

// Makes the module's component for the language of the user settings ("English",
// "Français"); an empty function (the default) means the module has no translation.
using TTranslationComponentMaker =
    std::function<std::unique_ptr<TTranslationComponent>(const std::string& language)>;
void SetTranslationComponentMaker(TTranslationComponentMaker maker);
// The registered maker's component, or nullptr when none is registered.
std::unique_ptr<TTranslationComponent> MakeTranslationComponent(const std::string& language);

template <typename... Args>
std::string TranslateFormat(std::string_view format, const Args&... args) {
  return Format(Translate(format), args...);
}

}  // namespace sorbelin
