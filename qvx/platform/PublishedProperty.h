// Published properties: the per-class list of the properties that a form
// stores, each with its kind, accessors, default and stored rule.
//
// A class overrides TPersistent::PublishedProperties and answers one list,
// built once, that names its published properties in their declared order
// (a descendant's list starts with its base's). The component writer and
// reader (ComponentStreaming.h) go through the list in that order; nothing
// else about a class is stored.
//
// Kinds and their stored form:
//   integer      any integral type, as the smallest integer form that holds it
//   float        an 80-bit extended float
//   Boolean      False / True
//   string       a short string up to 255 bytes, a long string beyond
//   enumeration  the member's name, as an identifier
//   set          the names of its members, in ordinal order
//   class        an owned persistent object: nothing of its own, but its own
//                published properties under "Name." ("SearchOptions.MatchCase")
//   event        listed for its name only and never written: an event here is
//                a std::function, which has no method name to store. Reading a
//                form that names a handler asks TReader::OnFindMethod to bind
//                it, and is a read error without one.
//
// When a property is stored: never when its stored rule says no; an ordinal
// property (integer, Boolean, enumeration, set) when it has no default or its
// value differs from the default; a string when it is not empty; a float
// when it is not 0. A class property stores whatever its object stores.
//
// Deferred properties: a class whose fields only make sense together (a
// date's day, month and year) marks them deferred and gives the list an
// ApplyDeferred step. The reader then collects the values of those fields as
// it meets them and hands them over together once the component's
// properties have been read, so that no intermediate combination has to be
// valid on its own.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace qvx {

// The properties are read and written on instances of TPersistent
// (Persistent.h), which itself names only this list: a declaration does.
class TPersistent;

enum class TPropertyKind : uint8_t { pkInteger, pkFloat, pkBoolean, pkString, pkEnumeration, pkSet, pkClass, pkEvent };

// The kind's name as messages use it ("integer", "set", ...).
const char* PropertyKindName(TPropertyKind Kind);

class TPropertyInfo {
public:
  std::string Name;
  TPropertyKind Kind = TPropertyKind::pkInteger;

  // Ordinal kinds: the value as a number (0 or 1, the member's ordinal, the
  // set's bits) and the range of the property's own type.
  std::function<int64_t(const TPersistent&)> GetOrdinal;
  std::function<void(TPersistent&, int64_t)> SetOrdinal;
  int64_t MinValue = 0;
  int64_t MaxValue = 0;
  std::function<long double(const TPersistent&)> GetFloat;
  std::function<void(TPersistent&, long double)> SetFloat;
  std::function<std::string(const TPersistent&)> GetString;
  std::function<void(TPersistent&, const std::string&)> SetString;
  // Class kind: the owned object, or nullptr.
  std::function<TPersistent*(const TPersistent&)> GetObject;
  // Enumeration and set kinds: the members' names by ordinal.
  std::vector<std::string> MemberNames;

  // Ordinal kinds only; none: stored whatever the value.
  std::optional<int64_t> Default;
  // Empty: stored (as far as the default allows).
  std::function<bool(const TPersistent&)> Stored;
  bool Deferred = false;

  bool IsOrdinal() const;
  // The stored rule and the default together, for every kind but class and
  // event (a class property's object decides for itself; events never store).
  bool IsStored(const TPersistent& Instance) const;
  // The ordinal of a member name (ASCII letter case ignored, as the
  // framework compares names), or -1.
  int64_t MemberOrdinal(std::string_view Member) const;
};

// A deferred value as the reader collected it.
struct TDeferredValue {
  const TPropertyInfo* Property;
  int64_t Value;
};
using TApplyDeferred = std::function<void(TPersistent& Instance, const std::vector<TDeferredValue>& Values)>;

class TPropertyList {
public:
  TPropertyList() = default;

  const std::vector<TPropertyInfo>& Properties() const { return FProperties; }
  // ASCII letter case ignored; nullptr when the class has no such property.
  const TPropertyInfo* Find(std::string_view Name) const;

  // Appends a property (a builder below does it for a concrete class).
  // Raises std::logic_error for a list that cannot work: an empty or
  // duplicate name, a deferred property that is not ordinal.
  void Add(TPropertyInfo Info);
  TPropertyInfo& Last();

  // Set when the class has deferred properties; runs once per object after
  // the component's properties are read, with the values in stored order.
  TApplyDeferred ApplyDeferred;

  // A container (a form, a data module) stores the components it owns that
  // have names, each as a child after its own properties. The library's
  // search components do not: what they own is part of them, not a child.
  bool StoresChildren = false;

private:
  std::vector<TPropertyInfo> FProperties;
};

// Builds the list of class C from its accessors: a getter is any callable
// taking a const C& (a member function pointer does), a setter any callable
// taking a C& and the value.
template <class C>
class TPublish {
public:
  explicit TPublish(TPropertyList& List) : FList(List) {}

