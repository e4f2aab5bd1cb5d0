/*
 * Writes a component tree to a stream and reads it back, driven by the published property lists. A
 * component is stored as class name, component name, property paths with their values, a list end,
 * its children and a second list end; writer and reader must agree on this order. Nested objects
 * are flattened into dotted paths, which the reader follows again from the component. Values are
 * set as they arrive, except deferred ones, which wait for the end of the property list.
 * Components that do not exist yet are made by factories from a process-wide registry behind a
 * lock.
 */
#include <qvx/platform/ComponentStreaming.h>

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <qvx/platform/Exceptions.h>
#include <qvx/platform/Filer.h>
#include <qvx/platform/PublishedProperty.h>
#include <qvx/platform/Stream.h>

namespace qvx {

namespace {

// ---- The class registry ----

std::mutex& RegistryLock() {
  // A static inside a function is built on first use, so classes can be registered during the
  // static initialisation of other source files, in whatever order that runs. The registry below
  // works the same way.
  static std::mutex Lock;
  return Lock;
}

std::map<std::string, TComponentFactory>& Registry() {
  static std::map<std::string, TComponentFactory> Classes;
  return Classes;
}

// How messages name a component: by its name, or its class when unnamed.
std::string Describe(const TComponent& C) { return C.Name().empty() ? C.ClassName() : C.Name(); }

// ---- Writing ----

std::vector<std::string> SetMembers(const TPropertyInfo& P, int64_t Bits) {
  std::vector<std::string> Members;
  // Goes up from bit 0, so the names come out in ordinal order, and clearing each bit ends the
  // loop early. Bits of 5 give members 0 and 2. A bit without a name raises an error, as dropping
  // it would change the value unnoticed.
  for (size_t I = 0; I < 64 && Bits != 0; ++I) {
    if ((Bits & (int64_t(1) << I)) == 0) continue;
    if (I >= P.MemberNames.size()) throw EWriteError("set bit " + std::to_string(I) + " has no member name");
    Members.push_back(P.MemberNames[I]);
    Bits &= ~(int64_t(1) << I);
  }
  return Members;
}

// Each case fetches and checks its value before it writes the path, so a getter that raises or a
// value without a name leaves no path without a value in the stream.
void WriteValueOf(TWriter& W, const TPropertyInfo& P, const TPersistent& Object, const std::string& Path) {
  switch (P.Kind) {
    case TPropertyKind::pkInteger: {
      int64_t V = P.GetOrdinal(Object);
      W.WriteStr(Path);
      W.WriteInteger(V);
      return;
    }
    case TPropertyKind::pkBoolean: {
      bool V = P.GetOrdinal(Object) != 0;
      W.WriteStr(Path);
      W.WriteBoolean(V);
      return;
    }
    case TPropertyKind::pkEnumeration: {
      int64_t V = P.GetOrdinal(Object);
      if (V < 0 || V >= static_cast<int64_t>(P.MemberNames.size()))
        throw EWriteError("value " + std::to_string(V) + " has no member name");
      W.WriteStr(Path);
      W.WriteIdent(P.MemberNames[static_cast<size_t>(V)]);
      return;
    }
    case TPropertyKind::pkSet: {
      std::vector<std::string> Members = SetMembers(P, P.GetOrdinal(Object));
      W.WriteStr(Path);
      W.WriteSet(Members);
      return;
    }
    case TPropertyKind::pkFloat: {
      long double V = P.GetFloat(Object);
      W.WriteStr(Path);
      W.WriteFloat(V);
      return;
    }
    case TPropertyKind::pkString: {
      std::string V = P.GetString(Object);
      W.WriteStr(Path);
      W.WriteString(V);
      return;
    }
    // WriteProperties handles both kinds itself and does not pass them here.
    case TPropertyKind::pkClass:
    case TPropertyKind::pkEvent: return;
  }
}

// Every level adds at least two bytes to the prefix and a name is at most
// 255 bytes, so an object that (wrongly) nests itself ends in an error.
void WriteProperties(TWriter& W, const TPersistent& Object, const std::string& Prefix, const std::string& Root) {
  for (const TPropertyInfo& P : Object.PublishedProperties().Properties()) {
    if (P.Kind == TPropertyKind::pkEvent) continue;
    const std::string Path = Prefix + P.Name;
    TPersistent* Nested = nullptr;
    try {
      if (P.Kind == TPropertyKind::pkClass) {
        // An object property without a Stored function counts as stored.
        if (P.Stored && !P.Stored(Object)) continue;
        Nested = P.GetObject(Object);
        // The 2 stands for the dot and at least one character of a further name: a path of 253
        // bytes may still nest, one of 254 may not.
        if (Nested != nullptr && Path.size() + 2 > 255) throw EWriteError("nested too deep for a form");
      } else {
        if (P.IsStored(Object)) WriteValueOf(W, P, Object, Path);
        continue;
      }
    } catch (const std::exception& E) {
      throw EWriteError("Error writing " + Root + "." + Path + ": " + E.what());
    }
    // The recursion stays outside the try block, so an error deeper down is worded once, with its
    // full path, and not wrapped again at every level.
    if (Nested != nullptr) WriteProperties(W, *Nested, Path + ".", Root);
  }
}

void WriteComponentData(TWriter& W, TComponent& C) {
  W.WriteStr(C.ClassName());
  W.WriteStr(C.Name());
  WriteProperties(W, C, "", Describe(C));
  // This ends the properties and the call at the bottom ends the children. Both are written even
  // when there is nothing between them, because the reader expects both. Unnamed children are left
  // out.
  W.WriteListEnd();
  if (C.PublishedProperties().StoresChildren)
    for (int32_t I = 0; I < C.ComponentCount(); ++I)
      if (TComponent* Child = C.Components(I); !Child->Name().empty()) WriteComponentData(W, *Child);
  W.WriteListEnd();
}

// ---- Reading ----

// The filer's message without its " at offset N": the form reader gives the
// offset of the value instead.
std::string WithoutOffset(const std::string& Message) {
  // Only the last occurrence is cut, so the same words earlier in the message stay.
  const auto At = Message.rfind(" at offset ");
  return At == std::string::npos ? Message : Message.substr(0, At);
}

// A fault found while reading one property; turned into the EReadError that
// names the property and the offset.
struct TFault {
  std::string Why;
};

// The deferred values of one object, in stream order, gathered so that ApplyDeferred gets them in
// one call. Object and list are held by address and not owned, so they must stay in place until
// ReadProperties has applied the values.
struct TDeferredObject {
  TPersistent* Object;
  const TPropertyList* List;
  std::string Path;  // the object's own path, "" for the component
  int64_t At;        // where its first deferred value starts
  std::vector<TDeferredValue> Values;
};

class TFormReader {
public:
  explicit TFormReader(TReader& R) : FR(R) {}

