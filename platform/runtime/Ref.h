#pragma once
// Weak references to runtime objects. A Ref reads as empty once its object is destroyed
// (at the end of the frame in which Destroy was called), so routines, tweens and other
// components can hold one across scene changes without dangling.

#include <memory>

namespace Engine {

// Shared between an object and every Ref to it; the object resets it when it dies.
struct LifeToken {};

template <typename T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  // Any object with a Life() accessor (GameObject, Component and their subclasses).
  template <typename U>
  Ref(U* object) : pointer(object) {
    if (object) life = object->Life();
  }
  template <typename U>
  Ref(const Ref<U>& other) : pointer(other.Get()) {
    if (pointer) life = other.LifeWeak();
  }

  T* Get() const { return life.expired() ? nullptr : pointer; }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool operator==(const Ref& other) const { return Get() == other.Get(); }
  bool operator==(const T* other) const { return Get() == other; }
  void Reset() {
    pointer = nullptr;
    life.reset();
  }
  const std::weak_ptr<LifeToken>& LifeWeak() const { return life; }

 private:
  T* pointer = nullptr;
  std::weak_ptr<LifeToken> life;
};

}  // namespace Engine
