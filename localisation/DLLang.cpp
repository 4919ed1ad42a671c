#include "localisation/DLLang.h"

#include "drivers/MxLoaders.h"
#include "framework/MxExceptions.h"
#include "framework/MxPaths.h"
#include "framework/MxPublish.h"
#include "framework/MxText.h"
#include "framework/MxTypes.h"
#include "framework/ScopeGuard.h"

namespace sorbelin {
namespace {

// The loader of LINGO32: the project's loader, resolving the one export.
class TLingoLoader : public TDllLoader {
 public:
  TLingoLoader() : TDllLoader(nullptr) {}
  const char* ClassName() const override { return "TLingoLoader"; }
  void ResolveExports() override {
    TDllLoader::ResolveExports();
    traduce = reinterpret_cast<TTraduceFn>(Resolve("Traduce"));
  }
  TTraduceFn traduce = nullptr;
};

// The file to load for the remembered name: the loader takes a path as it stands, so the
// installation's rules are applied here (".DLL" read as ".so", the name matched without
// regard to case in its directory). A bare name is left to the loader's own search.
std::string LoaderNameOf(const std::string& fileName) {
  TFilePathParts parts = SplitFilePath(fileName);
  if (parts.Directory.empty()) return fileName;
  if (SameText(parts.Extension, ".DLL")) parts.Extension = ".so";
  return PathIgnoringCase(parts.Directory, parts.FileName());
}

}  // namespace

MX_PUBLISH(TDllLang) {}

TDllLang::TDllLang() = default;

TDllLang::~TDllLang() {
  try {
    Close();
  } catch (...) {  // closing only frees the library; nothing to report at destruction
  }
}

bool TDllLang::LibraryLoaded() const { return library_ && library_->Handle(); }

void TDllLang::OpenBase(const std::string& name) { libraryFileName_ = name; }

bool TDllLang::LanguageExists(const std::string&) {
  RequireActive();
  return true;
}

bool TDllLang::KeywordExists(const std::string&) {
  RequireActive();
  return true;
}

void TDllLang::DoSelectLanguage(const std::string&) {}
void TDllLang::DoSelectKeyword(const std::string&) {}

std::string TDllLang::ReadTranslation() {
  const std::string& keyword = CurrentKeyword();
  if (!traduce_) return keyword;
  try {
    char buffer[512];
    std::size_t length = traduce_(keyword.c_str(), buffer, sizeof buffer);
    if (length < sizeof buffer) return std::string(buffer, length);
    std::string text(length + 1, '\0');  // a long text: ask again with room for all of it
    length = traduce_(keyword.c_str(), text.data(), text.size());
    text.resize(std::min(length, text.size() - 1));
    return text;
  } catch (const std::exception& error) {
    throw EMxException(Format("Cannot translate %s: %s", keyword, ExceptionMessage(error)));
  }
}

void TDllLang::WriteTranslation(const std::string&) {}

void TDllLang::Open() {
  if (Active()) return;
  TScopeFailure closeAgain([this] {
    Close();
    library_.reset();
    traduce_ = nullptr;
  });
  auto loader = std::make_unique<TLingoLoader>();
  loader->SetName(LoaderNameOf(libraryFileName_));
  try {
    loader->Load();
    traduce_ = loader->traduce;
    library_ = std::move(loader);
  } catch (const EMxException&) {
    // no library, or one without Traduce: texts are shown as written, without a message
    traduce_ = nullptr;
  }
  TCustomLang::Open();
}

void TDllLang::Close() {
  if (Active()) {
    traduce_ = nullptr;
    library_.reset();
  }
  TCustomLang::Close();
}

void TDllLang::Refresh() {
  Close();
  Open();
}

void TDllLang::Release() { Close(); }

void TDllLang::GetLanguages(TStrings& list) {
  list.Clear();
  RequireActive();
}

void TDllLang::GetKeywords(TStrings& list) {
  list.Clear();
  RequireActive();
}

void TDllLang::AddLanguage(const std::string& language) {
  TCustomLang::AddLanguage(language);
  SetLanguage(language);
}

void TDllLang::DeleteLanguage() { TCustomLang::DeleteLanguage(); }

void TDllLang::AddKeyword(const std::string& keyword) {
  TCustomLang::AddKeyword(keyword);
  SelectKeyword(keyword);
}

void TDllLang::DeleteKeyword() { TCustomLang::DeleteKeyword(); }

std::unique_ptr<TDllLang> CreateModuleLang(const std::string& language) {
  auto lang = std::make_unique<TDllLang>();
  lang->SetActive(false);
  lang->SetBaseName(WithTrailingSeparator(RootDir()) + kDictionaryLibraryName);
  lang->SetActive(true);
  if (lang->Active()) lang->SetLanguage(language);
  return lang;
}

}  // namespace sorbelin
