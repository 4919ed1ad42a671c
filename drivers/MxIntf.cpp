#include "drivers/MxIntf.h"

#include <mutex>

#include "drivers/MxLoaders.h"
#include "framework/MxCommandLine.h"
#include "framework/MxIniFile.h"
#include "framework/MxPaths.h"
#include "framework/MxServices.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

int FieldTypeOfLetter(char letter) {
  switch (letter) {
    case 'A':
      return ftString;
    case 'N':
      return ftFloat;
    case 'D':
      return ftDate;
    case 'T':
      return ftTime;
    case '@':
      return ftDateTime;
    case 'L':
      return ftBoolean;
    case 'M':
      return ftMemo;
    case 'F':
      return ftFmtMemo;
    case 'B':
      return ftBlob;
    case 'G':
      return ftGraphic;
    default:
      return ftUnknown;
  }
}

std::string FieldTypeNameOf(int dataType) {
  switch (dataType) {
    case ftString:
      return "ALPHA";
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftBytes:
    case ftVarBytes:
    case ftAutoInc:
      return "NUMBER";
    case ftBoolean:
      return "LOGICAL";
    case ftCurrency:
      return "MONEY";
    case ftBCD:
      return "BCD";
    case ftDate:
      return "DATE";
    case ftTime:
      return "TIME";
    case ftDateTime:
      return "TIMESTAMP";
    case ftBlob:
    case ftFmtMemo:
      return "BLOB";
    case ftMemo:
      return "MEMO";
    case ftGraphic:
      return "GRAPHIC";
    default:
      return "UNKNOWN";
  }
}

// --- the engine driver of the process ---

namespace {

constexpr const char* kDefaultEngineName = "QD32BDE";

// Never destroyed by static destruction: the engine driver may come from a library, and
// only DestroyDrivers knows the order in which it and the libraries go.
std::unique_ptr<TIMxDriver>& CurrentDriver() {
  static auto* driver = new std::unique_ptr<TIMxDriver>;
  return *driver;
}

// Held while the engine driver changes and while another thread cancels its work: the
// driver a cancellation reaches is never one being destroyed.
std::mutex& DriverChange() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

TIMxDriver& InstallDriver(std::unique_ptr<TIMxDriver> driver) {
  std::lock_guard lock(DriverChange());
  CurrentDriver() = std::move(driver);
  return *CurrentDriver();
}

std::unique_ptr<TIMxDriver> RequireDriver(std::unique_ptr<TIMxDriver> driver) {
  if (!driver)
    throw EMxInternal(Translate("Aucun pilote de moteur de bases de données n'est installé"));
  return driver;
}

// The engine library's driver: the loader of that name when one is listed (also one whose
// load failed, so that a broken library is never loaded twice), else a new engine loader.
std::unique_ptr<TIMxDriver> DriverFromLibrary(const std::string& engineName) {
  TDllLoader* loader = LoadedLibraries().FindLoader(engineName);
  if (!loader) {
    auto* created = new TMxDBEngDllLoader(&LoadedLibraries());
    created->SetName(engineName);
    created->Load();  // on failure the loader stays listed
    loader = created;
  }
  auto* engineLoader = dynamic_cast<TMxDBEngDllLoader*>(loader);
  if (!engineLoader)
    throw EMxException(TranslateFormat("Function not initialized : %s", "GetMxDriver"));
  return RequireDriver(std::unique_ptr<TIMxDriver>(engineLoader->GetMxDriver()));
}

// A file name that goes with the engine: a driver class answers without creating its
// driver; an engine library answers once it is loaded.
std::string EngineFileName(bool datasourceFile) {
  std::string engineName = EngineName();
  if (const TMxDriverClass* driverClass = GetClassByName(engineName)) {
    const auto& function = datasourceFile ? driverClass->DatasourceFile : driverClass->DestFile;
    return function ? function() : std::string();
  }
  EnsureDriver();
  if (TMxDBEngDllLoader* loader = EngineLoader())
    return datasourceFile ? loader->GetDatasourceFileName() : loader->GetDestFileName();
  // A driver made by a test factory comes with no library and no files.
  if (Services().DriverFactory) return {};
  throw EMxException(TranslateFormat("Function not initialized : %s",
                                     datasourceFile ? "GetDatasourceFileName" : "GetDestFileName"));
}

}  // namespace

const TMxDriverClass* GetClassByName(const std::string& engineName) {
  for (const TMxDriverClass& driverClass : Services().DriverClasses)
    if (driverClass.IsDriverFor && driverClass.IsDriverFor(engineName)) return &driverClass;
  return nullptr;
}

std::string EngineName() {
  std::string engine = FindCmdLineArg(false, "dbeng");
  if (!engine.empty()) return "QD32" + engine;
  std::string root = RootDir();
  if (root.empty()) return kDefaultEngineName;
  // Read from the file at every call, not from the settings object's copy: the engine
  // may be chosen before the settings object exists, and a changed file counts at once.
  TIniFile settings(PathIgnoringCase(root, kSettingsFileName));
  engine = settings.ReadString("Config", "DbEngine32");
  // An empty value names no library: it means the default as a missing key does.
  return engine.empty() ? std::string(kDefaultEngineName) : engine;
}

std::string UnknownEngineText(const std::string& engineName) {
  if (GetClassByName(engineName) || !LibraryFile(engineName).empty()) return {};
  return TranslateFormat("Le moteur de bases de données %s est inconnu : %s", engineName,
                         MissingLibraryText(engineName));
}

TIMxDriver& EnsureDriver() {
  if (TIMxDriver* driver = CurrentDriver().get()) return *driver;
  if (const auto& factory = Services().DriverFactory)
    return InstallDriver(RequireDriver(factory()));
  std::string engineName = EngineName();
  if (const TMxDriverClass* driverClass = GetClassByName(engineName))
    return InstallDriver(RequireDriver(driverClass->Create ? driverClass->Create() : nullptr));
  return InstallDriver(DriverFromLibrary(engineName));
}

TIMxDriver* EngineDriver() { return CurrentDriver().get(); }

std::string DatasourceFileName() { return EngineFileName(true); }

std::string DestFileName() { return EngineFileName(false); }

void DestroyDrivers() {
  // The driver first: its code may live in a library released below.
  DropEngineDriver();
  TMxServices& services = Services();
  services.DriverClasses.clear();
  if (services.CleanUpDestinations) services.CleanUpDestinations();
  DestroyLoadedLibraries();
}

void DropEngineDriver() {
  std::unique_ptr<TIMxDriver> leaving;
  {
    std::lock_guard lock(DriverChange());
    leaving = std::move(CurrentDriver());
  }
}

void CancelEngineWork() noexcept {
  std::lock_guard lock(DriverChange());
  if (TIMxDriver* driver = CurrentDriver().get()) {
    try {
      driver->Cancel();
    } catch (...) {
      // the run stops all the same, at the next row it reads
    }
  }
}

}  // namespace sorbelin
