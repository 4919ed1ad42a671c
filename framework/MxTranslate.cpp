#include "framework/MxTranslate.h"

namespace sorbelin {
namespace {
TTranslator& CurrentTranslator() {
  static TTranslator translator;
  return translator;
}

TTranslationComponentMaker& CurrentMaker() {
  static TTranslationComponentMaker maker;
  return maker;
}
}  // namespace

void SetTranslator(TTranslator translator) { CurrentTranslator() = std::move(translator); }

std::string Translate(std::string_view text) {
  const TTranslator& translator = CurrentTranslator();
  if (!translator) return std::string(text);
  return translator(text);
}

void SetTranslationComponentMaker(TTranslationComponentMaker maker) {
  CurrentMaker() = std::move(maker);
}

std::unique_ptr<TTranslationComponent> MakeTranslationComponent(const std::string& language) {
  const TTranslationComponentMaker& maker = CurrentMaker();
  if (!maker) return nullptr;
  return maker(language);
}

}  // namespace sorbelin
