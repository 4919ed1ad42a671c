/*
 * Returns the text through the services' Translator when one is set, else unchanged.
 */
#include "framework/MxTranslate.h"

#include "framework/MxServices.h"

namespace sorbelin {

std::string Translate(std::string_view text) {
  const auto& translator = Services().Translator;
  if (!translator) return std::string(text);
  return translator(text);
}

}  // namespace sorbelin
