#include "destinations/MxDest.h"

#include <cstring>
#include <memory>
#include <utility>

#include "datamodel/MxDataModel.h"
#include "datamodel/MxGlob.h"
#include "drivers/MxLoaders.h"
#include "framework/F_Errors.h"
#include "framework/MxFiler.h"
#include "framework/MxInterrupt.h"
#include "framework/MxPaths.h"
#include "framework/MxPublish.h"
#include "framework/MxServices.h"
#include "framework/MxStreams.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"
#include "framework/ScopeGuard.h"

namespace sorbelin {

// ================================================================ sheet names

std::string SheetNameProblem(std::string_view name) {
  if (Utf8Length(name) > 31)
    return TranslateFormat("%s est trop long pour un nom de feuille : 31 caractères au plus", name);
  if (name.find_first_of("[]:*?/\\") != std::string_view::npos)
    return TranslateFormat(
        "%s ne peut pas nommer une feuille : aucun de []:*?/\\ ne doit y figurer", name);
  if (!name.empty() && (name.front() == '\'' || name.back() == '\''))
    return TranslateFormat(
        "%s ne peut pas nommer une feuille : elle ne doit ni commencer ni finir par une apostrophe",
        name);
  return {};
}

// ================================================================ properties windows

const TDestinationWindowEntry* FindDestinationWindow(const std::string& library,
                                                     const std::string& destination) {
  for (const TDestinationWindowEntry& entry : Services().DestinationWindows)
    if (SameText(entry.LibraryName, library) && SameText(entry.DestinationName, destination))
      return &entry;
  return nullptr;
}

// ================================================================ properties

MX_PUBLISH(TIMxDestProperties) {}

void TIMxDestProperties::SaveToBuffer(uint8_t*& buffer, size_t& size) {
  buffer = nullptr;
  size = 0;
  try {
    TMemoryStream stream;
    {
      TMxWriter writer(stream);
      writer.WriteRoot(*this);
    }
    const std::vector<uint8_t>& data = stream.Data();
    if (data.empty()) return;
    buffer = new uint8_t[data.size()];
    std::memcpy(buffer, data.data(), data.size());
    size = data.size();
  } catch (const std::exception&) {
    // The caller sees an empty block; the query file refuses to store it.
    delete[] buffer;
    buffer = nullptr;
    size = 0;
  }
}

void TIMxDestProperties::FreeBuffer(uint8_t* buffer, size_t) { delete[] buffer; }

void TIMxDestProperties::LoadFromBuffer(const uint8_t* buffer, size_t size) {
  if (!buffer || size == 0) return;
  try {
    TMemoryStream stream(std::vector<uint8_t>(buffer, buffer + size));
    stream.SetPosition(0);
    LoadFromStream(stream);
  } catch (const std::exception&) {
    // What was read before the failure stays; the defaults cover the rest.
  }
}

// ================================================================ registry

namespace {

TDestinationList*& CatalogueInstance() {
  static TDestinationList* catalogue = nullptr;
  return catalogue;
}

std::string WithDllName(const std::string& name) {
  return name.find('.') == std::string::npos ? name + ".DLL" : name;
}

}  // namespace

TIMxDestDriver* ResolveDestDriver(const std::string& libraryName,
                                  const std::string& destinationName) {
  for (const TDestDriverGetterEntry& entry : Services().DestDriverGetters) {
    if (!SameText(entry.LibraryName, libraryName) || !entry.Getter) continue;
    if (TIMxDestDriver* driver = entry.Getter(destinationName)) return driver;
  }
  TDllLoaderList& libraries = LoadedLibraries();
  TDllLoader* loader = libraries.FindLoader(libraryName);
  if (!loader) {
    // A loader that fails stays in the list, so the library is never tried twice.
    auto* fresh = new TMxDestDllLoader(&libraries);
    fresh->SetName(WithDllName(libraryName));
    loader = fresh;
    fresh->Load();
  }
  auto* destLoader = dynamic_cast<TMxDestDllLoader*>(loader);
  if (!destLoader)
    throw EMxException(TranslateFormat("Function not initialized : %s", "MxDestDriver"));
  return destLoader->GetDestDriver(destinationName);
}

// ================================================================ catalogue

MX_PUBLISH(TDestinationItem) {
  p.Property("Versions", &TDestinationItem::Versions);
  p.Property("Output", &TDestinationItem::Output);
  p.Property("Extension", &TDestinationItem::Extension);
  p.Property("DllName", &TDestinationItem::DllName);
}

TDestinationItem::~TDestinationItem() { delete driver_; }

TIMxDestDriver& TDestinationItem::GetDriver() {
  if (!driver_) {
    driver_ = ResolveDestDriver(DllName, Name());
    if (!driver_) throw EMxException(TranslateFormat("Driver %s not found in %s", Name(), DllName));
  }
  return *driver_;
}

MX_PUBLISH(TDestinationList) {}

TQueryDestinationList* TDestinationList::CreateQueryDestinations(TMxItem* step) const {
  auto* list = new TQueryDestinationList(step);
  for (TDestinationItem* entry : *this) {
    auto* item = new TQueryDestinationItem(list);
    item->SetName(entry->Name());
  }
  return list;
}

void TDestinationList::AddMissingDestinations(
    const std::vector<TQueryDestinationList*>& stepLists) const {
  for (TDestinationItem* entry : *this)
    for (TQueryDestinationList* list : stepLists)
      if (list && !list->FindByName(entry->Name())) list->Add()->SetName(entry->Name());
}

TDestinationList& DestinationCatalogue() {
  TDestinationList*& catalogue = CatalogueInstance();
  if (!catalogue) catalogue = new TDestinationList(nullptr);
  return *catalogue;
}

void LoadDestinationCatalogue(const std::string& path) {
  DestinationCatalogue().LoadFromFile(path);
}

// Drivers made by a library must be destroyed while its code is still loaded.
void CleanUpDestinations() {
  Services().DestDriverGetters.clear();
  DestroyDestinationCatalogue();
}

void DestroyDestinationCatalogue() {
  TDestinationList*& catalogue = CatalogueInstance();
  TDestinationList* doomed = catalogue;
  catalogue = nullptr;
  delete doomed;
}

// ================================================================ step items

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string WithSeparator(const std::string& directory) {
  if (directory.empty() || IsSeparator(directory.back())) return directory;
  return directory + "/";
}

std::string PrivateQueryDir() {
  TMxQueryGlobal* global = QueryGlobal();
  return global ? WithSeparator(global->PrivateQueryPath) : std::string();
}

}  // namespace

