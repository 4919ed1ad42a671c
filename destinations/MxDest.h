// Destinations: the places where the rows of a query step go besides the screen (a text
// file, a workbook, a table, a report). The catalogue of the engine says which
// destinations exist and which library provides each; a step keeps one item per
// destination with the file name and the properties the user chose. The work is done by
// destination drivers, compiled in (registered under a library name) or taken from a
// destination library loaded at run time.
#pragma once

#include <any>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/MxIntf.h"
#include "framework/F_Errors.h"
#include "framework/MxClass.h"
#include "framework/MxServices.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

MX_ENUM(TDestinationOutput, doReport, doFile, doGraph, doCrosstab, doTable);

class TIMxDestDriver;
class TDestinationList;
class TQueryDestinationList;

// --- properties and drivers (shared with the destination libraries) ---

// The settings of one destination for one step. Each library derives its class with
// published properties of its own; the object travels through the object stream.
class TIMxDestProperties : public TMxItem {
  MX_CLASS(TIMxDestProperties, TMxItem)
 public:
  explicit TIMxDestProperties(TMxItem* owner = nullptr) : TMxItem(owner) {}

  // Writes the object as root of an object stream into a block allocated here; a
  // failure inside yields an empty block (nullptr, 0). Release it with FreeBuffer.
  virtual void SaveToBuffer(uint8_t*& buffer, size_t& size);
  virtual void FreeBuffer(uint8_t* buffer, size_t size);
  // Reads the object from a block; a failure inside keeps what was read.
  virtual void LoadFromBuffer(const uint8_t* buffer, size_t size);
  // A new independent copy owned by the caller; the base has none to give.
  virtual TIMxDestProperties* Clone() const { return nullptr; }
  // Whether the object is written into the query file.
  virtual bool HasData() const { return false; }
  virtual void Reserved() {}
};

// The code that writes one destination. Drivers report their own failures to the user;
// none of the four operations returns a value.
class TIMxDestDriver : public TObject {
 public:
  const char* ClassName() const override { return "TIMxDestDriver"; }
  virtual void Print(TIMxDestProperties* properties, const std::string& fileName,
                     TIMxDataset* dataset) = 0;
  virtual void Edit(TIMxDestProperties* properties, const std::string& fileName,
                    TIMxDataset* dataset) = 0;
  virtual void View(TIMxDestProperties* properties, const std::string& fileName,
                    TIMxDataset* dataset) = 0;
  virtual void Dump(TIMxDestProperties* properties, const std::string& fileName,
                    TIMxDataset* dataset) = 0;
  // A new properties object with the destination's defaults, owned by the caller.
  virtual TIMxDestProperties* CreateProperties() { return new TIMxDestProperties(nullptr); }
  virtual void FreeProperties(TIMxDestProperties* properties) { delete properties; }
};

// --- the properties windows of destinations ---

// Registers `window` as the properties window of `destination` of the library `library`:
// the program with windows does it once per window (one line each), with the struct the
// library and its window share as `TRequest`.
template <typename TRequest>
void RegisterDestinationWindow(TMxServices& services, std::string library, std::string destination,
                               std::function<bool(TRequest&)> window) {
  services.DestinationWindows.push_back(
      {std::move(library), std::move(destination), [window = std::move(window)](std::any& request) {
         return window(*std::any_cast<TRequest*>(request));
       }});
}

// The window registered for the destination (names compared without regard to case), or
// none.
const TDestinationWindowEntry* FindDestinationWindow(const std::string& library,
                                                     const std::string& destination);

// What a destination library's Edit does: opens the window registered for its
// destination on `request`; true when the user confirmed. In a program without that
// window a warning says so and the answer is false.
template <typename TRequest>
bool OpenDestinationWindow(const std::string& library, const std::string& destination,
                           TRequest& request) {
  const TDestinationWindowEntry* window = FindDestinationWindow(library, destination);
  if (!window) {
    Messages().ShowWarning(TranslateFormat(
        "La fenêtre des propriétés de la destination %s demande un programme avec fenêtres",
        destination));
    return false;
  }
  std::any wrapped(&request);
  return window->Open(wrapped);
}

// Why `name` cannot name a sheet of a workbook (empty when it can): at most 31
// characters, none of []:*?/\, not opened or closed by an apostrophe. An empty name is
// allowed: the workbook's first sheet then receives the rows.
std::string SheetNameProblem(std::string_view name);

// --- drivers compiled into the program ---

// A new driver for the destination, owned by the caller, or nullptr: the getters of the
// services (DestDriverGetters) under the library name (without regard to case) first,
// else the library's MxGetDestDriver, the library being loaded once into
// LoadedLibraries(). Raises the loader's messages when the library cannot be loaded or
// lacks an export.
TIMxDestDriver* ResolveDestDriver(const std::string& libraryName,
                                  const std::string& destinationName);

// --- the catalogue ---

class TDestinationItem : public TMxItem {
  MX_CLASS(TDestinationItem, TMxItem)
 public:
  explicit TDestinationItem(TMxItem* owner) : TMxItem(owner) {}
  ~TDestinationItem() override;