  TComponent* ReadRoot(TComponent* Instance) {
    FR.ReadSignature();
    // A null Parent marks the root, which decides who owns a newly created component.
    return ReadComponentData(Instance, nullptr, 0);
  }

private:
  [[noreturn]] void Fail(const std::string& What, int64_t At) { throw EFormReadError(What, At); }

  TComponent* ReadComponentData(TComponent* Instance, TComponent* Parent, int Depth) {
    const int64_t At = FR.Position();
    // Depth is 0 at the root and grows by one per level, so the recursion is bounded whatever the
    // stream holds.
    if (Depth > MaxFormDepth) Fail("Child components nested deeper than " + std::to_string(MaxFormDepth), At);
    uint8_t First = 0;
    // Looks at the first byte and moves back, since it is part of the class name unless it marks
    // an inherited or inline component. At the end of the stream First stays 0 and ReadStr is left
    // to deal with it.
    if (FR.Remaining() > 0) {
      FR.Read(&First, 1);
      FR.Stream().SetPosition(At);
    }
    if ((First & 0xF0) == 0xF0) Fail("Inherited and inline components are not supported", At);
    const std::string ClassName = FR.ReadStr();
    const int64_t NameAt = FR.Position();
    const std::string Name = FR.ReadStr();
    if (ClassName.empty()) Fail("Invalid stream format: no class name", At);
    if (!IsFormIdent(ClassName)) Fail("The class name " + QuotedFormName(ClassName) + " is no identifier", At);
    if (!Name.empty() && !IsFormIdent(Name))
      Fail("The component name " + QuotedFormName(Name) + " is no identifier", NameAt);

    // Holds a newly created root until reading has succeeded, so that an exception below deletes
    // it.
    std::unique_ptr<TComponent> Created;
    // A child that the parent already has under this name is read into, which avoids a duplicate
    // of one the parent made itself. An unnamed child is not found and so is created.
    if (Instance == nullptr && Parent != nullptr) Instance = Parent->FindComponent(Name);
    if (Instance == nullptr) {
      TComponentFactory Factory = FindClass(ClassName);
      if (!Factory) Fail("Class " + ClassName + " not found", At);
      Instance = Factory(Parent);
      if (Instance == nullptr) Fail("Class " + ClassName + " could not be created", At);
      // A child belongs to its parent from the start; only a root is ours to
      // drop again.
      if (Parent == nullptr) Created.reset(Instance);
    }
    // The match is exact, so an instance of a descendant class with its own class name is refused
    // too. It covers instances passed in, found and created.
    if (Instance->ClassName() != ClassName)
      Fail("The form holds a " + ClassName + " where a " + Instance->ClassName() + " is read", At);
    // The name is set before the properties are read, because ReadProperties names the component
    // in its messages.
    Instance->SetName(Name);

    ReadProperties(*Instance);
    if (!FR.EndOfList()) {
      // Anything but a list end here is the start of a child component.
      if (!Instance->PublishedProperties().StoresChildren)
        Fail("Error reading " + Describe(*Instance) + ": a " + Instance->ClassName() + " has no child components",
             FR.Position());
      while (!FR.EndOfList()) ReadComponentData(nullptr, Instance, Depth + 1);
    }
    FR.ReadListEnd();
    // Nothing below can fail, so the root now passes to the caller.
    Created.release();
    return Instance;
  }

