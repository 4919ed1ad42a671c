/*
 * Gives the suite's programs their shared start and end, plus small command-line helpers.
 * InitialiseProgram fills the services object, creates the settings object, and registers the
 * engine driver, destinations and file classes before it loads the reference tables and SQL
 * functions. FinaliseProgram releases the query global first and the settings object last. The
 * callers shown call it after a failed InitialiseProgram as well. DisplayAvailable,
 * QueryProgramFirstDocument and HasArgument read only their arguments or the environment, while
 * StatusAfterOutput and StartTranslationForHelp serve the programs' exit paths.
 */
#include "shell/StartUp.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string_view>

#include "datamodel/MxGlob.h"
#include "destinations/BDEDest.h"
#include "destinations/MxDest.h"
#include "drivers/MxIntf.h"
#include "drivers/sqlite/SqliteEngine.h"
#include "framework/F_Errors.h"
#include "framework/MxCommandLine.h"
#include "framework/MxExceptions.h"
#include "framework/MxPaths.h"
#include "framework/MxServices.h"
#include "framework/MxTranslate.h"
#include "framework/Tricks.h"
#include "framework/U_Global.h"
#include "localisation/DLLang.h"
#include "query/MxQuery.h"

namespace sorbelin {

const char* SorbelinVersion() { return SORBELIN_VERSION; }

std::string HelpFileName(const std::string& applicationName) {
  // With "Sorbelin" and language code "Fr", the name is the program directory plus "SorbeFr.HLP";
  // before any settings object exists, "En" is used instead.
  return WithTrailingSeparator(ProgramDir()) + applicationName.substr(0, 5) +
         (GlobalCreated() ? Global().LanguageCode() : std::string("En")) + ".HLP";
}

bool DisplayAvailable(const std::function<const char*(const char*)>& environment) {
  auto given = [&environment](const char* name) {
    const char* value = environment(name);
    return value != nullptr && *value != '\0';
  };
  // A non-empty QT_QPA_PLATFORM decides alone: DISPLAY and WAYLAND_DISPLAY are then consulted only
  // for the platforms in its list that need them.
  if (given("QT_QPA_PLATFORM")) {
    // "wayland;xcb": Qt tries each in turn, so one that can start is enough
    std::string platforms = environment("QT_QPA_PLATFORM");
    size_t start = 0;
    // The <= lets the entry after the last ';' be read. For "wayland;xcb": start 0 gives end 7,
    // "wayland"; start 8 finds no ';' and takes "xcb"; start 12 stops the loop. Empty entries
    // (";;") are skipped.
    while (start <= platforms.size()) {
      size_t end = platforms.find(';', start);
      if (end == std::string::npos) end = platforms.size();
      std::string_view platform = std::string_view(platforms).substr(start, end - start);
      start = end + 1;
      if (platform.empty()) continue;
      if (platform.starts_with("xcb")) {
        if (given("DISPLAY")) return true;
      } else if (platform.starts_with("wayland")) {
        if (given("WAYLAND_DISPLAY")) return true;
      } else {
        return true;  // offscreen, vnc, linuxfb...: no display server needed
      }
    }
    // Every listed platform needed a display variable that is not set.
    return false;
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
  // MQR is looked for only when no MDD argument exists, so a model wins over a query whatever
  // their order on the line.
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
  // Only a name starting with '/' counts as absolute; FileName cannot be empty here, since both
  // searches answered non-empty names.
  if (document.FileName[0] != '/')
    document.FileName = (std::filesystem::path(directory) / document.FileName).lexically_normal();
  return document;
}

bool InitialiseProgram(const std::string& /*applicationName*/,
                       const std::function<void()>& settingsReady) {
  try {
    // What the core asks of the program; the dialogs of a window program come on top.
    TMxServices& services = Services();
    // called by the settings' start; a host that brings its own dictionary keeps it
    if (!services.MakeTranslationComponent) services.MakeTranslationComponent = CreateModuleLang;
    services.LoadDestinationCatalogue = LoadDestinationCatalogue;  // by the reference tables
    services.CleanUpDestinations = CleanUpDestinations;            // by DestroyDrivers
    // An existing settings object, such as one StartTranslationForHelp made, is kept rather than
    // created again.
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
    global.PrivateQueryPath = Global().PrivateQueryPath();
    LoadSQLFunctions(TMxQueryGlobal::ReferenceFilePath("SQLFUNC.MXF"));
    return true;
  } catch (const EMxAbort& error) {
    // An abort with an empty message stays silent. Any failure answers false and may leave parts
    // created, which FinaliseProgram releases.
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
  // The check matters because FinaliseProgram also runs after an initialisation that failed before
  // the settings object existed.
  if (GlobalCreated()) DestroyGlobal();
}

std::string CommandLineDirectory() {
  std::string directory = StartParams().Values("CurrentDir");
  if (directory.empty()) {
    // If the current directory cannot be read, the error is ignored and the answer can be empty.
    std::error_code ignored;
    directory = std::filesystem::current_path(ignored).string();
  }
  return directory;
}

int StatusAfterOutput(int status) {
  // errno is cleared before each flush, so a value left by earlier calls is not reported as the
  // reason; the C++ stream and the C stream are each checked.
  errno = 0;
  std::cout.flush();
  const int streamReason = errno;
  const bool streamFailed = std::cout.fail();
  errno = 0;
  const bool fileFailed = std::fflush(stdout) != 0 || std::ferror(stdout);
  const int fileReason = errno;
  if (!streamFailed && !fileFailed) return status;
  // The C++ stream's errno is preferred, then stdio's; EIO is used when neither flush set errno.
  const int reason = streamReason != 0 ? streamReason : fileReason != 0 ? fileReason : EIO;
  std::cerr << TranslateFormat("La sortie standard n'a pas pu être écrite : %s",
                               std::string(std::strerror(reason)))
            << std::endl;
  // A status that already reports a failure is kept, and a success becomes 1: status 0 gives 1,
  // status 4 stays 4.
  return status == 0 ? 1 : status;
}

// The comparison is exact and case-sensitive, so "--HELP" and "--help=x" do not match.
bool HasArgument(const std::vector<std::string>& arguments, const std::string& wanted) {
  for (const std::string& argument : arguments)
    if (argument == wanted) return true;
  return false;
}

void StartTranslationForHelp() {
  try {
    // Unlike InitialiseProgram, this replaces any translation maker already set. A failure is
    // swallowed, so the texts stay in the French they are written in.
    Services().MakeTranslationComponent = CreateModuleLang;
    CreateGlobal();
  } catch (const std::exception&) {  // the help is shown all the same, in French
  }
}

}  // namespace sorbelin
