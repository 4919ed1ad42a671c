#include "MxTranslate.h"

namespace sorbelin {
namespace {
TTranslator& CurrentTranslator() {
  static TTranslator translator;
  return translator;
}
}  // namespace

void SetTranslator(TTranslator translator) { CurrentTranslator() = std::move(translator); }

std::string Translate(std::string_view text) {
  const TTranslator& translator = CurrentTranslator();
  if (!translator) return std::string(text);
  return translator(text);
}

}  // namespace sorbelin
