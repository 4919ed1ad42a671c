// Persistent objects and their published properties. Every class that is stored in the
// system's files declares its published properties once, in a Publish function (see
// MxPublish.h); the object stream reader and writer, mxconvert and the property editors
// all work from that declaration. A class joins with MX_CLASS in its body and MX_PUBLISH
// in its source file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/MxExceptions.h"

namespace sorbelin {

class TPersistent;
class TMxItem;
class TMxClass;
class TMxReader;
class TMxWriter;
template <typename C>
class TPropertyDeclarer;

// --- enumerations ---

// Names of the values of an enumeration, in ordinal order, as files store them.
class TEnumType {
 public:
  // `names` is the comma-separated list of value names (as the MX_ENUM macro passes it).
  TEnumType(std::string typeName, std::string_view names);
  const std::string& TypeName() const { return typeName_; }
  int Count() const { return static_cast<int>(names_.size()); }
  const std::string& NameOf(int ordinal) const;
  // Ordinal of a value name (without regard to ASCII case), -1 when the type lacks it.
  int IndexOf(std::string_view name) const;

 private:
  std::string typeName_;
  std::vector<std::string> names_;
};

// The Boolean type of files: False, True.
const TEnumType& BooleanType();

// Declares an enumeration whose values files store by name:
//   MX_ENUM(TLinkType, ltOneToOne, ltOneToMany);
// Values are numbered from 0 in order; give them no explicit values.
#define MX_ENUM(Type, ...)                                        \
  enum Type : int { __VA_ARGS__ };                                \
  inline const ::sorbelin::TEnumType& EnumTypeOf(Type) {          \
    static const ::sorbelin::TEnumType info(#Type, #__VA_ARGS__); \
    return info;                                                  \
  }

// A set over an enumeration of at most 32 values, stored as a bit mask.
template <typename E>
class TSet {
 public:
  using Element = E;
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> members) {
    for (E member : members) Include(member);
  }
  static constexpr TSet FromBits(uint32_t bits) {
    TSet set;
    set.bits_ = bits;
    return set;
  }
  constexpr uint32_t Bits() const { return bits_; }
  constexpr bool Contains(E member) const { return (bits_ >> static_cast<int>(member)) & 1u; }
  constexpr void Include(E member) { bits_ |= 1u << static_cast<int>(member); }
  constexpr void Exclude(E member) { bits_ &= ~(1u << static_cast<int>(member)); }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr bool operator==(const TSet&) const = default;

 private:
  uint32_t bits_ = 0;
};

// --- published properties ---

enum class TPropKind {
  pkInteger,      // signed integers of any width
  pkChar,         // one 8-bit character (a code page 1252 byte)
  pkEnumeration,  // Boolean included
  pkSet,
  pkFloat,
  pkText,
  pkItemRef,    // a reference to another item, stored as its TagName, never read back
  pkList,       // a child list, stored after the object's properties
  pkComponent,  // a component record, stored after the object's properties
  pkObject,     // a nested persistent object (font, string list...): its properties with "Name."
};

// One published property: its name, kind, and type-erased accessors.
struct TPropInfo {
  std::string Name;
  TPropKind Kind = TPropKind::pkInteger;
  const TEnumType* Type = nullptr;  // enumeration, or element type of a set
  bool Stored = true;
  bool Writable = true;  // has a setter: only such properties are written and read
  std::optional<long long> Default;
  long long Min = 0, Max = 0;  // range of integer properties

  std::function<long long(const TPersistent&)> GetOrdinal;  // integer, char, enum, set bits
  std::function<void(TPersistent&, long long)> SetOrdinal;
  std::function<long double(const TPersistent&)> GetFloat;
  std::function<void(TPersistent&, long double)> SetFloat;
  std::function<std::string(const TPersistent&)> GetText;
  std::function<void(TPersistent&, const std::string&)> SetText;
  std::function<TPersistent*(const TPersistent&)> GetObject;  // list, component, object, item ref
  // A component: takes ownership of the new one. A reference: points at the item.
  std::function<void(TPersistent&, TPersistent*)> SetObject;
  const TMxClass& (*ObjectClass)() = nullptr;  // declared class of the object

