/*
 * Copies one object's state into another of its class in two passes: each published property
 * through its getters and setters, by kind, then the custom values of DefineProperties.
 * TCustomValueCopy poses as a filer: Record runs the source's DefineProperties and saves each
 * written value by name, Replay runs the destination's and feeds each saved value to its reader.
 * Record must come before Replay.
 */
#include "framework/MxAssign.h"

#include <memory>
#include <string>
#include <vector>

#include "framework/MxClass.h"
#include "framework/MxComponent.h"
#include "framework/MxFiler.h"
#include "framework/MxStreams.h"

namespace sorbelin {
namespace {

// The custom values of one object, as its DefineProperties writes them, given back to
// another object's DefineProperties as a reader would.
class TCustomValueCopy : public TFiler {
 public:
  explicit TCustomValueCopy(const TMxClass& cls) : class_(cls) {}

  void Record(TPersistent& source) {
    recording_ = true;
    source.DefineProperties(*this);
  }
  void Replay(TPersistent& dest) {
    recording_ = false;
    dest.DefineProperties(*this);
  }

  void DefineProperty(const std::string& name, TReadProc read, TWriteProc write,
                      bool hasData) override {
    if (!class_.Assigns(name)) return;
    if (recording_) {
      // A value the source holds no data for is not recorded, so replay leaves the destination's
      // own value.
      if (!hasData || !write) return;
      TMemoryStream stream;
      {
        TMxWriter writer(stream);
        write(writer);
        // Flushed inside the writer's block, before the bytes are taken, so the recorded value is
        // complete.
        writer.FlushBuffer();
      }
      values_.push_back({name, stream.Data(), false});
      return;
    }
    const TValue* value = Find(name, false);
    if (!value || !read) return;
    TMemoryStream stream(value->Bytes);
    stream.SetPosition(0);
    TMxReader reader(stream);
    read(reader);
  }

  void DefineBinaryProperty(const std::string& name, TBinaryReadProc read, TBinaryWriteProc write,
                            bool hasData) override {
    if (!class_.Assigns(name)) return;
    if (recording_) {
      if (!hasData || !write) return;
      std::vector<uint8_t> block;
      write(block);
      values_.push_back({name, std::move(block), true});
      return;
    }
    const TValue* value = Find(name, true);
    if (value && read) read(value->Bytes);
  }

 private:
  struct TValue {
    std::string Name;
    std::vector<uint8_t> Bytes;
    bool Binary = false;
  };
  // Matches on name and on binary or not; with duplicates the first recorded wins.
  const TValue* Find(const std::string& name, bool binary) const {
    for (const TValue& value : values_)
      if (value.Name == name && value.Binary == binary) return &value;
    return nullptr;
  }

  const TMxClass& class_;
  bool recording_ = true;
  std::vector<TValue> values_;
};

// A copy of a component of any class, with its children.
TComponent* CopyComponent(const TComponent& source) {
  // The unique_ptr deletes the new instance if Assign throws; release hands ownership to the
  // caller.
  std::unique_ptr<TComponent> copy(
      static_cast<TComponent*>(source.ClassType().CreateInstance(nullptr)));
  copy->Assign(&source);
  return copy.release();
}

}  // namespace

void CopyPublishedProperties(const TPersistent& source, TPersistent& dest) {
  const TMxClass& cls = dest.ClassType();
  if (!source.InheritsFrom(cls)) throw EInvalidCast("Invalid class typecast");
  for (const TPropInfo* prop : cls.Properties()) {
    if (!cls.Assigns(prop->Name)) continue;
    switch (prop->Kind) {
      case TPropKind::pkInteger:
      case TPropKind::pkChar:
      case TPropKind::pkEnumeration:
      case TPropKind::pkSet:
        // Properties without a setter are left out; going through the setter lets its
        // notifications run.
        if (prop->SetOrdinal) prop->SetOrdinal(dest, prop->GetOrdinal(source));
        break;
      case TPropKind::pkFloat:
        if (prop->SetFloat) prop->SetFloat(dest, prop->GetFloat(source));
        break;
      case TPropKind::pkText:
        if (prop->SetText) prop->SetText(dest, prop->GetText(source));
        break;
      case TPropKind::pkItemRef:
        if (prop->SetObject) prop->SetObject(dest, prop->GetObject(source));
        break;
      case TPropKind::pkList:
      case TPropKind::pkObject: {
        TPersistent* from = prop->GetObject(source);
        TPersistent* to = prop->GetObject(dest);
        // Assigned in place; nothing happens when either side has no object.
        if (from && to) to->Assign(from);
        break;
      }
      case TPropKind::pkComponent: {
        auto* from = static_cast<TComponent*>(prop->GetObject(source));
        // With a setter the destination gets a fresh copy or null; without one, an existing
        // component is assigned in place.
        if (prop->SetObject) {
          prop->SetObject(dest, from ? CopyComponent(*from) : nullptr);
        } else if (TPersistent* to = prop->GetObject(dest); from && to) {
          to->Assign(from);
        }
        break;
      }
    }
  }
  // Components keep no custom values (the writer asks for none).
  if (cls.IsComponent()) return;
  TCustomValueCopy values(cls);
  // The cast is needed because DefineProperties is not const; recording calls only write
  // procedures.
  values.Record(const_cast<TPersistent&>(source));
  values.Replay(dest);
}

}  // namespace sorbelin
