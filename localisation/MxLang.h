// TCustomLang: the translation component of a module. It keeps the current keyword and its
// translation, so asking again for the same text costs nothing, and translates window
// texts that carry the marker ("|Annuler"). The base class knows no dictionary: TDllLang
// (DLLang.h) reads LINGO32. At most one lives per module; it is the component the module's
// Translate goes through (made by the settings object's start).
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "framework/MxComponent.h"
#include "framework/MxPersistent.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

class TStrings;

// Property kinds that window translation visits.
MX_ENUM(TLangPropKind, lpkLongString, lpkClass);
using TLangPropKinds = TSet<TLangPropKind>;

class TCustomLang : public TComponent, public TTranslationComponent {
  MX_CLASS(TCustomLang, TComponent)

 public:
  // A text going through window translation; answers the text to write back.
  using TValueCallback = std::function<std::string(TCustomLang&, const std::string& text)>;
  // Replaces the built-in handling of one published property of a component.
  using TPropertyEvent =
      std::function<void(TCustomLang&, TPersistent& component, const TPropInfo& property)>;

  // Raises "Cannot create more than one Lang Component. Use Lang Clients" when the module
  // has one already.
  TCustomLang();
  ~TCustomLang() override;
  TCustomLang(const TCustomLang&) = delete;
  TCustomLang& operator=(const TCustomLang&) = delete;

  // The module's component, or nullptr.
  static TCustomLang* ModuleInstance();

  // --- published properties ---
  bool Active() const { return active_; }
  void SetActive(bool value);
  const std::string& BaseName() const { return baseName_; }
  void SetBaseName(const std::string& value);
  const std::string& Cookie() const { return cookie_; }
  void SetCookie(const std::string& value);
  const std::string& Language() const { return language_; }
  void SetLanguage(const std::string& value);
  bool AutoAppend() const { return autoAppend_; }
  void SetAutoAppend(bool value) { autoAppend_ = value; }

  // While the component is being read from a window definition, setters only store values.
  void SetLoading(bool loading) { loading_ = loading; }

  // --- operations used by the rest of the system ---
  void SelectKeyword(const std::string& keyword);
  // "No keyword or language selected" without both; reads the dictionary when stale.
  std::string GetTranslation();
  std::string TranslateText(std::string_view keyword) override;
  // Marked text: the rest after the marker, translated; any other text unchanged.
  std::string TranslateValue(const std::string& text);
  // The marked text with the previous marker replaced by the current one.
  std::string RemarkValue(const std::string& text);
  // Every component of the window (the window first, then those it holds, in order).
  void TranslateForm(TComponent& window);
  // The window's published texts (and text lists) through the value callback.
  void TranslateComponent(TPersistent& component);

  TLangPropKinds PropertyKinds() const { return propertyKinds_; }
  void SetPropertyKinds(TLangPropKinds kinds) { propertyKinds_ = kinds; }
  void SetValueCallback(TValueCallback callback);
  void SetPropertyEvent(TPropertyEvent event) { propertyEvent_ = std::move(event); }
  // The owner whose window a marker change re-marks (the window holding the component).
  void SetOwnerWindow(TComponent* window) { ownerWindow_ = window; }

  bool Translating() const { return translating_; }
  bool LanguageSelected() const { return languageSelected_; }
  bool KeywordSelected() const { return keywordSelected_; }
  const std::string& CurrentKeyword() const { return keyword_; }

  // --- the dictionary's side, in the order subclasses override them ---
  virtual void OpenBase(const std::string& name);
  virtual bool LanguageExists(const std::string& language);
  virtual bool KeywordExists(const std::string& keyword);
  virtual void DoSelectLanguage(const std::string& language);
  virtual void DoSelectKeyword(const std::string& keyword);
  virtual std::string ReadTranslation();
  virtual void WriteTranslation(const std::string& text);
  virtual void GetBaseInfo(int& first, int& second, int& third);
  virtual void Open();
  virtual void Close();
  virtual void Refresh();
  virtual void Release();
  virtual void GetLanguages(TStrings& list);
  virtual void GetKeywords(TStrings& list);
  virtual void AddLanguage(const std::string& language);
  virtual void DeleteLanguage();
  virtual void AddKeyword(const std::string& keyword);
  virtual void DeleteKeyword();

 protected:
  // "Component must be active to perform operation" when inactive.
  void RequireActive() const;

 private:
  bool active_ = false;
  std::string baseName_;
  std::string cookie_ = "|";
  std::string language_;
  bool autoAppend_ = true;

  TLangPropKinds propertyKinds_{lpkLongString, lpkClass};
  TValueCallback valueCallback_;
  TPropertyEvent propertyEvent_;
  TComponent* ownerWindow_ = nullptr;
  std::string keyword_;
  std::string translation_;  // of keyword_
  std::string previousCookie_;
  bool loading_ = false;
  bool translating_ = false;
  bool languageSelected_ = false;
  bool keywordSelected_ = false;
  bool stale_ = false;
  // Translate may be called from several threads; the keyword cache is shared state.
  std::recursive_mutex mutex_;
};

}  // namespace sorbelin
