// Components: named persistent objects that hold child components, as report layouts
// are. They are stored as object records whose object name is the component's name; a
// record of an unregistered class is reported and skipped, so files of other report
// kits still load.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/MxPersistent.h"

namespace sorbelin {

class TMxReader;
class TMxWriter;

class TComponent : public TPersistent {
  MX_CLASS(TComponent, TPersistent)
 public:
  TComponent() = default;
  const std::string& Name() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  // A windowed component parents the child components stored in its record.
  virtual bool IsWindowed() const { return false; }

  TComponent* Parent() const { return parent_; }
  int ChildCount() const { return static_cast<int>(children_.size()); }
  TComponent* Child(int index) const { return children_.at(index).get(); }
  // Takes ownership of the child.
  void AddChild(std::unique_ptr<TComponent> child);
  void ClearChildren() { children_.clear(); }
  // Gives up a child (none when it is not one of this component's).
  std::unique_ptr<TComponent> RemoveChild(const TComponent* child);

  // From a component of this class: its name and published properties, and copies of
  // its child components in place of this one's.
  void Assign(const TPersistent* source) override;

  // A component that keeps its record as stored (the layout of a report kit this build
  // cannot interpret) answers true: the reader then hands it the record after its class
  // name, and the writer lets it write the whole record, so no byte is lost.
  virtual bool KeepsOwnRecord() const { return false; }
  virtual void ReadOwnRecord(TMxReader& reader, const std::string& className);
  virtual void WriteOwnRecord(TMxWriter& writer);

 private:
  std::string name_;
  TComponent* parent_ = nullptr;
  std::vector<std::unique_ptr<TComponent>> children_;
};

// Component classes a reader may create from their record's class name.
void RegisterComponentClass(const TMxClass& cls);
const TMxClass* FindComponentClass(std::string_view name);

}  // namespace sorbelin
