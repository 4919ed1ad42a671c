/*
 * Implements components that own their children through unique_ptr, copy them deeply on Assign,
 * and write a fixed record of class name, name and two end markers. A name-keyed table filled by
 * RegisterComponentClass lets readers find a component class by name.
 */
#include "framework/MxComponent.h"

#include <map>

#include "framework/MxAssign.h"
#include "framework/MxFiler.h"
#include "framework/MxPublish.h"

namespace sorbelin {

// The name is the record's object name, not a property entry.
MX_PUBLISH(TComponent) { p.Property("Name", &TComponent::Name, &TComponent::SetName).NotStored(); }

void TComponent::AddChild(std::unique_ptr<TComponent> child) {
  // The parent takes ownership, and the child's parent_ points back to it.
  child->parent_ = this;
  children_.push_back(std::move(child));
}

std::unique_ptr<TComponent> TComponent::RemoveChild(const TComponent* child) {
  for (auto it = children_.begin(); it != children_.end(); ++it)
    if (it->get() == child) {
      std::unique_ptr<TComponent> removed = std::move(*it);
      children_.erase(it);
      removed->parent_ = nullptr;
      return removed;
    }
  // Null when child is not a direct child; otherwise ownership passes to the caller.
  return nullptr;
}

void TComponent::Assign(const TPersistent* source) {
  // Assigning to itself would clear the very children being copied, so it returns first.
  if (source == this) return;
  // Null sources and sources of another class go to TPersistent::Assign.
  if (!source || !source->InheritsFrom(ClassType())) {
    TPersistent::Assign(source);
    return;
  }
  CopyPublishedProperties(*source, *this);
  const auto& component = static_cast<const TComponent&>(*source);
  ClearChildren();
  for (const std::unique_ptr<TComponent>& child : component.children_) {
    std::unique_ptr<TComponent> copy(
        static_cast<TComponent*>(child->ClassType().CreateInstance(nullptr)));
    copy->Assign(child.get());
    AddChild(std::move(copy));
  }
}

// The name argument is not used; ReadComponent reads the whole record.
void TComponent::ReadOwnRecord(TMxReader& reader, const std::string&) {
  reader.ReadComponent(*this);
}

// A component that keeps its record overrides both; these keep the record format.
void TComponent::WriteOwnRecord(TMxWriter& writer) {
  writer.WriteShortString(ClassName());
  writer.WriteShortText(Name());
  // Two end markers: no stored properties and no children.
  writer.WriteEndMarker();
  writer.WriteEndMarker();
}

namespace {
std::map<std::string, const TMxClass*, std::less<>>& ComponentClasses() {
  // std::less<> lets find take a string_view without building a string.
  static std::map<std::string, const TMxClass*, std::less<>> classes;
  return classes;
}
}  // namespace

// Registering a second class of the same name replaces the first.
void RegisterComponentClass(const TMxClass& cls) { ComponentClasses()[cls.Name()] = &cls; }

const TMxClass* FindComponentClass(std::string_view name) {
  auto& classes = ComponentClasses();
  auto it = classes.find(name);
  return it == classes.end() ? nullptr : it->second;
}

}  // namespace sorbelin
