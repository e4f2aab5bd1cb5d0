// Objects that can copy themselves from one another, and that can tell which
// of their properties are published.
//
// Assign asks the source to copy itself into this object (AssignTo); when
// neither side knows the other, the framework's assignment error is raised:
// an EConvertError "Cannot assign a TX to a TY" ("nil" for no source).
//
// PublishedProperties gives the class's list of published properties
// (PublishedProperty.h), the part of an object that the component writer and
// reader store with a form (ComponentStreaming.h). A class with published
// properties overrides it; the list of TPersistent itself is empty.
#pragma once

#include <qvx/platform/Object.h>

namespace qvx {

class TPropertyList;

class TPersistent : public TObject {
public:
  std::string ClassName() const override { return "TPersistent"; }
  virtual void Assign(const TPersistent* Source);

  // The same list for every object of the class, alive for the whole program.
  virtual const TPropertyList& PublishedProperties() const;

protected:
  virtual void AssignTo(TPersistent* Dest) const;
  [[noreturn]] void AssignError(const TPersistent* Source) const;
};

}  // namespace qvx
