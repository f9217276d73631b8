/*
 * Forwards a component's requests to its owner object or to the current runtime, which holds the
 * routines and the live state.
 */
#include "platform/runtime/Component.h"

#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"

namespace Engine {

Transform& Component::transform() const { return owner->transform(); }
Runtime& Component::runtime() const { return owner->runtime(); }

void Component::SetEnabled(bool value) {
  if (enabled == value) return;
  enabled = value;
  // Before Awake only the flag is stored, so this call cannot bring OnEnable ahead of Awake.
  if (awoken) Runtime::Current().UpdateLiveState(*this);
}

RoutineHandle Component::StartCoroutine(Routine routine) {
  return Runtime::Current().Routines().Start(std::move(routine), this);
}

void Component::StopCoroutine(RoutineHandle handle) {
  if (handle) Runtime::Current().Routines().Stop(handle);
}

void Component::StopAllCoroutines() { Runtime::Current().Routines().StopOwner(this); }

}  // namespace Engine
