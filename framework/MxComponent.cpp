#include "MxComponent.h"

#include <map>

#include "MxPublish.h"

namespace sorbelin {

// The name is the record's object name, not a property entry.
MX_PUBLISH(TComponent) { p.Property("Name", &TComponent::Name, &TComponent::SetName).NotStored(); }

void TComponent::AddChild(std::unique_ptr<TComponent> child) {
  child->parent_ = this;
  children_.push_back(std::move(child));
}

namespace {
std::map<std::string, const TMxClass*, std::less<>>& ComponentClasses() {
  static std::map<std::string, const TMxClass*, std::less<>> classes;
  return classes;
}
}  // namespace

void RegisterComponentClass(const TMxClass& cls) { ComponentClasses()[cls.Name()] = &cls; }

const TMxClass* FindComponentClass(std::string_view name) {
  auto& classes = ComponentClasses();
  auto it = classes.find(name);
  return it == classes.end() ? nullptr : it->second;
}

}  // namespace sorbelin
