// Plug-in libraries: engine and destination libraries are shared libraries of the
// installation directory, loaded by name with dlopen and known only through their
// C-linkage exports. Loaded libraries stay loaded until the program ends.
#pragma once

#include <string>

#include "framework/MxClass.h"

namespace sorbelin {

class TIMxDriver;
class TIMxDestDriver;

// Export types of the plug-in libraries.
extern "C" {
using TMxDllTextFn = const char* (*)();
using TMxGetDestDriverFn = TIMxDestDriver* (*)(const char* destinationName);
using TGetMxDriverFn = TIMxDriver* (*)();
}

// A library: the item name is its file name; nothing is resolved in the base.
class TDllLoader : public TMxItem {
 public:
  explicit TDllLoader(TMxItem* owner);
  ~TDllLoader() override;
  const char* ClassName() const override { return "TDllLoader"; }
  // Completes the name (".DLL" when it has no dot), finds the file in the root directory
  // (".DLL" read as ".so", matched without regard to case), loads it, resolves the exports.
  virtual void Load();
  virtual void ResolveExports();
  void* Handle() const { return handle_; }

 protected:
  // The export of that exact name; "Proc %s not found in module %s" when missing.
  void* Resolve(const char* exportName);

 private:
  void* handle_ = nullptr;
};

class TMxDllLoader : public TDllLoader {
 public:
  using TDllLoader::TDllLoader;
  const char* ClassName() const override { return "TMxDllLoader"; }
  void ResolveExports() override;
  // Empty text when the export was not resolved.
  std::string DllName() const;
  std::string DllVersion() const;
  std::string DllDescription() const;

 protected:
  TMxDllTextFn mxDllName_ = nullptr, mxDllVersion_ = nullptr, mxDllDescription_ = nullptr,
               mxDllLanguage_ = nullptr;
};

class TMxDestDllLoader : public TMxDllLoader {
 public:
  using TMxDllLoader::TMxDllLoader;
  const char* ClassName() const override { return "TMxDestDllLoader"; }
  void ResolveExports() override;
  // "Function not initialized : MxDestDriver" when unresolved.
  TIMxDestDriver* GetDestDriver(const std::string& destinationName) const;

 protected:
  TMxGetDestDriverFn mxGetDestDriver_ = nullptr;
};

// The engine library; at most one per process.
class TMxDBEngDllLoader : public TMxDestDllLoader {
 public:
  // Raises "Try to load more than one database driver" when one exists already.
  explicit TMxDBEngDllLoader(TMxItem* owner);
  ~TMxDBEngDllLoader() override;
  const char* ClassName() const override { return "TMxDBEngDllLoader"; }
  void ResolveExports() override;
  TIMxDriver* GetMxDriver() const;
  std::string GetDestFileName() const;
  std::string GetDatasourceFileName() const;

 private:
  TGetMxDriverFn getMxDriver_ = nullptr;
  TMxDllTextFn getDestFileName_ = nullptr, getDatasourceFileName_ = nullptr;
};

class TDllLoaderList : public TMxListOf<TDllLoader> {
 public:
  using TMxListOf::TMxListOf;
  const char* ClassName() const override { return "TDllLoaderList"; }
  // The loader of that library name (".DLL" added when it has no dot).
  TDllLoader* FindLoader(const std::string& name) const;
};

// The list of loaded libraries of the process, created on first use.
TDllLoaderList& LoadedLibraries();
// Program end: destroys the list, which releases every library (last loaded first).
void DestroyLoadedLibraries();
// The engine library's loader when one exists (loaded or not), else nullptr.
TMxDBEngDllLoader* EngineLoader();
// The file a library name stands for: a bare name ("QD32ODBC", ".DLL" added when it has
// no dot) is the shared object of that name in the installation directory, matched
// without regard to case; a name with a directory is that path. Empty when no such file
// exists (or there is no installation).
std::string LibraryFile(const std::string& libraryName);
// The message for a library LibraryFile does not find: its file name and where it was
// looked for, translated.
std::string MissingLibraryText(const std::string& libraryName);

}  // namespace sorbelin