  void ReadProperties(TComponent& C) {
    std::vector<TDeferredObject> Deferred;
    const std::string Root = Describe(C);
    while (!FR.EndOfList()) {
      const int64_t NameAt = FR.Position();
      const std::string Path = FR.ReadStr();
      if (!IsFormPropertyPath(Path))
        Fail("Error reading " + Root + ": the property name " + QuotedFormName(Path) + " is no identifier", NameAt);
      // Faults in a value are reported at the value's own offset, faults in the property name at
      // NameAt.
      const int64_t At = FR.Position();
      const std::string Prefix = "Error reading " + Root + "." + Path + ": ";
      // TFault is no std::exception and needs its own handler. EReadError must come before the
      // general handler, so that its own offset is cut before the value's offset is given.
      try {
        ReadProperty(C, Path, At, Deferred);
      } catch (const TFault& F) {
        Fail(Prefix + F.Why, At);
      } catch (const EReadError& E) {
        Fail(Prefix + WithoutOffset(E.what()), At);
      } catch (const std::exception& E) {
        Fail(Prefix + E.what(), At);
      }
    }
    FR.ReadListEnd();
    // By now the other properties are set and each object's deferred values are complete. Objects
    // are served in the order of their first deferred value.
    for (TDeferredObject& D : Deferred) {
      try {
        D.List->ApplyDeferred(*D.Object, D.Values);
      } catch (const std::exception& E) {
        Fail("Error reading " + Root + (D.Path.empty() ? "" : "." + D.Path) + ": " + E.what(), D.At);
      }
    }
  }

  void ReadProperty(TComponent& C, const std::string& Path, int64_t At, std::vector<TDeferredObject>& Deferred) {
    TPersistent* Object = &C;
    std::string ObjectPath;
    size_t Start = 0;
    // Follows the path one name at a time. For A.B.C, the first turn moves to object A, the second
    // to its object B with ObjectPath "A.B", and the third reads the value of C into that object.
    while (true) {
      const size_t Dot = Path.find('.', Start);
      const std::string Name = Path.substr(Start, Dot == std::string::npos ? std::string::npos : Dot - Start);
      const TPropertyList& List = Object->PublishedProperties();
      const TPropertyInfo* P = List.Find(Name);
      if (P == nullptr) throw TFault{"a " + Object->ClassName() + " has no property '" + Name + "'"};
      if (Dot == std::string::npos) {
        ReadValueInto(*Object, List, *P, Path, ObjectPath, At, Deferred);
        return;
      }
      if (P->Kind != TPropertyKind::pkClass) throw TFault{P->Name + " is no object, so it has no properties"};
      Object = P->GetObject(*Object);
      if (Object == nullptr) throw TFault{P->Name + " holds no object"};
      ObjectPath = Path.substr(0, Dot);
      Start = Dot + 1;
    }
  }

  // Brings the four ordinal kinds to one int64_t, so that ReadValueInto can set or defer them
  // alike. Values are checked here, before a setter sees them.
  int64_t ReadOrdinal(const TPropertyInfo& P) {
    switch (P.Kind) {
      case TPropertyKind::pkInteger: {
        int64_t V = FR.ReadInt64();
        if (V < P.MinValue || V > P.MaxValue)
          throw TFault{"value " + std::to_string(V) + " is out of range (" + std::to_string(P.MinValue) + " to " +
                       std::to_string(P.MaxValue) + ")"};
        return V;
      }
      case TPropertyKind::pkBoolean: return FR.ReadBoolean() ? 1 : 0;
      case TPropertyKind::pkEnumeration: {
        const std::string Member = FR.ReadIdent();
        int64_t V = P.MemberOrdinal(Member);
        if (V < 0) throw TFault{"'" + Member + "' is no member of its enumeration"};
        return V;
      }
      case TPropertyKind::pkSet: {
        // The reverse of SetMembers: members 0 and 2 give 1 + 4 = 5. A member listed twice changes
        // nothing, and an empty set gives 0.
        int64_t Bits = 0;
        for (const std::string& Member : FR.ReadSet()) {
          int64_t V = P.MemberOrdinal(Member);
          if (V < 0) throw TFault{"'" + Member + "' is no member of its set"};
          Bits |= int64_t(1) << V;
        }
        return Bits;
      }
      default: return 0;
    }
  }

