// Declaring the published properties of a class. In the class body: MX_CLASS(Class, Base).
// In its source file, once:
//
//   MX_PUBLISH(TMxLink) {
//     p.Property("Master", &TMxLink::master_);
//     p.Property("LinkType", &TMxLink::linkType_);          // an MX_ENUM type: stored by name
//     p.Property("FullName", &TMxLink::FullName, &TMxLink::SetFullName);  // through accessors
//     p.Property("FLinks", &TMxLink::flinks_);              // a child list (unique_ptr member)
//   }
//
// The kind of each property follows from the C++ type: integers, char, bool, MX_ENUM
// enumerations, TSet<E>, floating point, std::string; a pointer (or unique_ptr) to a
// list is a child list, to another item a reference, to a component a component record,
// and any other persistent object (pointer or member) is nested ("Font.Name").
// Properties are stored in declaration order, inherited ones first; child lists and
// components come after the end marker of the properties, in declaration order.
// Assign copies every published property (see MxAssign.h); the few a copy must not take
// are named once:  p.NotAssigned({"DesignMode"});
#pragma once

#include <initializer_list>
#include <limits>
#include <memory>
#include <type_traits>

#include "framework/MxClass.h"
#include "framework/MxComponent.h"
#include "framework/MxPersistent.h"

namespace sorbelin {

namespace detail {
template <typename T>
struct IsSet : std::false_type {};
template <typename E>
struct IsSet<TSet<E>> : std::true_type {};

template <typename T>
struct Pointee {
  using type = void;
};
template <typename T>
struct Pointee<T*> {
  using type = T;
};
template <typename T>
struct Pointee<std::unique_ptr<T>> {
  using type = T;
};
template <typename P>
TPersistent* RawPointer(const P& pointer) {
  if constexpr (std::is_pointer_v<P>)
    return pointer;
  else
    return pointer.get();
}
}  // namespace detail

template <typename C>
class TPropertyDeclarer {
 public:
  explicit TPropertyDeclarer(TMxClass& cls) : cls_(cls) {}

  // A data member of the class, read and written directly.
  template <typename T>
  TPropInfo& Property(const char* name, T C::*field) {
    using V = std::remove_cvref_t<T>;
    if constexpr (std::is_base_of_v<TPersistent, V>) {
      // a nested object held by value
      TPropInfo& p = NewProperty(name);
      p.Kind = TPropKind::pkObject;
      p.ObjectClass = &V::StaticClass;
      p.GetObject = [field](const TPersistent& o) -> TPersistent* {
        return const_cast<V*>(&(Self(o).*field));
      };
      return p;
    } else if constexpr (!std::is_void_v<typename detail::Pointee<V>::type>) {
      // an object held through a pointer: a child list, a component or a reference
      using P = typename detail::Pointee<V>::type;
      TPropInfo& p = Bind<V>(
          name, [field](const C& o) -> const V& { return o.*field; }, nullptr);
      p.Writable = true;
      if constexpr (std::is_base_of_v<TComponent, P> && std::is_same_v<V, std::unique_ptr<P>>)
        p.SetObject = [field](TPersistent& o, TPersistent* v) {
          (Self(o).*field).reset(static_cast<P*>(v));
        };
      if constexpr (std::is_base_of_v<TMxItem, P> && !std::is_base_of_v<TMxList, P> &&
                    std::is_pointer_v<V>)
        p.SetObject = [field](TPersistent& o, TPersistent* v) {
          Self(o).*field = static_cast<P*>(v);
        };
      return p;
    } else {
      return Bind<V>(
          name, [field](const C& o) -> const V& { return o.*field; },
          [field](C& o, const V& v) { o.*field = v; });
    }
  }

  // A property read through a getter and written through a setter.
  template <typename R, typename Base, typename A, typename SetBase>
  TPropInfo& Property(const char* name, R (Base::*getter)() const, void (SetBase::*setter)(A)) {
    using V = std::remove_cvref_t<R>;
    if constexpr (std::is_base_of_v<TPersistent, V>) {
      TPropInfo& p = NewProperty(name);
      p.Kind = TPropKind::pkObject;
      p.ObjectClass = &V::StaticClass;
      p.GetObject = [getter](const TPersistent& o) -> TPersistent* {
        return const_cast<V*>(&(Self(o).*getter)());
      };
      return p;
    } else {
      return Bind<V>(
          name, [getter](const C& o) -> V { return (o.*getter)(); },
          [setter](C& o, const V& v) { (o.*setter)(v); });
    }
  }

  // Published properties (inherited ones too) or custom values that Assign leaves as
  // they are in the copy.
  void NotAssigned(std::initializer_list<const char*> names) {
    for (const char* name : names) cls_.notAssigned_.emplace_back(name);
  }

  // A published property without setter: neither written nor read.
  template <typename R, typename Base>
  TPropInfo& ReadOnly(const char* name, R (Base::*getter)() const) {
    using V = std::remove_cvref_t<R>;
    return Bind<V>(
        name, [getter](const C& o) -> V { return (o.*getter)(); }, nullptr);
  }

 private:
  static const C& Self(const TPersistent& o) { return static_cast<const C&>(o); }
  static C& Self(TPersistent& o) { return static_cast<C&>(o); }

  TPropInfo& NewProperty(const char* name) {
    // a redeclared inherited property keeps its place; see TMxClass::Finish
    cls_.own_.emplace_back();
    TPropInfo& p = cls_.own_.back();
    p.Name = name;
    return p;
  }

