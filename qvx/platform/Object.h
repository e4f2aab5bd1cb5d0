// The root of the class tree and the notification event type.
//
// Every class of the library that the framework would derive from its root
// class derives from TObject, so that events can hand any sender around and
// so that a class can tell its name (which the assignment error and the
// stored forms use).
#pragma once

#include <functional>
#include <string>

namespace qvx {

class TObject {
public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  // The class name as the framework spells it, "TQVXRefine" for instance.
  virtual std::string ClassName() const { return "TObject"; }
};

// A notification: the sender only.
using TNotifyEvent = std::function<void(TObject* Sender)>;

}  // namespace qvx
