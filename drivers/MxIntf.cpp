#include "drivers/MxIntf.h"

#include <deque>

#include "drivers/MxLoaders.h"
#include "framework/MxCommandLine.h"
#include "framework/MxIniFile.h"
#include "framework/MxPaths.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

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

struct DriverState {
  std::function<std::unique_ptr<TIMxDriver>()> factory;
  std::unique_ptr<TIMxDriver> driver;
  // Registration order matters (the first class that serves a name wins); a deque keeps
  // the answers of GetClassByName valid while later classes register.
  std::unique_ptr<std::deque<TMxDriverClass>> classes;
  void (*destRegistryCleanup)() = nullptr;
};

// Never destroyed by static destruction: the engine driver may come from a library, and
// only DestroyDrivers knows the order in which it and the libraries go.
DriverState& State() {
  static DriverState* state = new DriverState;
  return *state;
}

std::unique_ptr<TIMxDriver> RequireDriver(std::unique_ptr<TIMxDriver> driver) {
  if (!driver) throw EMxInternal(Translate("No database engine driver is installed"));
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

// A file name that goes with the engine: a registered class answers without creating its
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
  if (State().factory) return {};
  throw EMxException(TranslateFormat("Function not initialized : %s",
                                     datasourceFile ? "GetDatasourceFileName" : "GetDestFileName"));
}

}  // namespace

void RegisterDriverClass(TMxDriverClass driverClass) {
  DriverState& state = State();
  if (!state.classes) state.classes = std::make_unique<std::deque<TMxDriverClass>>();
  state.classes->push_back(std::move(driverClass));
}

const TMxDriverClass* GetClassByName(const std::string& engineName) {
  const DriverState& state = State();
  if (!state.classes) return nullptr;
  for (const TMxDriverClass& driverClass : *state.classes)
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

TIMxDriver& EnsureDriver() {
  DriverState& state = State();
  if (state.driver) return *state.driver;
  if (state.factory) {
    state.driver = RequireDriver(state.factory());
    return *state.driver;
  }
  std::string engineName = EngineName();
  if (const TMxDriverClass* driverClass = GetClassByName(engineName))
    state.driver = RequireDriver(driverClass->Create ? driverClass->Create() : nullptr);
  else
    state.driver = DriverFromLibrary(engineName);
  return *state.driver;
}

TIMxDriver* EngineDriver() { return State().driver.get(); }

std::string DatasourceFileName() { return EngineFileName(true); }

std::string DestFileName() { return EngineFileName(false); }

void DestroyDrivers() {
  DriverState& state = State();
  // The driver first: its code may live in a library released below.
  state.driver.reset();
  state.classes.reset();
  if (state.destRegistryCleanup) state.destRegistryCleanup();
  DestroyLoadedLibraries();
}

void SetDestRegistryCleanup(void (*cleanup)()) { State().destRegistryCleanup = cleanup; }

void SetDriverFactory(std::function<std::unique_ptr<TIMxDriver>()> factory) {
  State().driver.reset();
  State().factory = std::move(factory);
}

}  // namespace sorbelin
