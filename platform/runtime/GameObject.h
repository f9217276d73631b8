#pragma once
// A node of a scene: a name, tag, layer, active flag, a Transform and owned components.
// Objects are owned by the Runtime; hold a Ref<GameObject> where an object may be destroyed
// while you still look at it.

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/runtime/Component.h"
#include "platform/runtime/Prefab.h"
#include "platform/runtime/Ref.h"
#include "platform/runtime/Transform.h"

namespace Engine {

class Scene;
class Runtime;

class GameObject {
 public:
  // Creates an active root object in the scene being built, else in the active scene.
  static GameObject* Create(std::string name = "GameObject");
  // Builds the prefab into a new object (under `parent` when given), then wakes it.
  static GameObject* Instantiate(const Prefab& prefab, Transform* parent = nullptr);
  static GameObject* Instantiate(const PrefabRef& prefab, Transform* parent = nullptr) {
    return prefab ? Instantiate(*prefab, parent) : nullptr;
  }
  // Destroys the object, its children and components at the end of this frame.
  static void Destroy(GameObject* object);
  static void Destroy(Component* component);
  // Keeps a root object (and its children) alive across scene loads.
  static void DontDestroyOnLoad(GameObject* object);

  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  const std::string& Name() const { return name; }
  void SetName(std::string value) { name = std::move(value); }
  const std::string& Tag() const { return tag; }
  void SetTag(std::string value) { tag = std::move(value); }
  bool CompareTag(std::string_view value) const { return tag == value; }
  int Layer() const { return layer; }
  void SetLayer(int value) { layer = value; }

  bool ActiveSelf() const { return activeSelf; }
  bool ActiveInHierarchy() const { return activeInHierarchy; }
  void SetActive(bool active);

  Transform& transform() { return transformNode; }
  Runtime& runtime() const { return *owningRuntime; }
  const Transform& transform() const { return transformNode; }
  Scene* GetScene() const { return scene; }
  bool IsDestroyQueued() const { return destroyQueued; }
  const std::shared_ptr<LifeToken>& Life() const { return life; }

  template <typename T, typename... Args>
  T* AddComponent(Args&&... args);

  template <typename T>
  T* GetComponent() const {
    for (auto& component : components)
      if (auto* match = dynamic_cast<T*>(component.get()); match && !component->destroyQueued) return match;
    return nullptr;
  }
  template <typename T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> found;
    for (auto& component : components)
      if (auto* match = dynamic_cast<T*>(component.get()); match && !component->destroyQueued) found.push_back(match);
    return found;
  }
  // Calls visit(T&) for every T on this object and below, depth-first, this object first,
  // without building a list (for per-frame paths). Inactive objects are skipped unless
  // includeInactive. The tree must not change during the walk.
  template <typename T, typename Visit>
  void ForEachComponentInChildren(Visit&& visit, bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy) return;
    for (auto& component : components)
      if (auto* match = dynamic_cast<T*>(component.get()); match && !component->destroyQueued) visit(*match);
    for (const Transform* child : transformNode.Children())
      child->gameObject().ForEachComponentInChildren<T>(visit, includeInactive);
  }
  // Depth-first, this object first. Inactive objects are skipped unless includeInactive.
  template <typename T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <typename T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  template <typename T>
  T* GetComponentInParent() const {
    for (const Transform* t = &transformNode; t; t = t->Parent())
      if (T* match = t->gameObject().GetComponent<T>()) return match;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& Components() const { return components; }

 private:
  friend class Runtime;
  friend class Transform;
  friend class Scene;
  GameObject(std::string name, Scene* scene, Runtime* runtime);

  void AttachComponent(std::unique_ptr<Component> component, bool ticksUpdate, bool ticksFixed, bool ticksLate);
  // Moves the subtree into the new parent's scene (or back among the roots); the transform
  // recomputes the activation afterwards.
  void OnParentChanged();
  // Recomputes active-in-hierarchy for this subtree and runs the callbacks it implies.
  void HierarchyActivationChanged();
  int RootIndex() const;
  void SetRootIndex(int index);

  std::string name;
  std::string tag = "Untagged";
  int layer = 0;
  bool activeSelf = true;
  bool activeInHierarchy = true;
  bool destroyQueued = false;
  Scene* scene = nullptr;
  Runtime* owningRuntime = nullptr;
  Transform transformNode{*this};
  std::vector<std::unique_ptr<Component>> components;
  std::shared_ptr<LifeToken> life = std::make_shared<LifeToken>();
};

template <typename T, typename... Args>
T* GameObject::AddComponent(Args&&... args) {
  static_assert(std::is_base_of_v<Component, T>, "components derive from Engine::Component");
  auto component = std::make_unique<T>(std::forward<Args>(args)...);
  T* raw = component.get();
  constexpr bool update = !std::is_same_v<decltype(&T::Update), void (Component::*)()>;
  constexpr bool fixed = !std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>;
  constexpr bool late = !std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>;
  AttachComponent(std::move(component), update, fixed, late);
  return raw;
}

template <typename T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy) return nullptr;
  if (T* match = GetComponent<T>()) return match;
  for (Transform* child : transformNode.Children())
    if (T* match = child->gameObject().GetComponentInChildren<T>(includeInactive)) return match;
  return nullptr;
}

template <typename T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> found;
  std::vector<const GameObject*> stack{this};
  while (!stack.empty()) {
    const GameObject* object = stack.back();
    stack.pop_back();
    if (!includeInactive && !object->activeInHierarchy) continue;
    for (T* match : object->GetComponents<T>()) found.push_back(match);
    const auto& kids = object->transformNode.Children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(&(*it)->gameObject());
  }
  return found;
}

template <typename T>
T* Component::GetComponent() const {
  return owner->GetComponent<T>();
}

template <typename T>
T* Component::GetComponentInChildren(bool includeInactive) const {
  return owner->GetComponentInChildren<T>(includeInactive);
}

template <typename T>
T* Component::GetComponentInParent() const {
  return owner->GetComponentInParent<T>();
}

}  // namespace Engine