MX_PUBLISH(TQueryDestinationItem) {
  p.Property("FileName", &TQueryDestinationItem::FileName);
  // the properties belong to the destination's driver, which makes a copy's own when
  // it is first needed
  p.NotAssigned({"BinProp"});
}

TQueryDestinationItem::~TQueryDestinationItem() {
  ReleaseProperties(saved_);
  ReleaseProperties(properties_);
}

void TQueryDestinationItem::ReleaseProperties(TIMxDestProperties*& properties) {
  TIMxDestProperties* doomed = properties;
  properties = nullptr;
  if (!doomed) return;
  // The driver that made the object releases it; without a catalogue entry (the
  // catalogue was reloaded or is gone) the shared heap lets us delete it here.
  TDestinationItem* entry = CatalogueInstance() ? CatalogueInstance()->FindByName(Name()) : nullptr;
  if (entry && entry->ResolvedDriver())
    entry->ResolvedDriver()->FreeProperties(doomed);
  else
    delete doomed;
}

void TQueryDestinationItem::DefineProperties(TFiler& filer) {
  TMxItem::DefineProperties(filer);
  filer.DefineBinaryProperty(
      "BinProp", [this](std::span<const uint8_t> bytes) { ReadBinProp(bytes); },
      [this](std::vector<uint8_t>& out) { WriteBinProp(out); },
      properties_ && properties_->HasData());
}

