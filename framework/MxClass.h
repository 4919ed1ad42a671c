// Items and lists: the persistent objects of data models, queries and reference tables.
// An item has an Id and a Name, knows its owner, tells its registered clients (hooks)
// about changes, and is copied, loaded and saved; a list is an item holding entries.
// TMxFile is the base of the two items that are whole documents.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "framework/MxPersistent.h"
#include "framework/MxStreams.h"
#include "framework/ScopeGuard.h"

namespace sorbelin {

class TMxItem;
class TMxList;
class TMxFile;
class TStrings;

using TItemEvent = std::function<void(TMxItem*)>;

// One client's interest in one item.
class TMxHook {
 public:
  TMxItem* Item = nullptr;
  const void* Client = nullptr;  // key to find and remove the hook
  TItemEvent OnChange;           // called with the changed item
  TItemEvent OnAdd;              // called with an entry added to the list
  TItemEvent OnRemove;           // called with an entry being removed from the list
};

// --- process-wide switches, changed only for one operation (see TSwitchScope) ---
extern bool NameLookupCaseSensitive;  // how FindByName compares names (true)
extern bool ListAssignReplaces;       // how TMxList::Assign treats an owning list (true)

// Sets a switch for the life of the scope and restores the previous value, also when
// the operation fails; scopes may nest.
using TSwitchScope = TValueScope<bool>;

class TMxItem : public TPersistent {
  MX_CLASS(TMxItem, TPersistent)
 public:
  // Create(Owner): an owner that is a list receives the item as its last entry.
  explicit TMxItem(TMxItem* owner);
  ~TMxItem() override;
  TMxItem(const TMxItem&) = delete;
  TMxItem& operator=(const TMxItem&) = delete;

  // Destroys the item while it is whole: marks it, lets its owner list remove it (the
  // owner's hooks see OnRemove), then deletes it. Use it for items owned by lists.
  void Free();

  int Id() const { return id_; }
  void SetId(int id) { id_ = id; }
  TMxItem* Owner() const { return owner_; }
  TMxList* OwnerList() const { return ownerList_; }

  // --- virtual operations ---
  void Assign(const TPersistent* source) override;
  virtual void DoChange(TMxItem* sender);
  virtual void NotifyRemove(TMxItem* item);
  virtual void NotifyAdd(TMxItem* item);
  virtual void HookAdded(TMxHook* hook);
  virtual void HookRemoving(TMxHook* hook);
  virtual std::string GetName() const { return name_; }
  virtual void SetName(const std::string& value);
  virtual void Destroying();
  virtual TMxItem* Duplicate(TMxItem* newOwner) const;
  virtual void BeginUpdate();
  virtual void EndUpdate();
  virtual void LoadFromVariant(std::span<const uint8_t> data);
  virtual void LoadFromFile(const std::string& fileName);
  virtual void SaveToFile(const std::string& fileName);
  virtual void ReadFrom(TMxReader& reader);  // one complete object record
  virtual void WriteTo(TMxWriter& writer);
  virtual void ReadItems(TMxReader& reader);  // what follows the child lists
  virtual void WriteItems(TMxWriter& writer);
  virtual std::string TagName() const;
  virtual std::string GetSortKey() const { return GetName(); }

  // --- other operations ---
  std::string Name() const { return GetName(); }
  // The name as stored, without what an overridden GetName composes; files hold this.
  const std::string& StoredName() const { return name_; }
  void Changed() { DoChange(this); }
  bool IsUpdating() const { return updateCount_ > 0; }
  int Index() const;
  TMxHook* AddHook(const void* client, TItemEvent onChange, TItemEvent onAdd = {},
                   TItemEvent onRemove = {});
  void RemoveHook(const void* client);
  TMxHook* FindHook(const void* client, bool mustExist = false) const;
  size_t HookCount() const { return hooks_ ? hooks_->size() : 0; }
  void LoadFromStream(TStream& stream);

  bool IsDestroying() const { return state_ & kDestroying; }
  bool IsLoading() const { return state_ & kLoading; }
  bool IsSaving() const { return state_ & kSaving; }

 protected:
  enum : uint8_t { kDestroying = 1, kRemoving = 2, kLoading = 4, kSaving = 8 };
  void SetState(uint8_t flag, bool on) { state_ = on ? (state_ | flag) : (state_ & ~flag); }
  bool HasState(uint8_t flag) const { return state_ & flag; }
  // Work of Free done while the object is whole; lists clear their entries here.
  virtual void BeforeDestruction();
  // The hooks, in registration order (none until the first AddHook).
  const std::vector<std::unique_ptr<TMxHook>>* Hooks() const { return hooks_.get(); }

  // The source of an Assign as the receiving class, or EInvalidCast.
  template <typename T>
  static const T& SourceAs(const TPersistent* source) {
    auto* typed = dynamic_cast<const T*>(source);
    if (!typed) throw EInvalidCast("Invalid class typecast");
    return *typed;
  }

 private:
  friend class TMxList;
  std::unique_ptr<std::vector<std::unique_ptr<TMxHook>>> hooks_;
  uint8_t state_ = 0;
  uint8_t updateCount_ = 0;
  bool freed_ = false;
  int id_ = 0;
  std::string name_;
  TMxItem* owner_;
  TMxList* ownerList_ = nullptr;  // the owner when it is a list
};

class TMxList : public TMxItem {
  MX_CLASS(TMxList, TMxItem)
 public:
  explicit TMxList(TMxItem* owner);
  ~TMxList() override;

