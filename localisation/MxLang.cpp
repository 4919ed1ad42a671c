/*
 * TCustomLang registers itself as the module's only Lang component in its constructor and
 * unregisters in its destructor. Property setters act at once, except while loading_ is set, when
 * they only store the value. A lookup runs TranslateValue, which strips the marker, then
 * TranslateText, SelectKeyword and GetTranslation. GetTranslation reads the dictionary only when a
 * keyword or language change has set stale_. TranslateForm passes a window's published texts and
 * string lists through valueCallback_, while the virtual dictionary hooks answer as if there were
 * no dictionary until a subclass overrides them.
 */
#include "localisation/MxLang.h"

#include "framework/MxPublish.h"
#include "framework/MxText.h"
#include "framework/MxTypes.h"
#include "framework/ScopeGuard.h"

namespace sorbelin {
namespace {

// A function-local static, so the pointer is already null before the first component is
// constructed.
TCustomLang*& ModuleLang() {
  static TCustomLang* instance = nullptr;
  return instance;
}

std::string DefaultValue(TCustomLang& lang, const std::string& text) {
  return lang.TranslateValue(text);
}

// The marker is compared without regard to case (a marker may be a letter).
bool StartsWithMarker(std::string_view text, std::string_view marker) {
  // An empty marker never matches, so RemarkValue leaves every text unchanged before any marker
  // change has set previousCookie_.
  return !marker.empty() && text.size() >= marker.size() &&
         SameText(text.substr(0, marker.size()), marker);
}

}  // namespace

MX_PUBLISH(TCustomLang) {
  p.Property("Active", &TCustomLang::Active, &TCustomLang::SetActive);
  p.Property("BaseName", &TCustomLang::BaseName, &TCustomLang::SetBaseName);
  p.Property("Cookie", &TCustomLang::Cookie, &TCustomLang::SetCookie);
  p.Property("Language", &TCustomLang::Language, &TCustomLang::SetLanguage);
  p.Property("AutoAppend", &TCustomLang::AutoAppend, &TCustomLang::SetAutoAppend);
}

// The check comes before registration, so a second component throws and the first stays the
// module's instance.
TCustomLang::TCustomLang() : valueCallback_(&DefaultValue) {
  if (ModuleLang())
    throw EMxException("Cannot create more than one Lang Component. Use Lang Clients");
  ModuleLang() = this;
}

TCustomLang::~TCustomLang() {
  // The pointer is cleared only if this object is the one registered.
  if (ModuleLang() == this) ModuleLang() = nullptr;
}

TCustomLang* TCustomLang::ModuleInstance() { return ModuleLang(); }

// --- properties ---

void TCustomLang::SetActive(bool value) {
  // While loading, the flag is stored without calling Open or Close.
  if (loading_) {
    active_ = value;
    return;
  }
  if (value == active_) return;
  if (value)
    Open();
  else
    Close();
}

void TCustomLang::SetBaseName(const std::string& value) {
  if (value == baseName_) return;
  // While loading, the name is stored but OpenBase is not called.
  if (active_ && !loading_) throw EMxException("Cannot change baseName while activated");
  if (!loading_) OpenBase(value);
  baseName_ = value;
}

void TCustomLang::SetCookie(const std::string& value) {
  // An empty marker is ignored, so the marker set here is never empty.
  if (value.empty() || value == cookie_) return;
  previousCookie_ = cookie_;
  cookie_ = value;
  // Example: the marker changes from "|" to "#", and the RemarkValue callback turns the owner
  // window's "|OK" into "#OK". If translation fails, TScopeFailure restores the previous callback.
  if (loading_ || !ownerWindow_) return;
  // the owner's marked texts follow the new marker
  TValueCallback previous = std::move(valueCallback_);
  valueCallback_ = [](TCustomLang& lang, const std::string& text) {
    return lang.RemarkValue(text);
  };
  {
    TScopeFailure restore([this, &previous] { valueCallback_ = std::move(previous); });
    TranslateForm(*ownerWindow_);
  }
  valueCallback_ = &DefaultValue;
}

void TCustomLang::SetLanguage(const std::string& value) {
  if (value == language_) return;
  if (loading_) {
    language_ = value;
    return;
  }
  // An unknown language throws before any state changes; an empty one only deselects. Either way,
  // stale_ forces the next GetTranslation to reread.
  if (!value.empty()) {
    if (!LanguageExists(value)) throw EMxException("Language is not in the database: " + value);
    DoSelectLanguage(value);
    languageSelected_ = true;
  } else {
    languageSelected_ = false;
  }
  stale_ = true;
  language_ = value;
}

// --- translation ---

void TCustomLang::SelectKeyword(const std::string& keyword) {
  // The same keyword skips the dictionary but still marks a keyword as selected.
  if (keyword != keyword_) {
    if (!KeywordExists(keyword)) {
      if (!autoAppend_) throw EMxException("keyword is not in the database: " + keyword);
      // With AutoAppend on, an unknown keyword is added instead of raising.
      AddKeyword(keyword);
    }
    DoSelectKeyword(keyword);
    stale_ = true;
    keyword_ = keyword;
  }
  keywordSelected_ = true;
}

std::string TCustomLang::GetTranslation() {
  if (!keywordSelected_ || !languageSelected_)
    throw EMxException("No keyword or language selected");
  // Repeated requests for the same keyword and language return translation_ without calling
  // ReadTranslation.
  if (stale_) {
    translation_ = ReadTranslation();
    stale_ = false;
  }
  return translation_;
}

std::string TCustomLang::TranslateText(std::string_view keyword) {
  // The lock covers selection and reading together, so another thread cannot switch keyword_
  // between them.
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  SelectKeyword(std::string(keyword));
  return GetTranslation();
}

std::string TCustomLang::TranslateValue(const std::string& text) {
  if (!StartsWithMarker(text, cookie_)) return text;
  // Example: with the marker "|", "|Annuler" looks up the key "Annuler".
  return TranslateText(std::string_view(text).substr(cookie_.size()));
}

std::string TCustomLang::RemarkValue(const std::string& text) {
  if (!StartsWithMarker(text, previousCookie_)) return text;
  return cookie_ + text.substr(previousCookie_.size());
}

void TCustomLang::SetValueCallback(TValueCallback callback) {
  // An empty callback falls back to DefaultValue, so valueCallback_ is never empty.
  valueCallback_ = callback ? std::move(callback) : TValueCallback(&DefaultValue);
}

void TCustomLang::TranslateForm(TComponent& window) {
  translating_ = true;
  // translating_ is reset even when a component throws.
  TScopeExit done([this] { translating_ = false; });
  TranslateComponent(window);
  // Only the window's direct children are visited.
  for (int i = 0; i < window.ChildCount(); ++i) TranslateComponent(*window.Child(i));
}

void TCustomLang::TranslateComponent(TPersistent& component) {
  // Lang components are skipped, so the component never rewrites its own Cookie or BaseName.
  if (dynamic_cast<TCustomLang*>(&component)) return;
  for (const TPropInfo* property : component.ClassType().Properties()) {
    bool text = property->Kind == TPropKind::pkText;
    bool object = property->Kind == TPropKind::pkObject;
    if (text && !propertyKinds_.Contains(lpkLongString)) continue;
    if (object && !propertyKinds_.Contains(lpkClass)) continue;
    if (!text && !object) continue;
    // A property event replaces the built-in handling entirely for every text and class property
    // that passes the kind filter.
    if (propertyEvent_) {
      propertyEvent_(*this, component, *property);
      continue;
    }
    if (text) {
      if (!property->GetText || !property->SetText) continue;
      std::string value = property->GetText(component);
      std::string changed = valueCallback_(*this, value);
      // The value is written back only when the callback changed it.
      if (changed != value) property->SetText(component, changed);
      continue;
    }
    // a class property takes part only when it is declared as a string list
    if (!property->ObjectClass || !property->ObjectClass().InheritsFrom(TStrings::StaticClass()) ||
        !property->GetObject)
      continue;
    auto* lines = dynamic_cast<TStrings*>(property->GetObject(component));
    if (!lines) continue;
    for (int i = 0; i < lines->Count(); ++i) {
      std::string value = lines->Strings(i);
      std::string changed = valueCallback_(*this, value);
      if (changed != value) lines->SetStrings(i, changed);
    }
  }
}

// --- the dictionary's side: the base knows none ---

void TCustomLang::RequireActive() const {
  if (!active_) throw EMxException("Component must be active to perform operation");
}

void TCustomLang::OpenBase(const std::string&) {}
bool TCustomLang::LanguageExists(const std::string&) { return false; }
bool TCustomLang::KeywordExists(const std::string&) { return false; }
void TCustomLang::DoSelectLanguage(const std::string&) {}
void TCustomLang::DoSelectKeyword(const std::string&) {}
std::string TCustomLang::ReadTranslation() { return {}; }
void TCustomLang::WriteTranslation(const std::string&) {}

void TCustomLang::GetBaseInfo(int& first, int& second, int& third) { first = second = third = 0; }

void TCustomLang::Open() { active_ = true; }

// Closing drops the keyword selection but keeps the language selection.
void TCustomLang::Close() {
  active_ = false;
  keywordSelected_ = false;
  stale_ = false;
  keyword_.clear();
}

void TCustomLang::Refresh() {}
void TCustomLang::Release() {}
void TCustomLang::GetLanguages(TStrings&) {}
void TCustomLang::GetKeywords(TStrings&) {}

void TCustomLang::AddLanguage(const std::string& language) {
  if (LanguageExists(language)) throw EMxException("Language already in base");
  // Adding a language leaves none selected; TDllLang selects the new one afterwards.
  languageSelected_ = false;
}

void TCustomLang::DeleteLanguage() {
  if (!languageSelected_) throw EMxException("No Language selected");
  languageSelected_ = false;
}

void TCustomLang::AddKeyword(const std::string& keyword) {
  if (KeywordExists(keyword)) throw EMxException("Keyword already in base");
  keywordSelected_ = false;
}

void TCustomLang::DeleteKeyword() {
  if (!keywordSelected_) throw EMxException("No keyword selected");
  keywordSelected_ = false;
}

}  // namespace sorbelin