  template <class G, class S>
  TPublish& Integer(std::string Name, G Get, S Set, std::optional<int64_t> Default) {
    using T = Value<G>;
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>, "an integer property needs an integral type");
    TPropertyInfo P = Ordinal(std::move(Name), TPropertyKind::pkInteger, Get, Set, Default);
    P.MinValue = static_cast<int64_t>(std::numeric_limits<T>::min());
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(int64_t))
      P.MaxValue = INT64_MAX;  // the stored forms go no further
    else
      P.MaxValue = static_cast<int64_t>(std::numeric_limits<T>::max());
    FList.Add(std::move(P));
    return *this;
  }

  template <class G, class S>
  TPublish& Boolean(std::string Name, G Get, S Set, std::optional<bool> Default) {
    static_assert(std::is_same_v<Value<G>, bool>, "a Boolean property needs bool");
    std::optional<int64_t> D;
    if (Default) D = *Default ? 1 : 0;
    TPropertyInfo P = Ordinal(std::move(Name), TPropertyKind::pkBoolean, Get, Set, D);
    P.MaxValue = 1;
    FList.Add(std::move(P));
    return *this;
  }

  template <class G, class S>
  TPublish& Enumeration(std::string Name, G Get, S Set, std::vector<std::string> Members,
                        std::optional<int64_t> Default) {
    static_assert(std::is_enum_v<Value<G>>, "an enumeration property needs an enum type");
    TPropertyInfo P = Ordinal(std::move(Name), TPropertyKind::pkEnumeration, Get, Set, Default);
    P.MaxValue = static_cast<int64_t>(Members.size()) - 1;
    P.MemberNames = std::move(Members);
    FList.Add(std::move(P));
    return *this;
  }

  // T is a TSet (Set.h); its bits are the stored value.
  template <class G, class S>
  TPublish& Set(std::string Name, G Get, S SetFn, std::vector<std::string> Members, std::optional<int64_t> Default) {
    using T = Value<G>;
    using Bits = decltype(T().ToBits());
    if (Members.size() > 8 * sizeof(Bits) || Members.size() > 63)
      throw std::logic_error("too many set members for " + Name);
    TPropertyInfo P;
    P.Name = std::move(Name);
    P.Kind = TPropertyKind::pkSet;
    P.GetOrdinal = [Get](const TPersistent& O) {
      return static_cast<int64_t>(std::invoke(Get, static_cast<const C&>(O)).ToBits());
    };
    P.SetOrdinal = [SetFn](TPersistent& O, int64_t V) {
      std::invoke(SetFn, static_cast<C&>(O), T::FromBits(static_cast<Bits>(V)));
    };
    P.MaxValue = static_cast<int64_t>((uint64_t(1) << Members.size()) - 1);
    P.MemberNames = std::move(Members);
    P.Default = Default;
    FList.Add(std::move(P));
    return *this;
  }

  template <class G, class S>
  TPublish& Float(std::string Name, G Get, S Set) {
    TPropertyInfo P;
    P.Name = std::move(Name);
    P.Kind = TPropertyKind::pkFloat;
    P.GetFloat = [Get](const TPersistent& O) {
      return static_cast<long double>(std::invoke(Get, static_cast<const C&>(O)));
    };
    P.SetFloat = [Set](TPersistent& O, long double V) {
      std::invoke(Set, static_cast<C&>(O), static_cast<Value<G>>(V));
    };
    FList.Add(std::move(P));
    return *this;
  }

  template <class G, class S>
  TPublish& String(std::string Name, G Get, S Set) {
    TPropertyInfo P;
    P.Name = std::move(Name);
    P.Kind = TPropertyKind::pkString;
    P.GetString = [Get](const TPersistent& O) { return std::string(std::invoke(Get, static_cast<const C&>(O))); };
    P.SetString = [Set](TPersistent& O, const std::string& V) { std::invoke(Set, static_cast<C&>(O), V); };
    FList.Add(std::move(P));
    return *this;
  }

  // An owned object whose own properties are stored under this name.
  template <class G>
  TPublish& Object(std::string Name, G Get) {
    TPropertyInfo P;
    P.Name = std::move(Name);
    P.Kind = TPropertyKind::pkClass;
    P.GetObject = [Get](const TPersistent& O) -> TPersistent* { return std::invoke(Get, static_cast<const C&>(O)); };
    FList.Add(std::move(P));
    return *this;
  }

  TPublish& Event(std::string Name) {
    TPropertyInfo P;
    P.Name = std::move(Name);
    P.Kind = TPropertyKind::pkEvent;
    FList.Add(std::move(P));
    return *this;
  }

  // Modifiers of the property added last.
  TPublish& NotStored() {
    FList.Last().Stored = [](const TPersistent&) { return false; };
    return *this;
  }
  template <class F>
  TPublish& StoredWhen(F Rule) {
    FList.Last().Stored = [Rule](const TPersistent& O) { return static_cast<bool>(Rule(static_cast<const C&>(O))); };
    return *this;
  }
  TPublish& Deferred() {
    TPropertyInfo& P = FList.Last();
    if (!P.IsOrdinal()) throw std::logic_error("only an ordinal property can be deferred: " + P.Name);
    P.Deferred = true;
    return *this;
  }

private:
  template <class G>
  using Value = std::remove_cvref_t<std::invoke_result_t<G, const C&>>;

  template <class G, class S>
  static TPropertyInfo Ordinal(std::string Name, TPropertyKind Kind, G Get, S Set, std::optional<int64_t> Default) {
    TPropertyInfo P;
    P.Name = std::move(Name);
    P.Kind = Kind;
    P.GetOrdinal = [Get](const TPersistent& O) {
      return static_cast<int64_t>(std::invoke(Get, static_cast<const C&>(O)));
    };
    P.SetOrdinal = [Set](TPersistent& O, int64_t V) { std::invoke(Set, static_cast<C&>(O), static_cast<Value<G>>(V)); };
    P.Default = Default;
    return P;
  }

  TPropertyList& FList;
};

}  // namespace qvx
