#include "drivers/MxLoaders.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>

#include "framework/F_Errors.h"
#include "framework/MxPaths.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

namespace {

// Process-wide, never destroyed by static destruction: a library unloaded at the end of
// the process must not take the list (and the libraries it holds) with it.
TDllLoaderList*& LoadedLibraryList() {
  static TDllLoaderList* list = nullptr;
  return list;
}

TMxDBEngDllLoader*& CurrentEngineLoader() {
  static TMxDBEngDllLoader* loader = nullptr;
  return loader;
}

// The last dlopen/dlsym/dlclose failure as text; empty when the loader gave none.
std::string LastLoaderError() {
  const char* text = ::dlerror();
  return text ? std::string(text) : std::string();
}

// Libraries are named as the files written for the first platform say ("QD32ODBC.DLL");
// here they are shared objects of the same base name.
std::string SharedObjectName(const std::string& libraryName) {
  if (EndsWithText(libraryName, ".DLL"))
    return libraryName.substr(0, libraryName.size() - 4) + ".so";
  return libraryName;
}

std::string WithDllExtension(const std::string& name) {
  return name.find('.') == std::string::npos ? name + ".DLL" : name;
}

// Exports are plain C functions; the loader hands them out typed.
template <typename Function>
Function FunctionOf(void* address) {
  return reinterpret_cast<Function>(address);
}

std::string TextOf(TMxDllTextFn function) {
  if (!function) return {};
  const char* text = function();
  return text ? std::string(text) : std::string();
}

[[noreturn]] void RaiseNotInitialized(const char* functionName) {
  throw EMxException(TranslateFormat("Function not initialized : %s", functionName));
}

}  // namespace

// --- TDllLoader ---

TDllLoader::TDllLoader(TMxItem* owner) : TMxItem(owner) {}

TDllLoader::~TDllLoader() {
  if (!handle_) return;
  if (::dlclose(handle_) != 0)
    Messages().ShowError(Translate("TDllLoader.Destroy : ") + LastLoaderError());
  handle_ = nullptr;
}

std::string LibraryFile(const std::string& libraryName) {
  std::string name = WithDllExtension(libraryName);
  // A bare name is a library of the installation; a name with a directory (a full path
  // in the settings) is taken as it is.
  if (name.find('/') != std::string::npos) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(name, ignored) ? name : std::string();
  }
  // Without an installation there is no place to look: never let the system's search
  // path pick a library of that name.
  std::string root = RootDir();
  if (root.empty()) return {};
  return FindFileIgnoringCase(root, SharedObjectName(name)).value_or(std::string());
}

std::string MissingLibraryText(const std::string& libraryName) {
  std::string name = WithDllExtension(libraryName);
  if (name.find('/') != std::string::npos)
    return TranslateFormat("La bibliothèque %s est introuvable.", name);
  std::string root = RootDir();
  if (root.empty())
    return TranslateFormat(
        "La bibliothèque %s est introuvable : aucun répertoire d'installation n'est connu.",
        SharedObjectName(name));
  return TranslateFormat("La bibliothèque %s est introuvable dans %s.", SharedObjectName(name),
                         root);
}

void TDllLoader::Load() {
  std::string name = WithDllExtension(Name());
  if (name != Name()) SetName(name);
  // One line that says which file, where it was looked for and why it did not load.
  std::string fileName = LibraryFile(name);
  if (fileName.empty()) throw EMxException(MissingLibraryText(name));
  ::dlerror();
  void* handle = ::dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::string reason = LastLoaderError();
    std::replace(reason.begin(), reason.end(), '\r', ' ');
    std::replace(reason.begin(), reason.end(), '\n', ' ');
    throw EMxException(
        TranslateFormat("La bibliothèque %s ne peut pas être chargée : %s", fileName, reason));
  }
  if (handle_) ::dlclose(handle_);  // loaded again: the new handle replaces the old one
  handle_ = handle;
  ResolveExports();
}

void TDllLoader::ResolveExports() {}

