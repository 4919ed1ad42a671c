/*
 * Implements enumeration name tables, the class metadata and its registry, and the base behaviour
 * of persistent objects. TMxClass::Finish merges the parent's property list with the class's own
 * and registers the class by name in a process-wide map that Find and All read.
 * TPersistent::Assign copies the published properties when the source's class derives from the
 * destination's, and otherwise hands over to the source's AssignTo, whose base version throws.
 */
#include "framework/MxPersistent.h"

#include <map>

#include "framework/MxAssign.h"
#include "framework/MxPublish.h"
#include "framework/MxText.h"
#include "framework/MxTranslate.h"

namespace sorbelin {

// --- enumerations ---

TEnumType::TEnumType(std::string typeName, std::string_view names)
    : typeName_(std::move(typeName)) {
  // "False, True" gives two names, False and True. Empty items are dropped, so "a,,b" numbers b as
  // 1. The loop also visits the text after the last comma and stops when start passes the end.
  size_t start = 0;
  while (start <= names.size()) {
    size_t comma = names.find(',', start);
    if (comma == std::string_view::npos) comma = names.size();
    std::string name = Trim(names.substr(start, comma - start));
    if (!name.empty()) names_.push_back(std::move(name));
    start = comma + 1;
  }
}

const std::string& TEnumType::NameOf(int ordinal) const {
  static const std::string none;
  // An out-of-range ordinal yields a reference to a static empty string, so callers always get a
  // valid reference.
  if (ordinal < 0 || ordinal >= Count()) return none;
  return names_[ordinal];
}

int TEnumType::IndexOf(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (SameTextAscii(names_[i], name)) return i;
  return -1;
}

const TEnumType& BooleanType() {
  static const TEnumType type("Boolean", "False, True");
  return type;
}

// --- classes ---

namespace {
std::map<std::string, const TMxClass*, std::less<>>& ClassRegistry() {
  static std::map<std::string, const TMxClass*, std::less<>> registry;
  return registry;
}
}  // namespace

// The parent's all_ must already be complete when it is copied. The entries of all_ point into
// own_, so own_ must not change after Finish.
void TMxClass::Finish() {
  if (parent_) all_ = parent_->all_;
  for (const TPropInfo& prop : own_) {
    bool replaced = false;
    for (const TPropInfo*& inherited : all_) {
      if (SameTextAscii(inherited->Name, prop.Name)) {
        inherited = &prop;  // a redeclared property keeps its inherited place
        replaced = true;
        break;
      }
    }
    if (!replaced) all_.push_back(&prop);
  }
  // emplace keeps the first class registered under a name; a later class with the same name is not
  // found by Find.
  ClassRegistry().emplace(name_, this);
}

bool TMxClass::InheritsFrom(const TMxClass& other) const {
  for (const TMxClass* cls = this; cls; cls = cls->parent_)
    if (cls == &other) return true;
  return false;
}

const TPropInfo* TMxClass::FindProperty(std::string_view name) const {
  for (const TPropInfo* prop : all_)
    if (SameTextAscii(prop->Name, name)) return prop;
  return nullptr;
}

const TMxClass* TMxClass::ItemClass() const {
  // The nearest class up the chain that sets an entry class wins, so a derived list overrides its
  // base.
  for (const TMxClass* cls = this; cls; cls = cls->parent_)
    if (cls->itemClass_) return &cls->itemClass_();
  return nullptr;
}

bool TMxClass::IsListOfLists() const {
  const TMxClass* entries = ItemClass();
  return isList_ && entries && entries->IsList();
}

TPersistent* TMxClass::CreateInstance(TMxItem* owner) const {
  // Classes without a factory cannot be instantiated from files; asking for one throws.
  if (!factory_)
    throw EInvalidOperation(TranslateFormat("Impossible de créer une instance de %s", name_));
  return factory_(owner);
}

const TMxClass* TMxClass::Find(std::string_view name) {
  auto& registry = ClassRegistry();
  auto it = registry.find(name);
  return it == registry.end() ? nullptr : it->second;
}

std::vector<const TMxClass*> TMxClass::All() {
  std::vector<const TMxClass*> classes;
  for (const auto& [name, cls] : ClassRegistry()) classes.push_back(cls);
  return classes;
}

bool TMxClass::Assigns(std::string_view name) const {
  // Every class up to the root is checked, so a name excluded by a base stays excluded in derived
  // classes.
  for (const TMxClass* cls = this; cls; cls = cls->parent_)
    for (const std::string& left : cls->notAssigned_)
      if (SameTextAscii(left, name)) return false;
  return true;
}

// --- persistent objects ---

const TMxClass& TPersistent::StaticClass() {
  // The root of every chain: no parent, no published properties.
  static const TMxClass info("TPersistent", nullptr, TClassTag<TPersistent>{});
  return info;
}

void TPersistent::Publish(TPropertyDeclarer<TPersistent>&) {}

const char* TPersistent::ClassName() const { return ClassType().Name().c_str(); }

void TPersistent::Assign(const TPersistent* source) {
  // The source may be of a derived class, since only the destination's class needs to be one of
  // its bases.
  if (source && source->InheritsFrom(ClassType())) {
    CopyPublishedProperties(*source, *this);
    return;
  }
  if (source) {
    source->AssignTo(this);
    return;
  }
  // A null source always fails, naming "nil" as the source.
  throw EConvertError(TranslateFormat("Impossible d'affecter un %s à un %s", "nil", ClassName()));
}

void TPersistent::AssignTo(TPersistent* dest) const {
  throw EConvertError(TranslateFormat("Impossible d'affecter un %s à un %s", ClassName(),
                                      dest ? dest->ClassName() : "nil"));
}

void TPersistent::DefineProperties(TFiler&) {}

}  // namespace sorbelin
