// TDllLang: the translation component that reads the dictionary library LINGO32 of the
// installation directory through the project's plug-in loader. Without the library (tests,
// tools, an incomplete installation) it stays active and every text translates to itself.
// The programs make CreateModuleLang the services' MakeTranslationComponent, so that the
// settings object's start creates one per module.
#pragma once

#include <memory>
#include <string>

#include "localisation/MxLang.h"
#include "plugins/dictionary/U_Trans.h"

namespace sorbelin {

class TDllLoader;

// The library's file name as the start names it, in the installation directory.
inline constexpr const char* kDictionaryLibraryName = "LINGO32.DLL";

class TDllLang : public TCustomLang {
  MX_CLASS(TDllLang, TCustomLang)

 public:
  TDllLang();
  ~TDllLang() override;

  // The file the library is loaded from; ".DLL" is read as ".so" and the name is matched
  // without regard to case, as for every library of the installation.
  const std::string& LibraryFileName() const { return libraryFileName_; }
  bool LibraryLoaded() const;
  bool HasTraduce() const { return traduce_ != nullptr; }

  void OpenBase(const std::string& name) override;
  bool LanguageExists(const std::string& language) override;
  bool KeywordExists(const std::string& keyword) override;
  void DoSelectLanguage(const std::string& language) override;
  void DoSelectKeyword(const std::string& keyword) override;
  // Traduce on the current keyword, else the keyword itself; a failure inside becomes
  // "Cannot translate %s: %s".
  std::string ReadTranslation() override;
  void WriteTranslation(const std::string& text) override;
  void Open() override;
  void Close() override;
  void Refresh() override;
  void Release() override;
  void GetLanguages(TStrings& list) override;
  void GetKeywords(TStrings& list) override;
  void AddLanguage(const std::string& language) override;
  void DeleteLanguage() override;
  void AddKeyword(const std::string& keyword) override;
  void DeleteKeyword() override;

 private:
  std::string libraryFileName_;
  std::unique_ptr<TDllLoader> library_;
  TTraduceFn traduce_ = nullptr;
};

// The start of a module's component: inactive, BaseName := the installation directory
// followed by LINGO32.DLL, active, then (when active) Language := language.
std::unique_ptr<TDllLang> CreateModuleLang(const std::string& language);

}  // namespace sorbelin
