#pragma once
// "The single instance of T in the loaded scenes", kept per runtime. The component registers
// itself in the runtime that owns it (Set, on wake) and leaves it (Leave, on destroy); readers
// get the instance of the current runtime (the one ticking, else the newest), so two runtimes
// in one process never see each other's objects.
//
//   class GameController : public Engine::Component {
//     static inline Engine::SingleInstance<GameController> instance;
//   };
//   if (GameController::instance) GameController::instance->Replay();

#include <cstddef>

#include "platform/runtime/Runtime.h"

namespace Engine {

template <typename T>
class SingleInstance {
 public:
  T* Get() const {
    return Runtime::HasCurrent() ? static_cast<T*>(Runtime::Current().InstanceSlot(Slot())) : nullptr;
  }
  operator T*() const { return Get(); }  // reads like the pointer it replaces
  T* operator->() const { return Get(); }

  void Set(T* component) const { component->runtime().SetInstanceSlot(Slot(), component); }
  // Whether `component` is the registered one in the runtime that owns it.
  bool Is(const T* component) const { return component->runtime().InstanceSlot(Slot()) == component; }
  // Clears the entry when `component` is the registered one.
  void Leave(T* component) const {
    if (Is(component)) component->runtime().SetInstanceSlot(Slot(), nullptr);
  }

 private:
  // The type's slot number: process-wide, like the type itself; the entries are per runtime.
  static std::size_t Slot() {
    static const std::size_t slot = Runtime::NewInstanceSlot();
    return slot;
  }
};

}  // namespace Engine
