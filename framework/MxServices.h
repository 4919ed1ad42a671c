// What the core asks of the program that hosts it: the questions put to the user (login,
// parameter prompt, a document that moved, the properties windows of destinations), the
// messages, the dictionary, the clock of the system variables, and the pieces compiled
// into the program that lower layers cannot name (driver classes, destination drivers,
// the destination catalogue). One
// object per process, reached by Services(); plug-in libraries take it, like every
// class, from the program that loads them.
//
// A struct of typed functions rather than a class of virtual operations: a program or a
// test sets just the members it needs, with a lambda, and TServicesScope saves and puts
// back the whole object, so that nothing is reset by hand. An empty member is the
// headless behaviour: nobody to ask, the caller declines or keeps its own default.
// Classes of higher layers appear here by name only.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/MxTools.h"

namespace sorbelin {

class TIMxDataset;
class TIMxDestDriver;
class TIMxDriver;
class TMessageHandler;
class TMxDataModel;
class TMxFile;
class TMxParamControlList;
class TQuickRep;
class TTranslationComponent;

// A driver class compiled into the program (the embedded engine), found by engine name
// before any engine library is loaded.
struct TMxDriverClass {
  std::string ClassName;
  std::function<bool(const std::string& engineName)> IsDriverFor;
  std::function<std::unique_ptr<TIMxDriver>()> Create;
  std::function<std::string()> DatasourceFile;  // the engine's SQL dialect descriptions file
  std::function<std::string()> DestFile;        // the engine's destination catalogue file
};

// Answers a new destination driver (owned by the caller) for a destination name, or nullptr.
using TDestDriverGetter = std::function<TIMxDestDriver*(const std::string& destinationName)>;
// Destination drivers compiled into the program, asked before the library of that name.
struct TDestDriverGetterEntry {
  std::string LibraryName;
  TDestDriverGetter Getter;
};

// A destination's properties window, registered by the program with windows under the
// library and destination it edits (destinations/MxDest.h: RegisterDestinationWindow,
// OpenDestinationWindow). `Open` gets what the library hands its window, a struct the
// two share (a pointer to it in the std::any), and answers true when the user confirmed.
struct TDestinationWindowEntry {
  std::string LibraryName;
  std::string DestinationName;
  std::function<bool(std::any& request)> Open;
};

// The prompt dialog: fills the answers of the controls; false when the user cancels.
using TPromptHandler = std::function<bool(TMxDataModel* model, const std::string& caption,
                                          TMxParamControlList& controls, bool test)>;

struct TMxServices {
  // --- questions to the user ---

  // Who opens a model or a data source: false when the user refuses. Empty: a model
  // with users does not open (silently), a data source keeps its refusal.
  std::function<bool(const std::string& caption, std::string& userName, std::string& password)>
      Login;
  // The parameter prompt of a run. Empty: a query with a prompt cannot run.
  TPromptHandler Prompt;
  // Asked while a document to load is missing: true with `path` changed to an existing
  // file, false gives up (EMxFileNotFound). Empty: no test is made and the load fails
  // with the file system's error; a query asks its own files anyway (beside the query,
  // then here).
  std::function<bool(TMxFile& file, std::string& path)> RelocateFile;
  // The properties windows of destinations, one per library and destination. Empty: a
  // program without windows; a destination asked for its window says it has none.
  std::vector<TDestinationWindowEntry> DestinationWindows;
  // Prints a step's report over the rows of its answer (read from the first row on):
  // into the PDF file `pdfPath`, or on the default printer when `pdfPath` is empty, which
  // answers false when there is no printer. Raises EMxException, naming the file, when
  // it cannot. Empty: the program has no report kit.
  std::function<bool(const TQuickRep& report, TIMxDataset& rows, const std::string& title,
                     const std::string& pdfPath)>
      PrintReport;
  // Opens a designer window on a new query (the NEWQUERY command of the automation
  // servers). Empty: the process has no windows.
  std::function<void()> OpenNewQueryWindow;
  // Messages, errors and status texts (not owned). nullptr: standard error, never waiting.
  TMessageHandler* MessageHandler = nullptr;

  // --- texts and time ---

  // The dictionary lookup behind Translate, set while the settings object holds the
  // module's translation component. Empty: texts stay as written.
  std::function<std::string(std::string_view key)> Translator;
  // Makes the module's translation component for the language of the user settings
  // ("English", "Français"). Empty: the module has no translation.
  std::function<std::unique_ptr<TTranslationComponent>(const std::string& language)>
      MakeTranslationComponent;
  // The local date and time of the system variables. Empty: the system clock.
  std::function<TDateTime()> Clock;
  // The column type letter of a type name reported by a driver, from the field type
  // table of the installation (set by the reference tables once loaded). Empty: '\0'.
  std::function<char(const std::string& typeName)> ShortType;

  // --- pieces compiled into the program ---

  // Loads the destination catalogue from its file (the destinations module). Empty: the
  // reference tables load without it.
  std::function<void(const std::string& path)> LoadDestinationCatalogue;
  // Destroys the catalogue and the compiled-in destination drivers; program end runs it
  // after the engine driver and before the libraries go, whose code the drivers use.
  std::function<void()> CleanUpDestinations;
  // Searched in order: the first one serving the engine name wins.
  std::vector<TMxDriverClass> DriverClasses;
  std::vector<TDestDriverGetterEntry> DestDriverGetters;
  // Tests and tools: makes the engine driver instead of the engine name.
  std::function<std::unique_ptr<TIMxDriver>()> DriverFactory;
};

// The services of the process.
TMxServices& Services();

// Saves the whole services object and puts it back when it goes; a test, or a run that
// answers its own questions (the batch run), changes members through it:
//   TServicesScope services;
//   services->Login = [](...) { ... };
class TServicesScope {
 public:
  TServicesScope() : saved_(Services()) {}
  ~TServicesScope() { Services() = std::move(saved_); }
  TServicesScope(const TServicesScope&) = delete;
  TServicesScope& operator=(const TServicesScope&) = delete;

  TMxServices* operator->() const { return &Services(); }
  TMxServices& operator*() const { return Services(); }

 private:
  TMxServices saved_;
};

}  // namespace sorbelin