  void ReadValueInto(TPersistent& Object, const TPropertyList& List, const TPropertyInfo& P, const std::string& Path,
                     const std::string& ObjectPath, int64_t At, std::vector<TDeferredObject>& Deferred) {
    switch (P.Kind) {
      case TPropertyKind::pkInteger:
      case TPropertyKind::pkBoolean:
      case TPropertyKind::pkEnumeration:
      case TPropertyKind::pkSet: {
        const int64_t V = ReadOrdinal(P);
        // Without an ApplyDeferred function, a property marked as deferred is set at once.
        if (P.Deferred && List.ApplyDeferred) {
          TDeferredObject* D = nullptr;
          // Values of one object share an entry even when other objects' properties lie between
          // them in the stream.
          for (TDeferredObject& Each : Deferred)
            if (Each.Object == &Object) D = &Each;
          if (D == nullptr) D = &Deferred.emplace_back(TDeferredObject{&Object, &List, ObjectPath, At, {}});
          D->Values.push_back({&P, V});
        } else {
          P.SetOrdinal(Object, V);
        }
        return;
      }
      case TPropertyKind::pkFloat: P.SetFloat(Object, FR.ReadFloat()); return;
      case TPropertyKind::pkString: P.SetString(Object, FR.ReadString()); return;
      case TPropertyKind::pkClass: throw TFault{"an object's properties are stored under " + Path + ".Name"};
      case TPropertyKind::pkEvent: {
        const std::string Method = FR.ReadIdent();
        if (Method == "nil") return;  // no handler, which is how a new component starts
        // Nothing is bound here: that is left to OnFindMethod, and a missing callback counts as a
        // failure just like a false answer.
        if (!FR.OnFindMethod || !FR.OnFindMethod(Object, Path, Method))
          throw TFault{"no handler named " + Method + " to bind"};
        return;
      }
    }
  }

  TReader& FR;
};

}  // namespace

bool IsFormIdent(std::string_view Name) {
  // The casts keep bytes above 127 from becoming negative where char is signed.
  if (Name.empty() || !IsFormIdentStart(static_cast<unsigned char>(Name[0]))) return false;
  for (char C : Name)
    if (!IsFormIdentChar(static_cast<unsigned char>(C))) return false;
  return true;
}

bool IsFormPropertyPath(std::string_view Path) {
  while (true) {
    const size_t Dot = Path.find('.');
    // An empty part is no identifier, so ".A", "A." and "A..B" all fail. Without a dot, substr
    // takes the whole rest.
    if (!IsFormIdent(Path.substr(0, Dot))) return false;
    if (Dot == std::string_view::npos) return true;
    Path.remove_prefix(Dot + 1);
  }
}

std::string QuotedFormName(std::string_view Name) {
  std::string S = "'";
  for (char C : Name) {
    const unsigned char B = static_cast<unsigned char>(C);
    // Bytes outside printable ASCII appear as # and their decimal value, which keeps control
    // characters out of messages: a, line feed, b gives 'a#10b'.
    if (B < 32 || B > 126)
      S += "#" + std::to_string(B);
    else
      S += C;
  }
  return S + "'";
}

void RegisterClass(const std::string& ClassName, TComponentFactory Factory) {
  std::lock_guard Guard(RegistryLock());
  // Registering a name again replaces its earlier factory.
  Registry()[ClassName] = std::move(Factory);
}

TComponentFactory FindClass(const std::string& ClassName) {
  std::lock_guard Guard(RegistryLock());
  auto It = Registry().find(ClassName);
  // The factory is answered as a copy and runs after the lock is released, so it may itself
  // register or look up classes without a deadlock.
  return It == Registry().end() ? TComponentFactory() : It->second;
}

void TWriter::WriteComponent(TComponent* Instance) {
  // Checked before the signature, so a null instance leaves the stream as it was.
  if (Instance == nullptr) throw EWriteError("No component to write");
  WriteSignature();
  WriteComponentData(*this, *Instance);
}

TComponent* TReader::ReadComponent(TComponent* Instance) { return TFormReader(*this).ReadRoot(Instance); }

void WriteComponentToStream(TStream& Stream, TComponent* Instance) {
  TWriter W(Stream);
  W.WriteComponent(Instance);
}

// With a null Instance the caller receives a new root and must delete it; otherwise Instance
// itself comes back, filled in.
TComponent* ReadComponentFromStream(TStream& Stream, TComponent* Instance) {
  TReader R(Stream);
  return R.ReadComponent(Instance);
}

}  // namespace qvx
