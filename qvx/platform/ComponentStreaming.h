// Components stored as forms: TWriter::WriteComponent and
// TReader::ReadComponent (declared in Filer.h), the class registry the
// reader creates components from, and stream-level shorthands.
//
// The binary form, every number little-endian:
//
//   "TPF0"                          the signature, once per form
//   class name, component name      short strings (a length byte, no tag)
//   per stored property:
//     name                          a short string; a nested property's
//                                   names are joined by "." ("SearchOptions.MatchCase")
//     value                         one tagged value item (Filer.h): an
//                                   integer, an extended float, a string, an
//                                   identifier (an enumeration member),
//                                   False/True, or a set of member names
//   0                               the end of the properties
//   per child component: the same from the class name on
//   0                               the end of the children
//
// What is stored is what the class's published property list
// (PublishedProperty.h) says, in its order. Reading applies each property
// through its setter in the stored order (deferred ones together, once the
// properties have been read); properties the form does not hold keep the
// values the component has, which for a new component are its defaults.
//
// A damaged form is an EReadError that names the property being read and
// the offset where its value starts (or, outside a property, the offset):
// a truncated stream, a value of the wrong kind or out of the property's
// range, a property or set member the class does not have, a setter that
// refuses the value. A class, component or property name that is no
// identifier (IsFormIdent) is refused at the offset of the name, as the
// text converter refuses it. Properties read before the error stay applied. No
// length is trusted beyond what the stream holds, and child components nest
// at most MaxFormDepth deep.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <qvx/platform/Component.h>
#include <qvx/platform/Exceptions.h>

namespace qvx {

class TStream;

// The names a form holds: a class or component name is an identifier (a
// letter or '_', then letters, digits and '_'); a property name is one or
// more identifiers joined by '.'.
inline bool IsFormIdentStart(unsigned char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_'; }
inline bool IsFormIdentChar(unsigned char C) { return IsFormIdentStart(C) || (C >= '0' && C <= '9'); }
bool IsFormIdent(std::string_view Name);
bool IsFormPropertyPath(std::string_view Path);
// A name as an error message shows it: between apostrophes, each byte
// outside printable ASCII as #n, so that a NUL or a line break in a damaged
// form neither cuts nor breaks the message.
std::string QuotedFormName(std::string_view Name);

// Deeper nesting of child components is a read error.
constexpr int MaxFormDepth = 64;

// The read errors of ReadComponent beyond the filer's own: the message is
// the reason followed by " at offset N", N being where the value (or the
// component) that failed starts, which a caller with a map of the form (the
// text reader) can turn into a place of its own.
class EFormReadError : public EReadError {
public:
  EFormReadError(const std::string& Reason, int64_t Offset)
      : EReadError(Reason + " at offset " + std::to_string(Offset)), FReason(Reason), FOffset(Offset) {}
  const std::string& Reason() const { return FReason; }
  int64_t Offset() const { return FOffset; }

private:
  std::string FReason;
  int64_t FOffset;
};

// Creates a component of one class, owned by Owner (which may be null).
using TComponentFactory = std::function<TComponent*(TComponent* Owner)>;

// Makes a class known to the reader by its ClassName, so that a form can
// name it as its root (ReadComponent(nullptr)) or as a child. Registering a
// name again replaces its factory. Safe from any thread.
void RegisterClass(const std::string& ClassName, TComponentFactory Factory);
template <class T>
void RegisterClass() {
  std::unique_ptr<T> Probe(new T(nullptr));
  RegisterClass(Probe->ClassName(), [](TComponent* Owner) -> TComponent* { return new T(Owner); });
}
// An empty function when the class is not registered.
TComponentFactory FindClass(const std::string& ClassName);

// The framework's TStream.WriteComponent and ReadComponent.
void WriteComponentToStream(TStream& Stream, TComponent* Instance);
TComponent* ReadComponentFromStream(TStream& Stream, TComponent* Instance);

}  // namespace qvx
