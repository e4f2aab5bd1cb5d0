/*
 * Keeps both sides of ownership in step: the owner's list and the component's pointer back to its
 * owner change together, so destruction can start from either end.
 */
#include <qvx/platform/Component.h>

#include <algorithm>

namespace qvx {

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner != nullptr) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  FDestroying = true;
  DestroyComponents();
  if (FOwner != nullptr) FOwner->RemoveComponent(this);
}

void TComponent::DestroyComponents() {
  // Each deletion changes the list, so the loop looks at its end afresh and holds no iterator.
  while (!FComponents.empty()) {
    TComponent* Last = FComponents.back();
    // Its destructor removes it from FComponents.
    delete Last;
  }
}

TComponent* TComponent::FindComponent(const std::string& AName) const {
  // An unnamed component cannot be found by asking for an empty name.
  if (AName.empty()) return nullptr;
  for (TComponent* C : FComponents)
    if (C->Name() == AName) return C;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
  // Staying in the old list would have two owners delete it.
  if (AComponent->FOwner != nullptr) AComponent->FOwner->RemoveComponent(AComponent);
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  auto It = std::find(FComponents.begin(), FComponents.end(), AComponent);
  if (It != FComponents.end()) FComponents.erase(It);
  AComponent->FOwner = nullptr;
}

}  // namespace qvx