  // --- virtual operations ---
  virtual const TMxClass& ItemClass() const;
  virtual void Remove(TMxItem* item);
  virtual void Exchange(int i, int j);
  virtual void Clear();
  void Assign(const TPersistent* source) override;
  void HookAdded(TMxHook* hook) override;
  void HookRemoving(TMxHook* hook) override;
  void Destroying() override;
  void BeginUpdate() override;
  void EndUpdate() override;
  void ReadItems(TMxReader& reader) override;
  void WriteItems(TMxWriter& writer) override;

  // --- other operations ---
  int Count() const { return static_cast<int>(items_.size()); }
  int LiveCount() const { return Count() - (HasState(kRemoving) ? 1 : 0); }
  TMxItem* Items(int index) const;
  TMxItem* Add();
  void Append(TMxItem* item);
  void AppendIfAbsent(TMxItem* item);
  int IndexOf(const TMxItem* item) const;
  void Insert(int index, TMxItem* item);
  void RemoveAt(int index) { Remove(Items(index)); }
  TMxItem* Last() const { return items_.empty() ? nullptr : items_.back(); }
  TMxItem* FindById(int id) const;
  TMxItem* FindByName(std::string_view name) const;
  TMxItem* EnsureId(int id);
  int NextId() const;
  void Sort();
  void ForEach(const std::function<void(void* data, TMxItem* entry)>& callback, void* data) const;
  void FillStrings(TStrings& strings, const std::function<void(void*, TMxItem*)>& callback = {},
                   void* data = nullptr) const;
  // AssignTo a string list: one line per entry, its name with the entry as object.
  void AssignToStrings(TStrings& strings) const;
  bool OwnsItems() const { return ownsItems_; }
  void SetOwnsItems(bool owns) { ownsItems_ = owns; }

  using iterator = std::vector<TMxItem*>::const_iterator;
  iterator begin() const { return items_.begin(); }
  iterator end() const { return items_.end(); }

 protected:
  void AssignTo(TPersistent* dest) const override;
  void BeforeDestruction() override;
  // Creates an entry of ItemClass (appended, no notification).
  TMxItem* CreateEntry();
  // Destroys the last entry, which leaves the list (hooks see OnRemove).
  void FreeLastEntry();

 private:
  friend class TMxItem;
  std::vector<TMxItem*> items_;
  bool ownsItems_ = true;
};

// A list whose entries are of class T, with typed access. It adds no class of its own
// to files: declare the concrete list class with MX_CLASS(TMyList, TMxListOf<TMyItem>).
// `Base` is the list class it extends (for a list with a base of its own, name the
// template through an alias: MX_CLASS takes no comma).
template <typename T, typename Base = TMxList>
class TMxListOf : public Base {
 public:
  using EntryType = T;
  using Base::Base;
  T* Items(int index) const { return static_cast<T*>(TMxList::Items(index)); }
  T* Add() { return static_cast<T*>(TMxList::Add()); }
  T* Last() const { return static_cast<T*>(TMxList::Last()); }
  T* FindById(int id) const { return static_cast<T*>(TMxList::FindById(id)); }
  T* FindByName(std::string_view name) const { return static_cast<T*>(TMxList::FindByName(name)); }
  T* EnsureId(int id) { return static_cast<T*>(TMxList::EnsureId(id)); }

  class iterator {
   public:
    explicit iterator(TMxList::iterator it) : it_(it) {}
    T* operator*() const { return static_cast<T*>(*it_); }
    iterator& operator++() {
      ++it_;
      return *this;
    }
    bool operator!=(const iterator& other) const { return it_ != other.it_; }

   private:
    TMxList::iterator it_;
  };
  iterator begin() const { return iterator(TMxList::begin()); }
  iterator end() const { return iterator(TMxList::end()); }
};

class TMxFile : public TMxItem {
  MX_CLASS(TMxFile, TMxItem)
 public:
  using TMxItem::TMxItem;
  bool Modified() const { return modified_; }
  void SetModified(bool value);
  const std::string& FileName() const { return fileName_; }
  void SetFileName(const std::string& value);
  void DoChange(TMxItem* sender) override;
  // While the file is missing, asks the services' relocation question when there is one;
  // without it the file system's error stands.
  void LoadFromFile(const std::string& fileName) override;
  void SaveToFile(const std::string& fileName) override;
  // Until `path` names an existing file: `lookFirst` (when given) may find it, else the
  // services' relocation question is asked; each answer marks the document modified.
  // Raises EMxFileNotFound when neither finds it.
  void LocateFile(std::string& path, const std::function<bool(std::string& path)>& lookFirst = {});

 private:
  bool modified_ = false;
  std::string fileName_;
};

// Writes `bytes` scrambled to `fileName` safely: into a temporary file of the same
// directory first, then the previous file becomes its backup (unless one exists), then
// the new file takes its place. A failed write leaves the previous file untouched.
void SaveScrambledFile(const std::string& fileName, const std::vector<uint8_t>& bytes);

}  // namespace sorbelin