void TQueryDestinationItem::ReadBinProp(std::span<const uint8_t> bytes) {
  GetDestination();
  properties_->LoadFromBuffer(bytes.data(), bytes.size());
}

void TQueryDestinationItem::WriteBinProp(std::vector<uint8_t>& out) {
  uint8_t* buffer = nullptr;
  size_t size = 0;
  properties_->SaveToBuffer(buffer, size);
  if (buffer && size > 0) out.assign(buffer, buffer + size);
  properties_->FreeBuffer(buffer, size);
  // An empty block would load as the driver's defaults: the user's settings would be
  // lost without a word, so the save fails instead.
  if (out.empty())
    throw EMxException(TranslateFormat(
        "Les propriétés de la destination %s n'ont pas pu être enregistrées", Name()));
}

TDestinationItem& TQueryDestinationItem::Entry() const {
  TDestinationItem* entry = DestinationCatalogue().FindByName(Name());
  if (!entry) throw EMxException(TranslateFormat("Unknown destination %s", Name()));
  return *entry;
}

TDestinationItem& TQueryDestinationItem::GetDestination() {
  TDestinationItem& entry = Entry();
  if (!properties_) properties_ = entry.GetDriver().CreateProperties();
  return entry;
}

TQueryDestinationList* TQueryDestinationItem::DestinationList() const {
  return dynamic_cast<TQueryDestinationList*>(OwnerList());
}

std::string TQueryDestinationItem::GetFullFileName() {
  std::string result = FileName;
  if (result.empty()) return result;
  TQueryDestinationList* list = DestinationList();
  bool generateView = list && list->GenerateView;
  TFilePathParts parts = SplitFilePath(result);
  if (parts.Directory.empty() && !generateView) result = PrivateQueryDir() + result;
  if (parts.Extension.empty()) result += "." + Entry().Extension;
  return result;
}

std::string TQueryDestinationItem::DriverFileName() {
  TFilePathParts parts = SplitFilePath(GetFullFileName());
  std::string directory = parts.Directory.empty() ? PrivateQueryDir() : parts.Directory;
  // The catalogue's extension in any case keeps the case it was typed in (office programs
  // on this platform save in lower case); another one gives way to the catalogue's.
  std::string extension = "." + Entry().Extension;
  std::string name =
      parts.BaseName + (SameText(parts.Extension, extension) ? parts.Extension : extension);
  // A file already there whose name differs only in case is the one read or replaced,
  // never given a twin.
  return FindFileIgnoringCase(directory, name).value_or(directory + name);
}

void TQueryDestinationItem::CallDriver(TDriverCall call, TIMxDataset* dataset) {
  GetDestination();
  std::string fileName = DriverFileName();
  // what an error the driver reports was about: this destination and its file
  TErrorContext context(fileName.empty()
                            ? TranslateFormat("destination %s", GetName())
                            : TranslateFormat("destination %s, fichier %s", GetName(), fileName));
  TIMxDestDriver& driver = Entry().GetDriver();
  TBookmark mark = dataset ? dataset->GetBookmark() : nullptr;
  // After a failing driver its error is what the caller sees, not a failing return to
  // the row; an interrupted run does not read its result again to go back.
  TScopeExit backToRow([dataset, &mark] {
    if (dataset && !InterruptRequested()) dataset->GotoBookmark(std::move(mark));
  });
  (driver.*call)(properties_, fileName, dataset);
  // Drivers report their own failures, an interruption among them: the run stops here.
  CheckInterrupt();
}