  // The driver, resolved on first use and kept; "Driver %s not found in %s" when no
  // getter or library answers (the next call tries again).
  TIMxDestDriver& GetDriver();
  // The driver when it has been resolved already, else nullptr.
  TIMxDestDriver* ResolvedDriver() const { return driver_; }

  // --- stored ---
  std::string Versions;  // carried, not interpreted
  TDestinationOutput Output = doReport;
  std::string Extension;  // without the dot
  std::string DllName;

 private:
  TIMxDestDriver* driver_ = nullptr;
};

class TDestinationList : public TMxListOf<TDestinationItem> {
  MX_CLASS(TDestinationList, TMxListOf<TDestinationItem>)
 public:
  using TMxListOf::TMxListOf;
  // A new destination list for a step (owned by it): one item per entry, in catalogue
  // order, named after the entry, with Id 0 and no file name.
  TQueryDestinationList* CreateQueryDestinations(TMxItem* step) const;
  // After a query file is read: for each entry in order and each step list in order, a
  // list without an item of that name gains one. Items unknown here stay.
  void AddMissingDestinations(const std::vector<TQueryDestinationList*>& stepLists) const;
};

// The catalogue of the program run (empty until the reference tables load it).
TDestinationList& DestinationCatalogue();
// Destroys the catalogue and its drivers (before the libraries are released).
void DestroyDestinationCatalogue();
// The programs' services: the catalogue loaded from its file by the reference tables,
// and the program end's clean-up (the compiled-in drivers, then the catalogue).
void LoadDestinationCatalogue(const std::string& path);
void CleanUpDestinations();

// --- the destinations of a step ---

class TQueryDestinationItem : public TMxItem {
  MX_CLASS(TQueryDestinationItem, TMxItem)
 public:
  explicit TQueryDestinationItem(TMxItem* owner) : TMxItem(owner) {}
  ~TQueryDestinationItem() override;
  void DefineProperties(TFiler& filer) override;

  // The catalogue entry of the item's name, creating Properties with the entry's driver
  // when there is none; "Unknown destination %s" when the catalogue lacks the name.
  TDestinationItem& GetDestination();

  // FileName completed with the private query directory (unless it names a directory
  // or the list generates a view) and the entry's extension (unless it has one).
  std::string GetFullFileName();
  // The name handed to the drivers: always a directory and the entry's extension (in the
  // case typed, when typed), and the name of the file already there in another case.
  std::string DriverFileName();

  // The driver's operations with the step's result; the dataset comes back to its
  // current row whatever the driver did.
  void Print(TIMxDataset* dataset);
  void Edit(TIMxDataset* dataset);
  void View(TIMxDataset* dataset);
  void Dump(TIMxDataset* dataset);

  // Keeps a copy of Properties (items with a file name only); Restore puts it back.
  void Backup();
  void Restore();

  TIMxDestProperties* Properties() const { return properties_; }
  TIMxDestProperties* Saved() const { return saved_; }
  TQueryDestinationList* DestinationList() const;

  // --- stored ---
  std::string FileName;  // empty: inactive in the step

 private:
  using TDriverCall = void (TIMxDestDriver::*)(TIMxDestProperties*, const std::string&,
                                               TIMxDataset*);
  void CallDriver(TDriverCall call, TIMxDataset* dataset);
  // The catalogue entry without creating Properties.
  TDestinationItem& Entry() const;
  void ReleaseProperties(TIMxDestProperties*& properties);
  void ReadBinProp(std::span<const uint8_t> bytes);
  void WriteBinProp(std::vector<uint8_t>& out);

  TIMxDestProperties* properties_ = nullptr;
  TIMxDestProperties* saved_ = nullptr;
};

class TQueryDestinationList : public TMxListOf<TQueryDestinationItem> {
  MX_CLASS(TQueryDestinationList, TMxListOf<TQueryDestinationItem>)
 public:
  using TMxListOf::TMxListOf;

  void BackupAll();
  void RestoreAll();

  // In list order, Dump every active item whose entry is doFile or doTable.
  void RunFileDestinations(TIMxDataset* dataset);
  // In list order, Print every active item whose entry is doReport.
  void RunReportDestinations(TIMxDataset* dataset);
  void RunDestinations(TIMxDataset* dataset);

  // The name of the step's answer table or view: the view name when GenerateView is on,
  // else the file the first active doTable item writes (its DriverFileName), else empty.
  std::string GetResultTableName();

  // --- stored ---
  bool GenerateView = false;
  // --- set by SQL generation while GenerateView is on ---
  std::string QueryViewPrefix;
  std::string UserViewPrefix;
};

// What a step runs once its result is open: every destination when the query is not
// interactive or prints automatically, else the file destinations when it dumps tables,
// else nothing.
void RunStepDestinations(TQueryDestinationList& destinations, TIMxDataset* dataset,
                         bool interactive, bool printAuto, bool dumpTables);

// The data model's classes and these classes.
void RegisterDestinationClasses();

}  // namespace sorbelin
