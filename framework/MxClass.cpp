/*
 * Implements the persistent item, the list of items and the document base declared in MxClass.h.
 * An item joins its owner's list on construction and leaves it when freed or deleted. A list tells
 * its hooks before an entry leaves, and after one arrives through Add, Insert or Duplicate.
 * Loading runs under the kLoading flag and saving under kSaving, and TMxFile reads these flags to
 * tell edits apart from input and output. Records are written by WriteTo and read back through the
 * reader; owning lists write whole entries, other lists only each entry's TagName.
 */
#include "framework/MxClass.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "framework/MxAssign.h"
#include "framework/MxFiler.h"
#include "framework/MxPublish.h"
#include "framework/MxSafeWrite.h"
#include "framework/MxServices.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"
#include "framework/MxTypes.h"

namespace sorbelin {

bool NameLookupCaseSensitive = true;
bool ListAssignReplaces = true;

// Id defaults to 0, and Name is persisted from StoredName, so a composed GetName never reaches the
// file.
MX_PUBLISH(TMxItem) {
  p.Property("Id", &TMxItem::Id, &TMxItem::SetId).DefaultValue(0);
  p.Property("Name", &TMxItem::StoredName, &TMxItem::SetName);
}

MX_PUBLISH(TMxList) {}
MX_PUBLISH(TMxFile) {}

// ---------------------------------------------------------------- items

TMxItem::TMxItem(TMxItem* owner) : owner_(owner) {
  // The item is appended before any subclass constructor body runs, and no hook is told; Add and
  // Duplicate send OnAdd themselves.
  if (auto* list = dynamic_cast<TMxList*>(owner)) {
    ownerList_ = list;
    list->items_.push_back(this);
  }
}

// Free sets freed_ through BeforeDestruction, so an item freed that way skips this block and is
// not removed twice.
TMxItem::~TMxItem() {
  // Deleted without Free: leave the owner list all the same, so it never holds a
  // dangling entry.
  if (!freed_) {
    freed_ = true;
    SetState(kDestroying, true);
    if (ownerList_) ownerList_->Remove(this);
  }
}

// BeforeDestruction runs while the object is still its full class, so list overrides can clear
// entries and hooks can be told before any destructor starts.
void TMxItem::Free() {
  BeforeDestruction();
  delete this;
}

void TMxItem::BeforeDestruction() {
  if (freed_) return;
  freed_ = true;
  Destroying();
  if (ownerList_) ownerList_->Remove(this);
  // Dropping the hooks here means the item's own clients hear nothing more once its destruction
  // has begun.
  hooks_.reset();
}

void TMxItem::Assign(const TPersistent* source) {
  // Copies the published properties, Id and Name among them; entries of a list are handled by
  // TMxList::Assign.
  if (!source) throw EConvertError(TranslateFormat("Cannot assign NIL to %s", ClassName()));
  CopyPublishedProperties(*source, *this);
}

void TMxItem::DoChange(TMxItem* sender) {
  if (!hooks_) return;
  // a handler may register or remove hooks: walk by index over what is there now
  for (size_t i = 0; hooks_ && i < hooks_->size(); ++i) {
    TMxHook* hook = (*hooks_)[i].get();
    if (hook->OnChange) hook->OnChange(sender);
  }
}

void TMxItem::NotifyRemove(TMxItem* item) {
  if (!hooks_) return;
  // Walks last to first; the index check skips a slot left past the end when a handler removed
  // hooks.
  for (size_t i = hooks_->size(); hooks_ && i-- > 0;) {
    if (i >= hooks_->size()) continue;
    TMxHook* hook = (*hooks_)[i].get();
    if (hook->OnRemove) hook->OnRemove(item);
  }
}

void TMxItem::NotifyAdd(TMxItem* item) {
  if (!hooks_) return;
  for (size_t i = 0; hooks_ && i < hooks_->size(); ++i) {
    TMxHook* hook = (*hooks_)[i].get();
    if (hook->OnAdd) hook->OnAdd(item);
  }
}

void TMxItem::HookAdded(TMxHook*) {}
void TMxItem::HookRemoving(TMxHook*) {}

void TMxItem::SetName(const std::string& value) {
  // Setting the same name sends no change.
  if (value == name_) return;
  name_ = value;
  Changed();
}

void TMxItem::Destroying() { SetState(kDestroying, true); }

TMxItem* TMxItem::Duplicate(TMxItem* newOwner) const {
  // With a list owner the constructor appends the copy, and NotifyAdd fires before Assign, so
  // hooks see the copy with default properties.
  auto* copy = static_cast<TMxItem*>(ClassType().CreateInstance(newOwner));
  if (auto* list = dynamic_cast<TMxList*>(newOwner)) list->NotifyAdd(copy);
  copy->Assign(this);
  return copy;
}

void TMxItem::BeginUpdate() { ++updateCount_; }

void TMxItem::EndUpdate() {
  // An unmatched EndUpdate is ignored; only the call that brings the count back to zero sends
  // Changed, so two Begins and two Ends give a single change.
  if (updateCount_ == 0) return;
  if (--updateCount_ == 0) Changed();
}

void TMxItem::LoadFromVariant(std::span<const uint8_t> data) {
  TMemoryStream stream(std::vector<uint8_t>(data.begin(), data.end()));
  LoadFromStream(stream);
}

void TMxItem::LoadFromStream(TStream& stream) {
  SetState(kLoading, true);
  // The scope guard clears kLoading even when reading throws.
  TScopeExit loaded([this] { SetState(kLoading, false); });
  TMxReader reader(stream);
  reader.ReadRoot(this);
}

void TMxItem::LoadFromFile(const std::string& fileName) {
  TScrambledStream stream(fileName, TFileMode::fmOpenRead);
  // The mask of a scrambled file shows in its first byte, which is 0xFF in plain text.
  uint8_t first = 0;
  stream.SetScramble(false);
  if (stream.Read(&first, 1) == 1) stream.SetMask(first ^ 0xFF);
  // The position returns to zero, so the first byte is read again, now through the mask, as part
  // of the record.
  stream.SetPosition(0);
  stream.SetScramble(true);
  // One reading serves scrambled and plain files alike (a plain file's mask is 0), so its
  // error is the file's own; it names the file, which a query and its model can both be.
  try {
    LoadFromStream(stream);
  } catch (const EStreamError& error) {
    // Only stream errors are rewrapped with the file name; other exceptions pass unchanged.
    throw EReadError(
        TranslateFormat("Le fichier %s est illisible : %s", fileName, error.Message()));
  }
}

void TMxItem::SaveToFile(const std::string& fileName) {
  SetState(kSaving, true);
  TScopeExit saved([this] { SetState(kSaving, false); });
  TMemoryStream memory;
  {
    // The writer is destroyed before Data is read, so the buffer holds everything it wrote.
    TMxWriter writer(memory);
    writer.WriteRoot(*this);
  }
  SaveScrambledFile(fileName, memory.Data());
}

void TMxItem::ReadFrom(TMxReader& reader) {
  reader.ReadShortString();  // class name: not compared
  reader.ReadShortString();  // object name: items keep their own
  reader.ReadRecordRest(*this);
}

void TMxItem::WriteTo(TMxWriter& writer) {
  // Record layout: class name, empty object name, properties, end marker, child lists, items, end
  // marker; ReadFrom and TMxList::ReadItems expect this order.
  writer.WriteShortString(ClassName());
  writer.WriteShortString("");
  writer.WriteProperties(*this);
  writer.WriteEndMarker();
  writer.WriteChildren(*this);
  WriteItems(writer);
  writer.WriteEndMarker();
}

void TMxItem::ReadItems(TMxReader&) {}
void TMxItem::WriteItems(TMxWriter&) {}

// For example, a TMxItem with Id 3 named A gives TMxItem3-A; non-owning lists store and resolve
// entries by this tag.
std::string TMxItem::TagName() const { return Format("%s%d-%s", ClassName(), id_, GetName()); }

// Gives -1 both without an owner list and when that list no longer holds the item.
int TMxItem::Index() const { return ownerList_ ? ownerList_->IndexOf(this) : -1; }

TMxHook* TMxItem::AddHook(const void* client, TItemEvent onChange, TItemEvent onAdd,
                          TItemEvent onRemove) {
  // The vector is made on the first hook and dropped by RemoveHook when the last one goes, so an
  // item without hooks returns early from every notification.
  if (!hooks_) hooks_ = std::make_unique<std::vector<std::unique_ptr<TMxHook>>>();
  auto hook = std::make_unique<TMxHook>();
  hook->Item = this;
  hook->Client = client;
  hook->OnChange = std::move(onChange);
  hook->OnAdd = std::move(onAdd);
  hook->OnRemove = std::move(onRemove);
  TMxHook* added = hook.get();
  hooks_->push_back(std::move(hook));
  // HookAdded runs after the hook is stored, so a list can replay OnAdd to it for each existing
  // entry.
  HookAdded(added);
  return added;
}

void TMxItem::RemoveHook(const void* client) {
  TMxHook* hook = FindHook(client, false);
  if (!hook) return;
  // HookRemoving runs while the hook is still stored; its handlers may remove hooks, hence the
  // recheck of hooks_ and the search by pointer.
  HookRemoving(hook);
  if (!hooks_) return;
  auto it = std::find_if(hooks_->begin(), hooks_->end(),
                         [hook](const std::unique_ptr<TMxHook>& h) { return h.get() == hook; });
  if (it != hooks_->end()) hooks_->erase(it);
  if (hooks_->empty()) hooks_.reset();
}

TMxHook* TMxItem::FindHook(const void* client, bool mustExist) const {
  if (hooks_) {
    // A hook pointer passed as client matches first; otherwise the first hook whose Client matches
    // wins, in registration order.
    for (const auto& hook : *hooks_)
      if (hook.get() == client) return hook.get();
    for (const auto& hook : *hooks_)
      if (hook->Client == client) return hook.get();
  }
  if (mustExist) throw EMxException(TranslateFormat("No hooks defined for %s", TagName()));
  return nullptr;
}

// ---------------------------------------------------------------- lists

TMxList::TMxList(TMxItem* owner) : TMxItem(owner) {}

TMxList::~TMxList() {
  // Deleted without Free: the entries still go first, last to first.
  if (OwnsItems())
    while (!items_.empty()) FreeLastEntry();
  // A non-owning list only drops its pointers; its entries stay alive.
  items_.clear();
}

void TMxList::BeforeDestruction() {
  // Destroying marks the entries before Clear frees them; the base call then leaves this list's
  // own owner.
  if (freed_) return;
  Destroying();
  Clear();
  TMxItem::BeforeDestruction();
}

const TMxClass& TMxList::ItemClass() const {
  const TMxClass* cls = ClassType().ItemClass();
  // A list class with no registered item class makes plain TMxItem entries.
  return cls ? *cls : TMxItem::StaticClass();
}

void TMxList::FreeLastEntry() {
  TMxItem* entry = items_.back();
  // An entry inserted from elsewhere does not leave this list by itself.
  if (entry->ownerList_ != this) Remove(entry);
  // Freeing an own entry removes it through its ownerList_, so each pass of the callers' loops
  // shrinks items_.
  entry->Free();
}

TMxItem* TMxList::CreateEntry() { return static_cast<TMxItem*>(ItemClass().CreateInstance(this)); }

void TMxList::Remove(TMxItem* item) {
  // kRemoving makes LiveCount one lower while hooks run, since the item is still in items_.
  SetState(kRemoving, true);
  TScopeExit removed([this] { SetState(kRemoving, false); });
  // Hooks are told before the erase, while IndexOf still finds the item.
  NotifyRemove(item);
  // Search from the end: entries are destroyed last to first, so this stays linear.
  auto it = std::find(items_.rbegin(), items_.rend(), item);
  // std::next(it).base() is the forward iterator to the element the reverse iterator points at.
  if (it != items_.rend()) items_.erase(std::next(it).base());
}

void TMxList::Exchange(int i, int j) {
  // Called only for the range check: either index out of bounds raises EListError.
  Items(i);
  Items(j);
  std::swap(items_[i], items_[j]);
  Changed();
}

void TMxList::Clear() {
  if (OwnsItems()) {
    // Entries see the list as destroying while they are freed; the flag is restored afterwards
    // unless the list was already being destroyed.
    bool wasDestroying = IsDestroying();
    Destroying();
    while (!items_.empty()) FreeLastEntry();
    if (!wasDestroying) SetState(kDestroying, false);
  }
  items_.clear();
}

void TMxList::Destroying() {
  // Returns at once when already marked, so the walk over the entries happens once.
  if (IsDestroying()) return;
  if (OwnsItems())
    for (size_t i = items_.size(); i-- > 0;) items_[i]->Destroying();
  TMxItem::Destroying();
}

void TMxList::Assign(const TPersistent* source) {
  if (!source) throw EConvertError(TranslateFormat("Cannot assign NIL to %s", ClassName()));
  const TMxList& list = SourceAs<TMxList>(source);
  TMxItem::Assign(source);  // the list's own properties
  // With ListAssignReplaces off, an owning list assigns source entry i onto its own entry i, so a
  // source longer than this list raises EListError from Items.
  if (ListAssignReplaces) Clear();
  for (int i = 0; i < list.Count(); ++i) {
    TMxItem* entry = list.items_[i];
    // A non-owning list takes the source's entry pointers; an owning list that replaces gets a
    // duplicate of each, appended by Duplicate.
    if (!OwnsItems())
      Append(entry);
    else if (ListAssignReplaces)
      entry->Duplicate(this);
    else
      Items(i)->Assign(entry);
  }
  Changed();
}

void TMxList::AssignTo(TPersistent* dest) const {
  // Only string lists are accepted; any other destination, or nil, raises EConvertError.
  auto* strings = dynamic_cast<TStrings*>(dest);
  if (!strings)
    throw EConvertError(Translate("TMxList can not assign to ") +
                        (dest ? dest->ClassName() : std::string("nil")));
  AssignToStrings(*strings);
}

void TMxList::AssignToStrings(TStrings& strings) const {
  strings.BeginUpdate();
  strings.Clear();
  for (TMxItem* entry : items_) strings.AddObject(entry->GetName(), entry);
  strings.EndUpdate();
}

void TMxList::HookAdded(TMxHook* hook) {
  if (!hook->OnAdd) return;
  // Replays OnAdd for each current entry, so a new client starts from the full contents.
  for (size_t i = 0; i < items_.size(); ++i) hook->OnAdd(items_[i]);
}

void TMxList::HookRemoving(TMxHook* hook) {
  if (!hook->OnRemove) return;
  // Last to first, mirroring removal; the index check skips slots that a handler removed.
  for (size_t i = items_.size(); i-- > 0;)
    if (i < items_.size()) hook->OnRemove(items_[i]);
}

void TMxList::BeginUpdate() {
  TMxItem::BeginUpdate();
  if (OwnsItems())
    for (TMxItem* entry : items_) entry->BeginUpdate();
}

void TMxList::EndUpdate() {
  if (OwnsItems())
    for (TMxItem* entry : items_) entry->EndUpdate();
  TMxItem::EndUpdate();
}

TMxItem* TMxList::Items(int index) const {
  if (index < 0 || index >= Count())
    throw EListError(TranslateFormat("Indice de liste hors limites (%d)", index));
  return items_[index];
}

TMxItem* TMxList::Add() {
  TMxItem* entry = CreateEntry();
  // CreateEntry has already appended the entry, so Count includes it: the first Add to an empty
  // list gives Id 1.
  entry->SetId(Count());
  NotifyAdd(entry);
  return entry;
}

// Sends no notification and leaves the item's owner list unchanged; FreeLastEntry accounts for
// such entries.
void TMxList::Append(TMxItem* item) { items_.push_back(item); }

void TMxList::AppendIfAbsent(TMxItem* item) {
  if (IndexOf(item) < 0) Append(item);
}

int TMxList::IndexOf(const TMxItem* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TMxList::Insert(int index, TMxItem* item) {
  // index may equal Count, which appends.
  if (index < 0 || index > Count())
    throw EListError(TranslateFormat("Indice de liste hors limites (%d)", index));
  items_.insert(items_.begin() + index, item);
  NotifyAdd(item);
}

TMxItem* TMxList::FindById(int id) const {
  for (TMxItem* entry : items_)
    if (entry->Id() == id) return entry;
  return nullptr;
}

TMxItem* TMxList::FindByName(std::string_view name) const {
  for (TMxItem* entry : items_) {
    std::string entryName = entry->GetName();
    if (NameLookupCaseSensitive ? entryName == name : SameText(entryName, name)) return entry;
  }
  return nullptr;
}

TMxItem* TMxList::EnsureId(int id) {
  // A new entry is appended without NotifyAdd.
  if (TMxItem* found = FindById(id)) return found;
  TMxItem* entry = CreateEntry();
  entry->SetId(id);
  return entry;
}

int TMxList::NextId() const {
  int largest = 0;
  // largest starts at 0, so an empty list or only negative Ids give 1; Ids 2 and 7 give 8.
  for (TMxItem* entry : items_) largest = std::max(largest, entry->Id());
  return largest + 1;
}

void TMxList::Sort() {
  // Keys compare byte-wise as files store them (code page 1252), shorter prefix first.
  // Entries with equal keys keep their order.
  std::vector<std::pair<std::string, TMxItem*>> keyed;
  keyed.reserve(items_.size());
  for (TMxItem* entry : items_) {
    std::string bytes;
    std::string key = entry->GetSortKey();
    // When the key does not convert, its UTF-8 bytes are compared instead.
    if (!Utf8ToCp1252(key, bytes)) bytes = key;
    keyed.emplace_back(std::move(bytes), entry);
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    return std::lexicographical_compare(
        a.first.begin(), a.first.end(), b.first.begin(), b.first.end(), [](char x, char y) {
          // Bytes compare unsigned, so bytes above the ASCII range sort after it.
          return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        });
  });
  // stable_sort keeps entries with equal keys in their previous order.
  for (size_t i = 0; i < keyed.size(); ++i) items_[i] = keyed[i].second;
}

void TMxList::ForEach(const std::function<void(void*, TMxItem*)>& callback, void* data) const {
  if (!callback) return;
  for (size_t i = 0; i < items_.size(); ++i) callback(data, items_[i]);
}

void TMxList::FillStrings(TStrings& strings, const std::function<void(void*, TMxItem*)>& callback,
                          void* data) const {
  strings.Clear();
  for (size_t i = 0; i < items_.size(); ++i) {
    TMxItem* entry = items_[i];
    // The callback runs before each entry's line is added.
    if (callback) callback(data, entry);
    strings.AddObject(entry->GetName(), entry);
  }
}

void TMxList::ReadItems(TMxReader& reader) {
  // Reading replaces the contents, and owned entries are freed first.
  Clear();
  while (!reader.EndOfList()) {
    if (OwnsItems()) {
      reader.ReadShortString();  // the entry's class name: entries are always ItemClass
      TMxItem* entry = CreateEntry();
      // The entry is registered before its record is read, so TagName references in later
      // non-owning lists resolve to it.
      reader.RegisterCreated(entry);
      reader.ReadShortString();  // object name: items keep their own
      reader.ReadRecordRest(*entry);
    } else {
      reader.ReadShortString();  // "TagName"
      std::string tag = Cp1252ToUtf8(reader.ReadShortString());
      // References need the reader's fixup table; FindCreated looks the tag up among the entries
      // registered so far.
      if (!reader.HasFixups()) throw EReadError(Translate("No fixups"));
      TMxItem* target = reader.FindCreated(tag);
      if (!target) throw EReadError(Translate("Fixup '") + tag + Translate("' not found."));
      Append(target);
      reader.ReadEndMarker();
      reader.ReadEndMarker();
    }
  }
  // An extra end marker follows when the first entry is itself a list, matching WriteItems; the
  // two must change together.
  if (!items_.empty() && dynamic_cast<TMxList*>(items_.front())) reader.ReadEndMarker();
}

void TMxList::WriteItems(TMxWriter& writer) {
  for (TMxItem* entry : items_) {
    if (OwnsItems()) {
      entry->WriteTo(writer);
    } else {
      writer.WriteShortString("TagName");
      writer.WriteShortText(entry->TagName());
      writer.WriteEndMarker();
      writer.WriteEndMarker();
    }
  }
  if (!items_.empty() && dynamic_cast<TMxList*>(items_.front())) writer.WriteEndMarker();
}

// ---------------------------------------------------------------- files

void TMxFile::SetModified(bool value) {
  // kSaving is held during Changed so that DoChange does not set modified_ back to true; the
  // previous flag is restored afterwards.
  if (value == modified_) return;
  modified_ = value;
  bool wasSaving = IsSaving();
  SetState(kSaving, true);
  TScopeExit restore([this, wasSaving] { SetState(kSaving, wasSaving); });
  Changed();
}

void TMxFile::SetFileName(const std::string& value) {
  // Changed here marks the document modified unless it is loading or saving.
  fileName_ = value;
  Changed();
}

void TMxFile::DoChange(TMxItem* sender) {
  // Any change outside loading and saving, whoever the sender, marks the document modified.
  if (!IsLoading() && !IsSaving()) modified_ = true;
  TMxItem::DoChange(sender);
}

void TMxFile::LoadFromFile(const std::string& fileName) {
  std::string path = fileName;
  // Without a relocation service the path is used as given, and a missing file fails inside the
  // stream.
  if (Services().RelocateFile) LocateFile(path);
  TMxItem::LoadFromFile(path);
  // fileName_ is set directly to the located path, so no Changed is sent.
  fileName_ = path;
  SetModified(false);
}

void TMxFile::LocateFile(std::string& path,
                         const std::function<bool(std::string& path)>& lookFirst) {
  std::error_code error;
  // The error_code overload keeps exists from throwing, so a path that cannot be checked counts as
  // missing.
  while (!std::filesystem::exists(path, error)) {
    bool found = lookFirst && lookFirst(path);
    const auto& relocate = Services().RelocateFile;
    if (!found && relocate) found = relocate(*this, path);
    if (!found) throw EMxFileNotFound(TranslateFormat("File not found %s", path));
    // Each answer may change path, and the loop checks the new path again.
    SetModified(true);
  }
}

void TMxFile::SaveToFile(const std::string& fileName) {
  TMxItem::SaveToFile(fileName);
  SetModified(false);
}

// ---------------------------------------------------------------- saving

void SaveScrambledFile(const std::string& fileName, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> scrambled = bytes;
  // The caller's bytes stay as they are; only the copy is scrambled, with the current mask.
  ScrambleBytes(scrambled.data(), scrambled.size(), ScrambleMask());
  // The previous file becomes the backup, unless a backup of that name already exists.
  WriteFileReplacing(fileName, scrambled.data(), scrambled.size(), [&] { MakeBackup(fileName); });
}

}  // namespace sorbelin
