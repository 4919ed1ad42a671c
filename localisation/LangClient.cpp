/*
 * Window translation goes through the module's single TCustomLang; RequireModuleLang fetches it
 * and raises when the module has none.
 */
#include "localisation/LangClient.h"

#include "framework/MxExceptions.h"
#include "localisation/MxLang.h"

namespace sorbelin {
namespace {

TCustomLang& RequireModuleLang() {
  TCustomLang* lang = TCustomLang::ModuleInstance();
  if (!lang) throw EMxException("There is no Lang component available to perform translation");
  return *lang;
}

}  // namespace

std::string TranslateWindowText(std::string_view text) {
  return RequireModuleLang().TranslateValue(std::string(text));
}

void TranslateWindow(TComponent* window) {
  // The component is required before the window is checked, so a null window in a module without a
  // component reports the missing component.
  TCustomLang& lang = RequireModuleLang();
  if (!window) throw EMxException("No Owner assigned, cannot translate");
  lang.TranslateForm(*window);
}

}  // namespace sorbelin
