// The one entry point through which every message built in code passes before it is
// shown. Texts are French keys; the localisation module installs the dictionary lookup
// at start. Without one, texts stay as written.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "MxText.h"

namespace sorbelin {

using TTranslator = std::function<std::string(std::string_view key)>;

// Installs the lookup used by Translate; an empty function restores the identity.
void SetTranslator(TTranslator translator);

std::string Translate(std::string_view text);

template <typename... Args>
std::string TranslateFormat(std::string_view format, const Args&... args) {
  return Format(Translate(format), args...);
}

}  // namespace sorbelin