  template <typename V, typename Get, typename Set>
  TPropInfo& Bind(const char* name, Get get, Set set) {
    constexpr bool kHasSetter = !std::is_same_v<Set, std::nullptr_t>;
    TPropInfo& p = NewProperty(name);
    p.Writable = kHasSetter;
    if constexpr (std::is_same_v<V, bool>) {
      p.Kind = TPropKind::pkEnumeration;
      p.Type = &BooleanType();
      p.GetOrdinal = [get](const TPersistent& o) -> long long { return get(Self(o)) ? 1 : 0; };
      if constexpr (kHasSetter)
        p.SetOrdinal = [set](TPersistent& o, long long v) { set(Self(o), v != 0); };
    } else if constexpr (std::is_same_v<V, char>) {
      p.Kind = TPropKind::pkChar;
      p.GetOrdinal = [get](const TPersistent& o) -> long long {
        return static_cast<unsigned char>(get(Self(o)));
      };
      if constexpr (kHasSetter)
        p.SetOrdinal = [set](TPersistent& o, long long v) { set(Self(o), static_cast<char>(v)); };
    } else if constexpr (std::is_enum_v<V>) {
      p.Kind = TPropKind::pkEnumeration;
      p.Type = &EnumTypeOf(V{});
      p.GetOrdinal = [get](const TPersistent& o) -> long long {
        return static_cast<long long>(get(Self(o)));
      };
      if constexpr (kHasSetter)
        p.SetOrdinal = [set](TPersistent& o, long long v) { set(Self(o), static_cast<V>(v)); };
    } else if constexpr (std::is_integral_v<V>) {
      p.Kind = TPropKind::pkInteger;
      p.Min =
          std::max<long long>(std::numeric_limits<V>::min(), std::numeric_limits<int32_t>::min());
      p.Max = std::min<long long>(static_cast<long long>(std::numeric_limits<V>::max()),
                                  std::numeric_limits<int32_t>::max());
      p.GetOrdinal = [get](const TPersistent& o) -> long long {
        return static_cast<long long>(get(Self(o)));
      };
      if constexpr (kHasSetter)
        p.SetOrdinal = [set](TPersistent& o, long long v) { set(Self(o), static_cast<V>(v)); };
    } else if constexpr (std::is_floating_point_v<V>) {
      p.Kind = TPropKind::pkFloat;
      p.GetFloat = [get](const TPersistent& o) -> long double { return get(Self(o)); };
      if constexpr (kHasSetter)
        p.SetFloat = [set](TPersistent& o, long double v) { set(Self(o), static_cast<V>(v)); };
    } else if constexpr (std::is_same_v<V, std::string>) {
      p.Kind = TPropKind::pkText;
      p.GetText = [get](const TPersistent& o) -> std::string { return get(Self(o)); };
      if constexpr (kHasSetter)
        p.SetText = [set](TPersistent& o, const std::string& v) { set(Self(o), v); };
    } else if constexpr (detail::IsSet<V>::value) {
      p.Kind = TPropKind::pkSet;
      p.Type = &EnumTypeOf(typename V::Element{});
      p.GetOrdinal = [get](const TPersistent& o) -> long long { return get(Self(o)).Bits(); };
      if constexpr (kHasSetter)
        p.SetOrdinal = [set](TPersistent& o, long long v) {
          set(Self(o), V::FromBits(static_cast<uint32_t>(v)));
        };
    } else {
      using P = typename detail::Pointee<V>::type;
      static_assert(
          std::is_base_of_v<TPersistent, P>,
          "a published property must be a number, text, enumeration, set or persistent object");
      p.ObjectClass = &P::StaticClass;
      p.GetObject = [get](const TPersistent& o) -> TPersistent* {
        return detail::RawPointer(get(Self(o)));
      };
      if constexpr (std::is_base_of_v<TMxList, P>) {
        p.Kind = TPropKind::pkList;
      } else if constexpr (std::is_base_of_v<TMxItem, P>) {
        p.Kind = TPropKind::pkItemRef;
      } else if constexpr (std::is_base_of_v<TComponent, P>) {
        p.Kind = TPropKind::pkComponent;
        if constexpr (kHasSetter && std::is_same_v<V, std::unique_ptr<P>>)
          p.SetObject = [set](TPersistent& o, TPersistent* v) {
            set(Self(o), std::unique_ptr<P>(static_cast<P*>(v)));
          };
      } else {
        p.Kind = TPropKind::pkObject;
      }
    }
    return p;
  }

  TMxClass& cls_;
};

template <typename C>
TMxClass::TMxClass(const char* name, const TMxClass* parent, TClassTag<C>)
    : name_(name), parent_(parent) {
  isItem_ = std::is_base_of_v<TMxItem, C>;
  isList_ = std::is_base_of_v<TMxList, C>;
  isComponent_ = std::is_base_of_v<TComponent, C>;
  if constexpr (requires { typename C::EntryType; }) itemClass_ = &C::EntryType::StaticClass;
  if constexpr (!std::is_abstract_v<C>) {
    if constexpr (std::is_constructible_v<C, TMxItem*>)
      factory_ = [](TMxItem* owner) -> TPersistent* { return new C(owner); };
    else if constexpr (std::is_default_constructible_v<C>)
      factory_ = [](TMxItem*) -> TPersistent* { return new C(); };
  }
  TPropertyDeclarer<C> declarer(*this);
  C::Publish(declarer);
  Finish();
}

}  // namespace sorbelin

// Defines the class machinery declared by MX_CLASS and opens the body of its property
// declarations, in which `p` is the declarer.
#define MX_PUBLISH(Class)                                                            \
  const ::sorbelin::TMxClass& Class::StaticClass() {                                 \
    static const ::sorbelin::TMxClass info(#Class, &Class::inherited::StaticClass(), \
                                           ::sorbelin::TClassTag<Class>{});          \
    return info;                                                                     \
  }                                                                                  \
  void Class::Publish([[maybe_unused]] ::sorbelin::TPropertyDeclarer<Class>& p)
