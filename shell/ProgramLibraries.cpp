/*
 * Opens program libraries from the program's directory with dlopen and keeps each handle in a
 * mutex-guarded map, so each library is opened once and never closed. ProgramLibraryEntry looks up
 * an export through that cache, and EntryOf casts the address to a function type.
 * RunProgramLibrary calls a program entry; if loading fails, it tries once more after starting
 * translation, so the message is in the user's language. TOnDemandReportPrinting installs a
 * PrintReport service that loads the windows library at the first report only, and its destructor
 * calls the library's end of printing.
 */
#include "shell/ProgramLibraries.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>

#include "framework/MxExceptions.h"
#include "framework/MxPaths.h"
#include "framework/MxServices.h"
#include "framework/MxTranslate.h"
#include "framework/U_Global.h"
#include "shell/CommandLineRun.h"
#include "shell/StartUp.h"

namespace sorbelin {

class TQuickRep;
class TIMxDataset;

namespace {

// The handles of the libraries loaded, never closed: Qt does not survive being unloaded.
void* LoadedLibrary(const std::string& library) {
  static std::mutex lock;
  static std::map<std::string, void*> loaded;
  // The lock covers the lookup, the load and the insertion, so concurrent first calls for one
  // library open it only once.
  std::lock_guard guard(lock);
  if (auto known = loaded.find(library); known != loaded.end()) return known->second;
  std::string directory = ProgramDir();
  // The library name is appended to ProgramDir as is, with no separator added.
  std::string fileName = directory + library;
  std::error_code ignored;
  // A missing file throws before dlopen and caches nothing, so a later call looks again.
  if (!std::filesystem::is_regular_file(fileName, ignored))
    throw EMxException(
        TranslateFormat("La bibliothèque %s est introuvable dans %s.", library, directory));
  ::dlerror();
  // RTLD_LOCAL: the library's own symbols stay its own; the core's come from the program
  void* handle = ::dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = ::dlerror();
    std::string text = reason ? reason : "";
    // dlerror's text may span lines; it is kept on one line inside the message.
    std::replace(text.begin(), text.end(), '\n', ' ');
    throw EMxException(
        TranslateFormat("La bibliothèque %s ne peut pas être chargée : %s", fileName, text));
  }
  // Only a handle that loaded is cached.
  loaded.emplace(library, handle);
  return handle;
}

using TProgramEntry = int (*)(int* argc, char** argv);
using TPrintReportEntry = bool (*)(const TQuickRep& report, TIMxDataset& rows,
                                   const std::string& title, const std::string& pdfPath);
using TEndReportPrintingEntry = void (*)();

template <typename Function>
Function EntryOf(const std::string& library, const std::string& entry) {
  // The cast trusts that Function matches the export's real signature.
  return reinterpret_cast<Function>(ProgramLibraryEntry(library, entry));
}

}  // namespace

void* ProgramLibraryEntry(const std::string& library, const std::string& entry) {
  void* handle = LoadedLibrary(library);
  void* address = ::dlsym(handle, entry.c_str());
  if (!address)
    throw EMxException(TranslateFormat("Proc %s not found in module %s", entry, library));
  return address;
}

int RunProgramLibrary(const std::string& library, const std::string& entry, int& argc,
                      char** argv) {
  TProgramEntry run = nullptr;
  try {
    run = EntryOf<TProgramEntry>(library, entry);
  } catch (const EMxException&) {
    // said in the user's language: the texts are made when raised, so once more with
    // the translation started (a library that failed to load is tried again)
    bool started = GlobalCreated();
    // Without Global, translation is started only for this message and destroyed again at 678.
    if (!started) StartTranslationForHelp();
    try {
      run = EntryOf<TProgramEntry>(library, entry);
    } catch (const EMxException& error) {
      std::cerr << error.Message() << std::endl;
    }
    if (!started) DestroyGlobal();
    // run stays null when the second attempt failed too.
    if (!run) return bsStartFailed;
  }
  return run(&argc, argv);
}

TOnDemandReportPrinting::TOnDemandReportPrinting() {
  Services().PrintReport = [this](const TQuickRep& report, TIMxDataset& rows,
                                  const std::string& title, const std::string& pdfPath) {
    auto print = EntryOf<TPrintReportEntry>(kWindowsLibrary, kPrintReportEntry);
    // end_ is set only once a print is requested, so the destructor ends printing only if the
    // library was used.
    if (!end_) end_ = ProgramLibraryEntry(kWindowsLibrary, kEndReportPrintingEntry);
    return print(report, rows, title, pdfPath);
  };
}

TOnDemandReportPrinting::~TOnDemandReportPrinting() {
  // The service is removed before the end entry runs, so no report can be printed through an ended
  // library.
  Services().PrintReport = nullptr;
  if (end_) reinterpret_cast<TEndReportPrintingEntry>(end_)();
}

}  // namespace sorbelin
