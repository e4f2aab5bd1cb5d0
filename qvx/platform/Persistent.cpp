/*
 * Assignment is handed to the source's AssignTo, whose base version calls AssignError on the
 * destination, so the message names both classes in the right order.
 */
#include <qvx/platform/Persistent.h>

#include <qvx/platform/Exceptions.h>
#include <qvx/platform/PublishedProperty.h>

namespace qvx {

void TPersistent::Assign(const TPersistent* Source) {
  if (Source != nullptr) {
    Source->AssignTo(this);
    return;
  }
  // Without a source there is no AssignTo to call.
  AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* Dest) const { Dest->AssignError(this); }

void TPersistent::AssignError(const TPersistent* Source) const {
  std::string SourceName = Source != nullptr ? Source->ClassName() : "nil";
  throw EConvertError("Cannot assign a " + SourceName + " to a " + ClassName());
}

const TPropertyList& TPersistent::PublishedProperties() const {
  static const TPropertyList None;
  return None;
}

}  // namespace qvx