void TQueryDestinationItem::Print(TIMxDataset* dataset) {
  CallDriver(&TIMxDestDriver::Print, dataset);
}
void TQueryDestinationItem::Edit(TIMxDataset* dataset) {
  CallDriver(&TIMxDestDriver::Edit, dataset);
}
void TQueryDestinationItem::View(TIMxDataset* dataset) {
  CallDriver(&TIMxDestDriver::View, dataset);
}
void TQueryDestinationItem::Dump(TIMxDataset* dataset) {
  CallDriver(&TIMxDestDriver::Dump, dataset);
}

void TQueryDestinationItem::Backup() {
  if (FileName.empty()) return;
  GetDestination();
  ReleaseProperties(saved_);
  saved_ = properties_->Clone();
}

void TQueryDestinationItem::Restore() {
  if (!saved_) return;
  ReleaseProperties(properties_);
  properties_ = std::exchange(saved_, nullptr);
}

// ================================================================ step lists

MX_PUBLISH(TQueryDestinationList) {
  p.Property("GenerateView", &TQueryDestinationList::GenerateView);
}

void TQueryDestinationList::BackupAll() {
  for (int i = 0; i < Count(); ++i) Items(i)->Backup();
}

void TQueryDestinationList::RestoreAll() {
  for (int i = 0; i < Count(); ++i) Items(i)->Restore();
}

namespace {
// The catalogue entry's Output of an active item; nothing for inactive or unknown items.
bool ActiveWithOutput(TQueryDestinationItem& item,
                      std::initializer_list<TDestinationOutput> outputs) {
  if (item.FileName.empty()) return false;
  TDestinationItem* entry = DestinationCatalogue().FindByName(item.Name());
  if (!entry) return false;
  for (TDestinationOutput output : outputs)
    if (entry->Output == output) return true;
  return false;
}

// A view name goes into SQL statements as it is: its prefixes may hold only the
// characters of an SQL name.
void CheckViewPrefix(const std::string& prefix) {
  for (char c : prefix) {
    bool valid =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!valid)
      throw EMxException(TranslateFormat(
          "Le préfixe de vue %s ne peut contenir que des lettres, des chiffres et des soulignés",
          prefix));
  }
}
}  // namespace

void TQueryDestinationList::RunFileDestinations(TIMxDataset* dataset) {
  for (int i = 0; i < Count(); ++i)
    if (ActiveWithOutput(*Items(i), {doFile, doTable})) Items(i)->Dump(dataset);
}

void TQueryDestinationList::RunReportDestinations(TIMxDataset* dataset) {
  for (int i = 0; i < Count(); ++i)
    if (ActiveWithOutput(*Items(i), {doReport})) Items(i)->Print(dataset);
}

void TQueryDestinationList::RunDestinations(TIMxDataset* dataset) {
  RunFileDestinations(dataset);
  RunReportDestinations(dataset);
}

std::string TQueryDestinationList::GetResultTableName() {
  if (GenerateView) {
    CheckViewPrefix(QueryViewPrefix);
    CheckViewPrefix(UserViewPrefix);
    return Format("_MX_%s_%s_%d", QueryViewPrefix, UserViewPrefix, Owner() ? Owner()->Id() : 0);
  }
  for (int i = 0; i < Count(); ++i)
    if (ActiveWithOutput(*Items(i), {doTable})) return Items(i)->DriverFileName();
  return std::string();
}

void RunStepDestinations(TQueryDestinationList& destinations, TIMxDataset* dataset,
                         bool interactive, bool printAuto, bool dumpTables) {
  if (!interactive || printAuto)
    destinations.RunDestinations(dataset);
  else if (dumpTables)
    destinations.RunFileDestinations(dataset);
}

// ================================================================ start

void RegisterDestinationClasses() {
  RegisterDataModelClasses();
  TIMxDestProperties::StaticClass();
  TDestinationList::StaticClass();
  TDestinationItem::StaticClass();
  TQueryDestinationList::StaticClass();
  TQueryDestinationItem::StaticClass();
}

}  // namespace sorbelin
