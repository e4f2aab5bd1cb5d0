// The library's components that forms hold, registered for the form reader
// as a program that reads forms registers them: TQVXRefine and
// TQVXSearchFileGrep, the latter with its message dialog for a refused
// SearchString turned off, as qvxgrep --load has it.
#pragma once

#include <qvx/engine/QVXRefineUnit.h>
#include <qvx/filesearch/QVXSearchFileGrep.h>
#include <qvx/platform/ComponentStreaming.h>

namespace qvx::fuzz {

inline void RegisterFormComponents() {
  static const bool Done = [] {
    RegisterClass<TQVXRefine>();
    RegisterClass("TQVXSearchFileGrep", [](TComponent* Owner) -> TComponent* {
      auto* Grep = new TQVXSearchFileGrep(Owner);
      Grep->SetInvalidSearchStringDialog(false);
      return Grep;
    });
    return true;
  }();
  (void)Done;
}

}  // namespace qvx::fuzz
