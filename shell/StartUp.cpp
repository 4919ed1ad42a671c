#include "shell/StartUp.h"

#include <cstdlib>
#include <filesystem>

#include "datamodel/MxGlob.h"
#include "destinations/BDEDest.h"
#include "destinations/MxDest.h"
#include "drivers/MxIntf.h"
#include "drivers/sqlite/BDEIntf.h"
#include "framework/F_Errors.h"
#include "framework/MxCommandLine.h"
#include "framework/MxExceptions.h"
#include "framework/MxPaths.h"
#include "framework/MxServices.h"
#include "framework/MxTranslate.h"
#include "framework/U_Global.h"
#include "localisation/DLLang.h"
#include "query/MxQuery.h"

namespace sorbelin {

const char* SorbelinVersion() { return SORBELIN_VERSION; }

std::string HelpFileName(const std::string& applicationName) {
  return WithTrailingSeparator(ProgramDir()) + applicationName.substr(0, 5) +
         (GlobalCreated() ? Global().LanguageCode() : std::string("En")) + ".HLP";
}

bool DisplayAvailable(const std::function<const char*(const char*)>& environment) {
  auto given = [&environment](const char* name) {
    const char* value = environment(name);
    return value != nullptr && *value != '\0';
  };
  if (given("QT_QPA_PLATFORM")) {
    std::string platform = environment("QT_QPA_PLATFORM");
    if (platform.rfind("xcb", 0) == 0) return given("DISPLAY");
    if (platform.rfind("wayland", 0) == 0) return given("WAYLAND_DISPLAY");
    return true;  // offscreen, vnc, linuxfb...: no display server needed
  }
  return given("DISPLAY") || given("WAYLAND_DISPLAY");
}

bool DisplayAvailable() {
  return DisplayAvailable([](const char* name) { return std::getenv(name); });
}

TFirstDocument QueryProgramFirstDocument(const std::vector<std::string>& arguments,
                                         const std::string& directory) {
  TFirstDocument document;
  std::string model = FindCmdLineArg(true, "MDD", arguments);
  std::string query = model.empty() ? FindCmdLineArg(true, "MQR", arguments) : std::string();
  if (!model.empty()) {
    document.Kind = TFirstDocument::fdDataModel;
    document.FileName = model;
  } else if (!query.empty()) {
    document.Kind = TFirstDocument::fdQuery;
    document.FileName = query;
  } else {
    return document;
  }
  if (document.FileName[0] != '/')
    document.FileName = (std::filesystem::path(directory) / document.FileName).lexically_normal();
  return document;
}

bool InitialiseProgram(const std::string& /*applicationName*/,
                       const std::function<void()>& settingsReady) {
  try {
    // What the core asks of the program; the dialogs of a window program come on top.
    TMxServices& services = Services();
    services.MakeTranslationComponent = CreateModuleLang;          // called by the settings' start
    services.LoadDestinationCatalogue = LoadDestinationCatalogue;  // by the reference tables
    services.CleanUpDestinations = CleanUpDestinations;            // by DestroyDrivers
    if (!GlobalCreated()) CreateGlobal();
    if (settingsReady) settingsReady();
    RegisterBdeDriver();
    RegisterBdeDestinations();  // the engine's table and report destinations
    RegisterQueryClasses();     // the data model, destination and query classes
    TMxQueryGlobal& global = CreateQueryGlobal();
    try {
      global.LoadReferenceTables();
    } catch (const std::exception& error) {
      // a damaged file's own message ("Invalid stream format") does not say where it is
      throw EMxException(TranslateFormat("Les fichiers de référence de %s sont illisibles : %s",
                                         RootDir(), ExceptionMessage(error)));
    }
    global.PrivateQueryPath = Global().ReadStr(csPrivateQueryPath);
    LoadSQLFunctions(TMxQueryGlobal::ReferenceFilePath("SQLFUNC.MXF"));
    return true;
  } catch (const EMxAbort& error) {
    if (*error.what()) Messages().ShowError(error.what());
  } catch (const std::exception& error) {
    Messages().ShowError(ExceptionMessage(error));
  }
  return false;
}

void FinaliseProgram() {
  DestroyQueryGlobal();
  SQLFunctions().Clear();
  DestroyDrivers();
  if (GlobalCreated()) DestroyGlobal();
}

}  // namespace sorbelin