void* TDllLoader::Resolve(const char* exportName) {
  void* address = nullptr;
  if (handle_) {
    ::dlerror();
    address = ::dlsym(handle_, exportName);
  }
  if (!address)
    throw EMxException(TranslateFormat("Proc %s not found in module %s", exportName, Name()));
  return address;
}

// --- TMxDllLoader ---

void TMxDllLoader::ResolveExports() {
  TDllLoader::ResolveExports();
  mxDllName_ = FunctionOf<TMxDllTextFn>(Resolve("MxDllName"));
  mxDllVersion_ = FunctionOf<TMxDllTextFn>(Resolve("MxDllVersion"));
  mxDllDescription_ = FunctionOf<TMxDllTextFn>(Resolve("MxDllDescription"));
  // Never called, but every library of the system has it: one without is not ours.
  mxDllLanguage_ = FunctionOf<TMxDllTextFn>(Resolve("MxDllLanguage"));
}

std::string TMxDllLoader::DllName() const { return TextOf(mxDllName_); }
std::string TMxDllLoader::DllVersion() const { return TextOf(mxDllVersion_); }
std::string TMxDllLoader::DllDescription() const { return TextOf(mxDllDescription_); }

// --- TMxDestDllLoader ---

void TMxDestDllLoader::ResolveExports() {
  TMxDllLoader::ResolveExports();
  mxGetDestDriver_ = FunctionOf<TMxGetDestDriverFn>(Resolve("MxGetDestDriver"));
}

TIMxDestDriver* TMxDestDllLoader::GetDestDriver(const std::string& destinationName) const {
  if (!mxGetDestDriver_) RaiseNotInitialized("MxDestDriver");
  return mxGetDestDriver_(destinationName.c_str());
}

// --- TMxDBEngDllLoader ---

namespace {
// Runs before the loader joins its owner's list, so that a refused loader never shows up
// there.
TMxItem* RefuseSecondEngineLoader(TMxItem* owner) {
  if (CurrentEngineLoader())
    throw EMxException(Translate("Try to load more than one database driver"));
  return owner;
}
}  // namespace

TMxDBEngDllLoader::TMxDBEngDllLoader(TMxItem* owner)
    : TMxDestDllLoader(RefuseSecondEngineLoader(owner)) {
  CurrentEngineLoader() = this;
}

TMxDBEngDllLoader::~TMxDBEngDllLoader() {
  if (CurrentEngineLoader() == this) CurrentEngineLoader() = nullptr;
}

void TMxDBEngDllLoader::ResolveExports() {
  TMxDestDllLoader::ResolveExports();
  getMxDriver_ = FunctionOf<TGetMxDriverFn>(Resolve("GetMxDriver"));
  getDestFileName_ = FunctionOf<TMxDllTextFn>(Resolve("GetDestFileName"));
  getDatasourceFileName_ = FunctionOf<TMxDllTextFn>(Resolve("GetDatasourceFileName"));
}

TIMxDriver* TMxDBEngDllLoader::GetMxDriver() const {
  if (!getMxDriver_) RaiseNotInitialized("GetMxDriver");
  return getMxDriver_();
}

std::string TMxDBEngDllLoader::GetDestFileName() const {
  if (!getDestFileName_) RaiseNotInitialized("GetDestFileName");
  return TextOf(getDestFileName_);
}

std::string TMxDBEngDllLoader::GetDatasourceFileName() const {
  if (!getDatasourceFileName_) RaiseNotInitialized("GetDatasourceFileName");
  return TextOf(getDatasourceFileName_);
}

// --- the list of loaded libraries ---

TDllLoader* TDllLoaderList::FindLoader(const std::string& name) const {
  return FindByName(WithDllExtension(name));
}

TDllLoaderList& LoadedLibraries() {
  TDllLoaderList*& list = LoadedLibraryList();
  if (!list) list = new TDllLoaderList(nullptr);
  return *list;
}

void DestroyLoadedLibraries() {
  TDllLoaderList*& list = LoadedLibraryList();
  TDllLoaderList* doomed = list;
  list = nullptr;
  if (doomed) doomed->Free();
}

TMxDBEngDllLoader* EngineLoader() { return CurrentEngineLoader(); }

}  // namespace sorbelin