  // Declaration modifiers, chained after a declaration.
  TPropInfo& NotStored() {
    Stored = false;
    return *this;
  }
  TPropInfo& DefaultValue(long long value) {
    Default = value;
    return *this;
  }
  bool IsChild() const { return Kind == TPropKind::pkList || Kind == TPropKind::pkComponent; }
};

// --- custom values ---

using TReadProc = std::function<void(TMxReader&)>;
using TWriteProc = std::function<void(TMxWriter&)>;
using TBinaryReadProc = std::function<void(std::span<const uint8_t>)>;
using TBinaryWriteProc = std::function<void(std::vector<uint8_t>&)>;

// What DefineProperties talks to: the reader or the writer of an object stream.
class TFiler {
 public:
  virtual ~TFiler() = default;
  virtual void DefineProperty(const std::string& name, TReadProc read, TWriteProc write,
                              bool hasData) = 0;
  virtual void DefineBinaryProperty(const std::string& name, TBinaryReadProc read,
                                    TBinaryWriteProc write, bool hasData) = 0;
};

// --- classes ---

template <typename C>
struct TClassTag {};

// The class of a persistent object: its name, base, factory and published properties.
// Each class has exactly one, built on first use and registered by name.
class TMxClass {
 public:
  template <typename C>
  TMxClass(const char* name, const TMxClass* parent, TClassTag<C>);
  TMxClass(const TMxClass&) = delete;
  TMxClass& operator=(const TMxClass&) = delete;

  const std::string& Name() const { return name_; }
  const TMxClass* Parent() const { return parent_; }
  bool InheritsFrom(const TMxClass& other) const;

  // Published properties, inherited ones first, in declaration order.
  const std::vector<const TPropInfo*>& Properties() const { return all_; }
  // Lookup by name without regard to ASCII case; nullptr when the class has none.
  const TPropInfo* FindProperty(std::string_view name) const;

  bool IsItem() const { return isItem_; }
  bool IsList() const { return isList_; }
  bool IsComponent() const { return isComponent_; }
  // Class of the entries a list creates (lists only; inherited from the base list).
  const TMxClass* ItemClass() const;
  // A list whose entries are lists: files close its entries with one more end marker.
  bool IsListOfLists() const;

  bool CanCreate() const { return factory_ != nullptr; }
  // Creates an instance (`owner` is used by items; a list owner receives the new item).
  TPersistent* CreateInstance(TMxItem* owner) const;

  // Every class built so far, by name (exact comparison).
  static const TMxClass* Find(std::string_view name);
  // Every class built so far, in name order.
  static std::vector<const TMxClass*> All();

  // Whether Assign copies the published property or custom value of that name: every one
  // does, except those the class or a base class declares not assigned.
  bool Assigns(std::string_view name) const;

 private:
  void Finish();
  std::string name_;
  const TMxClass* parent_;
  std::vector<TPropInfo> own_;
  std::vector<std::string> notAssigned_;
  std::vector<const TPropInfo*> all_;
  bool isItem_ = false, isList_ = false, isComponent_ = false;
  const TMxClass& (*itemClass_)() = nullptr;
  TPersistent* (*factory_)(TMxItem* owner) = nullptr;

  template <typename C>
  friend class TPropertyDeclarer;
};

// Base of everything stored in object streams.
class TPersistent : public TObject {
 public:
  static const TMxClass& StaticClass();
  virtual const TMxClass& ClassType() const { return StaticClass(); }
  const char* ClassName() const override;
  bool InheritsFrom(const TMxClass& cls) const { return ClassType().InheritsFrom(cls); }

  // Copies the content of another object. From an object of the same class (or a derived
  // one) the base copies every published property and custom value (see
  // CopyPublishedProperties); from any other it asks the source's AssignTo.
  virtual void Assign(const TPersistent* source);
  // Custom values stored beside the published properties (string lists, pictures...).
  virtual void DefineProperties(TFiler& filer);

 protected:
  // Fails with the conversion error of an impossible assignment.
  virtual void AssignTo(TPersistent* dest) const;
  static void Publish(TPropertyDeclarer<TPersistent>& p);
  template <typename C>
  friend class TPropertyDeclarer;
  friend class TMxClass;
};

// Declares the class machinery inside a persistent class's body. `Base` must be the
// direct base class. The property declarations go in MX_PUBLISH in the source file.
#define MX_CLASS(Class, Base)                                                      \
 public:                                                                           \
  using inherited = Base;                                                          \
  static const ::sorbelin::TMxClass& StaticClass();                                \
  const ::sorbelin::TMxClass& ClassType() const override { return StaticClass(); } \
                                                                                   \
 protected:                                                                        \
  static void Publish(::sorbelin::TPropertyDeclarer<Class>& p);                    \
  template <typename>                                                              \
  friend class ::sorbelin::TPropertyDeclarer;                                      \
  friend class ::sorbelin::TMxClass;                                               \
                                                                                   \
 private:

}  // namespace sorbelin
