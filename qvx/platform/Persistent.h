// Objects that can copy themselves from one another.
//
// Assign asks the source to copy itself into this object (AssignTo); when
// neither side knows the other, the framework's assignment error is raised:
// an EConvertError "Cannot assign a TX to a TY" ("nil" for no source).
#pragma once

#include <qvx/platform/Object.h>

namespace qvx {

class TPersistent : public TObject {
public:
  std::string ClassName() const override { return "TPersistent"; }
  virtual void Assign(const TPersistent* Source);

protected:
  virtual void AssignTo(TPersistent* Dest) const;
  [[noreturn]] void AssignError(const TPersistent* Source) const;
};

}  // namespace qvx
