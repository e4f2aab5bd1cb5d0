// The window a dialog opens over, as the toolkit that shows the dialog
// knows it: for the Qt builder (qvx::builder) a QWidget, or a class derived
// from it. The core library never looks inside; it hands the pointer to the
// dialog hook that the toolkit's library installed. An empty one (nullptr,
// the default) means no parent window.
#pragma once

#include <cstddef>

namespace qvx {

class TParentForm {
public:
  TParentForm() = default;
  TParentForm(std::nullptr_t) {}  // NOLINT: nullptr reads as "no parent"
  // Any window pointer of the toolkit converts, as a pointer to the window.
  template <class TWindow>
  TParentForm(TWindow* Window) : FWindow(static_cast<void*>(Window)) {}  // NOLINT: implicit on purpose

  void* Window() const { return FWindow; }
  explicit operator bool() const { return FWindow != nullptr; }

private:
  void* FWindow = nullptr;
};

}  // namespace qvx
