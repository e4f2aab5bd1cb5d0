// Components: persistent objects with a name and an owner.
//
// A component created with an owner is destroyed by that owner, after the
// components it owns itself (last created first, as Qt destroys its
// children). Destroying an owned component directly is allowed too: it
// leaves its owner's list first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <qvx/platform/Persistent.h>

namespace qvx {

class TComponent : public TPersistent {
public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  std::string ClassName() const override { return "TComponent"; }

  TComponent* Owner() const { return FOwner; }
  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value) { FName = Value; }

  int32_t ComponentCount() const { return static_cast<int32_t>(FComponents.size()); }
  TComponent* Components(int32_t Index) const { return FComponents.at(static_cast<size_t>(Index)); }
  TComponent* FindComponent(const std::string& AName) const;

  // True once the destructor has begun (the framework's csDestroying).
  bool Destroying() const { return FDestroying; }

  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);

protected:
  // Subclasses call this first in their destructors, so that code reached
  // from their teardown sees the component as going away.
  void BeginDestroy() { FDestroying = true; }
  void DestroyComponents();

private:
  TComponent* FOwner = nullptr;
  std::string FName;
  std::vector<TComponent*> FComponents;
  bool FDestroying = false;
};

}  // namespace qvx
