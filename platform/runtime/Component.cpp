#include "platform/runtime/Component.h"

#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"

namespace Engine {

Transform& Component::transform() const { return owner->transform(); }
// Before it is attached (in a constructor) a component belongs to the runtime that is building it.
Runtime& Component::runtime() const { return owner ? owner->runtime() : Runtime::Current(); }

void Component::SetEnabled(bool value) {
  if (enabled == value) return;
  enabled = value;
  if (awoken) runtime().UpdateLiveState(*this);
}

RoutineHandle Component::StartCoroutine(Routine routine) {
  return runtime().Routines().Start(std::move(routine), this);
}

void Component::StopCoroutine(RoutineHandle handle) {
  if (handle) runtime().Routines().Stop(handle);
}

void Component::StopAllCoroutines() { runtime().Routines().StopOwner(this); }

}  // namespace Engine
