/*
 * Describes published properties and keeps them in a list that is checked as it is built. Add
 * refuses bad entries with a logic_error, Find looks names up without regard to case, and IsStored
 * decides whether a property's value differs enough from its default to be written.
 */
#include <qvx/platform/PublishedProperty.h>

namespace qvx {

namespace {

// Folds ASCII letters only; other bytes must match exactly.
bool SameName(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I) {
    unsigned char X = static_cast<unsigned char>(A[I]), Y = static_cast<unsigned char>(B[I]);
    if (X >= 'a' && X <= 'z') X = static_cast<unsigned char>(X - 'a' + 'A');
    if (Y >= 'a' && Y <= 'z') Y = static_cast<unsigned char>(Y - 'a' + 'A');
    if (X != Y) return false;
  }
  return true;
}

}  // namespace

const char* PropertyKindName(TPropertyKind Kind) {
  switch (Kind) {
    case TPropertyKind::pkInteger: return "integer";
    case TPropertyKind::pkFloat: return "float";
    case TPropertyKind::pkBoolean: return "Boolean";
    case TPropertyKind::pkString: return "string";
    case TPropertyKind::pkEnumeration: return "enumeration";
    case TPropertyKind::pkSet: return "set";
    case TPropertyKind::pkClass: return "object";
    case TPropertyKind::pkEvent: return "event";
  }
  return "unknown";
}

bool TPropertyInfo::IsOrdinal() const {
  return Kind == TPropertyKind::pkInteger || Kind == TPropertyKind::pkBoolean || Kind == TPropertyKind::pkEnumeration ||
         Kind == TPropertyKind::pkSet;
}

bool TPropertyInfo::IsStored(const TPersistent& Instance) const {
  if (Kind == TPropertyKind::pkEvent || Kind == TPropertyKind::pkClass) return false;
  // The property's own condition can only veto; when it agrees, the value is still compared with
  // the default.
  if (Stored && !Stored(Instance)) return false;
  switch (Kind) {
    // Floats and strings have fixed defaults, 0 and the empty string, and Default is not consulted
    // for them.
    case TPropertyKind::pkFloat: return GetFloat(Instance) != 0;
    case TPropertyKind::pkString: return !GetString(Instance).empty();
    // An ordinal without a Default is stored whatever its value.
    default: return !Default || GetOrdinal(Instance) != *Default;
  }
}

int64_t TPropertyInfo::MemberOrdinal(std::string_view Member) const {
  // The ordinal is the index in MemberNames, so the names must be listed in ordinal order from 0.
  for (size_t I = 0; I < MemberNames.size(); ++I)
    if (SameName(MemberNames[I], Member)) return static_cast<int64_t>(I);
  return -1;
}

const TPropertyInfo* TPropertyList::Find(std::string_view Name) const {
  for (const TPropertyInfo& P : FProperties)
    if (SameName(P.Name, Name)) return &P;
  return nullptr;
}

void TPropertyList::Add(TPropertyInfo Info) {
  // A dot would make the name read as a nested path.
  if (Info.Name.empty() || Info.Name.size() > 255 || Info.Name.find('.') != std::string::npos)
    throw std::logic_error("invalid property name '" + Info.Name + "'");
  // Find ignores case, so "Dirs" and "DIRS" count as the same property.
  if (Find(Info.Name) != nullptr) throw std::logic_error("property " + Info.Name + " is listed twice");
  if (Info.Deferred && !Info.IsOrdinal())
    throw std::logic_error("only an ordinal property can be deferred: " + Info.Name);
  FProperties.push_back(std::move(Info));
}

TPropertyInfo& TPropertyList::Last() {
  // back() on an empty list would be undefined.
  if (FProperties.empty()) throw std::logic_error("no property to modify");
  return FProperties.back();
}

}  // namespace qvx
