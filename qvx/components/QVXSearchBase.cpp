#include <qvx/components/QVXSearchBase.h>

namespace qvx {

TQVXSearchOptions::TQVXSearchOptions(TComponent*) {}

void TQVXSearchOptions::SetNearestLength(int32_t Value) {
  if (Value == FNearestLength) return;
  FNearestLength = Value;
  Change();
}

void TQVXSearchOptions::SetMatchCase(bool Value) {
  if (Value == FMatchCase) return;
  FMatchCase = Value;
  Change();
}

void TQVXSearchOptions::SetWholeWordsOnly(bool Value) {
  if (Value == FWholeWordsOnly) return;
  FWholeWordsOnly = Value;
  Change();
}

void TQVXSearchOptions::BeginUpdate() { FUpdating = true; }

void TQVXSearchOptions::EndUpdate(bool Notify) {
  FUpdating = false;
  if (Notify) Change();
}

void TQVXSearchOptions::Change() {
  if (!FUpdating && OnChange) OnChange(this);
}

void TQVXSearchOptions::Assign(const TPersistent* Source) {
  const auto* Other = dynamic_cast<const TQVXSearchOptions*>(Source);
  if (Other == nullptr) {
    // Lets a source that knows how to copy itself into us do so, and raises
    // the assignment error for every other one.
    TPersistent::Assign(Source);
    return;
  }
  bool Differs = Other->FNearestLength != FNearestLength || Other->FMatchCase != FMatchCase ||
                 Other->FWholeWordsOnly != FWholeWordsOnly;
  // Not an EndUpdate: that would close a bracket the caller may have opened
  // around this call, and would notify even when nothing changed.
  bool WasUpdating = FUpdating;
  FUpdating = true;
  SetNearestLength(Other->FNearestLength);
  SetMatchCase(Other->FMatchCase);
  SetWholeWordsOnly(Other->FWholeWordsOnly);
  FUpdating = WasUpdating;
  if (Differs) Change();
}

TQVXSearchBaseDlgComponent::TQVXSearchBaseDlgComponent(TComponent* AOwner)
    : TQVXSearchBaseComponent(AOwner), FSearchOptions(std::make_unique<TQVXSearchOptions>(this)) {
  // Dispatched through the virtual slot, so the most derived GetChange hears
  // every notification.
  FSearchOptions->OnChange = [this](TObject* Sender) { GetChange(Sender); };
}

TQVXSearchBaseDlgComponent::~TQVXSearchBaseDlgComponent() {
  // No notification may reach a component that is going away.
  FSearchOptions->OnChange = nullptr;
}

void TQVXSearchBaseDlgComponent::SetSearchOptions(const TQVXSearchOptions* Value) { FSearchOptions->Assign(Value); }

void TQVXSearchBaseDlgComponent::SetTemplate(const TQVXSearchTemplate&) {}

TQVXSearchTemplate TQVXSearchBaseDlgComponent::GetTemplate() const { return {}; }

void TQVXSearchBaseDlgComponent::GetChange(TObject*) {}

}  // namespace qvx
