/*
 * Maintains the nodes of a scene and keeps three things in step as the tree changes: each object's
 * scene pointer, the scene's list of roots, and the cached activeInHierarchy flag. Creation,
 * waking and destruction are handed to the current runtime. An activation change first updates the
 * flags of the whole subtree and only then runs callbacks, so they start from a consistent tree.
 * Callbacks may begin further changes, so the working lists are kept per nesting depth.
 */
#include "platform/runtime/GameObject.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"

namespace Engine {

GameObject::GameObject(std::string name, Scene* scene, Runtime* runtime)
    : name(std::move(name)), scene(scene), owningRuntime(runtime) {}

GameObject::~GameObject() {
  // Components die before the transform they point at.
  components.clear();
}

GameObject* GameObject::Create(std::string name) { return Runtime::Current().CreateObject(std::move(name)); }

GameObject* GameObject::Instantiate(const Prefab& prefab, Transform* parent) {
  Runtime& runtime = Runtime::Current();
  // While the build is open, an activation change wakes nothing, so the prefab can set references
  // between its parts before the first Awake.
  runtime.BeginBuild();
  GameObject* root = runtime.CreateObject(prefab.name);
  if (parent) root->transform().SetParent(parent, false);
  if (prefab.build) prefab.build(*root);
  runtime.EndBuild();
  return root;
}

void GameObject::Destroy(GameObject* object) {
  if (object) Runtime::Current().QueueDestroy(*object);
}

void GameObject::Destroy(Component* component) {
  if (component) Runtime::Current().QueueDestroy(*component);
}

void GameObject::DontDestroyOnLoad(GameObject* object) {
  if (!object) return;
  Runtime& runtime = Runtime::Current();
  if (object->transform().Parent()) {
    Log::Warning("[Runtime] DontDestroyOnLoad only works for root objects: '" + object->Name() + "'");
    return;
  }
  Scene& target = runtime.PersistentScene();
  if (object->scene == &target) return;
  // Must come before the walk below, which overwrites the scene pointer that leads to the old root
  // list.
  std::erase(object->scene->roots, object);
  target.roots.push_back(object);
  std::vector<Transform*> stack{&object->transform()};
  while (!stack.empty()) {
    Transform* t = stack.back();
    stack.pop_back();
    t->gameObject().scene = &target;
    for (Transform* child : t->Children()) stack.push_back(child);
  }
}

void GameObject::SetActive(bool active) {
  // Under an inactive parent the new value is stored, but activeInHierarchy stays false and no
  // callback runs.
  if (activeSelf == active) return;
  activeSelf = active;
  HierarchyActivationChanged();
}

void GameObject::AttachComponent(std::unique_ptr<Component> component, bool ticksUpdate, bool ticksFixed,
                                 bool ticksLate) {
  component->owner = this;
  component->ticksUpdate = ticksUpdate;
  component->ticksFixedUpdate = ticksFixed;
  component->ticksLateUpdate = ticksLate;
  // Taken before the move empties the pointer. The component stays at the same heap address even
  // when the vector grows.
  Component& ref = *component;
  components.push_back(std::move(component));
  Runtime::Current().ComponentAdded(ref);
}

void GameObject::OnParentChanged() {
  Transform* parent = transformNode.Parent();
  if (parent) {
    // An object that already had a parent is not in the list, and the erase then does nothing.
    if (scene) std::erase(scene->roots, this);
    Scene* newScene = parent->gameObject().scene;
    std::vector<Transform*> stack{&transformNode};
    while (!stack.empty()) {
      Transform* t = stack.back();
      stack.pop_back();
      t->gameObject().scene = newScene;
      for (Transform* child : t->Children()) stack.push_back(child);
    }
  } else if (scene && std::find(scene->roots.begin(), scene->roots.end(), this) == scene->roots.end()) {
    // A detached object stays in its scene and becomes a root; the search above prevents a second
    // entry.
    scene->roots.push_back(this);
  }
}

namespace {
// Working lists of one activation change. Callbacks in pass 2 may activate other objects, so
// every nesting level has its own set; the sets are kept, so pooled objects that are switched
// on and off during play allocate nothing once the lists have grown.
struct ActivationScratch {
  std::vector<Component*> affected;
  std::vector<GameObject*> stopped;
  std::vector<GameObject*> stack;
  std::vector<Ref<Component>> refs;
};
// Held by pointer because a nested change may grow this vector while outer levels still use their
// own sets.
thread_local std::vector<std::unique_ptr<ActivationScratch>> activationScratch;
thread_local std::size_t activationDepth = 0;

struct ScratchLease {
  ActivationScratch* scratch;
  ScratchLease() {
    // The outermost change uses set 0; a SetActive made inside one of its callbacks uses set 1.
    if (activationScratch.size() <= activationDepth) activationScratch.push_back(std::make_unique<ActivationScratch>());
    scratch = activationScratch[activationDepth++].get();
    scratch->affected.clear();
    scratch->stopped.clear();
    scratch->stack.clear();
    scratch->refs.clear();
  }
  ~ScratchLease() {
    scratch->refs.clear();  // drop the weak references now, not at the next change
    --activationDepth;
  }
  ScratchLease(const ScratchLease&) = delete;
  ScratchLease& operator=(const ScratchLease&) = delete;
};
}  // namespace

void GameObject::HierarchyActivationChanged() {
  Runtime& runtime = Runtime::Current();
  ScratchLease lease;
  // Pass 1: recompute the flags of the subtree, noting which components are affected.
  std::vector<Component*>& affected = lease.scratch->affected;
  std::vector<GameObject*>& stopped = lease.scratch->stopped;
  std::vector<GameObject*>& stack = lease.scratch->stack;
  stack.push_back(this);
  while (!stack.empty()) {
    GameObject* object = stack.back();
    stack.pop_back();
    Transform* parent = object->transformNode.Parent();
    bool nowActive = object->activeSelf && (!parent || parent->gameObject().activeInHierarchy);
    // A descendant whose flag stays the same ends the walk there, since everything below it
    // depends on that flag. A child switched off by itself is thus skipped when its parent goes
    // inactive.
    if (nowActive == object->activeInHierarchy && object != this) continue;
    bool changed = nowActive != object->activeInHierarchy;
    object->activeInHierarchy = nowActive;
    if (!changed) continue;
    if (!nowActive) stopped.push_back(object);
    for (auto& component : object->components) affected.push_back(component.get());
    const auto& kids = object->transformNode.Children();
    // Pushed in reverse so that the stack yields children in sibling order, each with its subtree
    // before the next.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(&(*it)->gameObject());
  }
  // Pass 2: callbacks on a snapshot, each checked again since earlier ones may change things.
  std::vector<Ref<Component>>& refs = lease.scratch->refs;
  refs.assign(affected.begin(), affected.end());
  for (auto& ref : refs) {
    Component* component = ref.Get();
    if (!component) continue;
    if (!component->awoken) {
      // An earlier callback may have switched the object off again or queued the component for
      // destruction; it then stays unwoken.
      if (!runtime.Building() && component->owner->activeInHierarchy && !component->destroyQueued)
        runtime.Wake(*component);
    } else {
      runtime.UpdateLiveState(*component);
    }
  }
  // Routines stop with their object's deactivation.
  for (GameObject* object : stopped)
    for (auto& component : object->components) runtime.Routines().StopOwner(component.get());
}

// Gives 0 without a scene, and the number of roots for an object that is not in the list.
int GameObject::RootIndex() const {
  if (!scene) return 0;
  auto it = std::find(scene->roots.begin(), scene->roots.end(), this);
  return static_cast<int>(it - scene->roots.begin());
}

void GameObject::SetRootIndex(int index) {
  if (!scene) return;
  auto& roots = scene->roots;
  std::erase(roots, this);
  // Clamped after the erase, so the limit is the shortened list: with roots A, B, C, moving A to 5
  // clamps to 2 and gives B, C, A.
  index = std::clamp(index, 0, static_cast<int>(roots.size()));
  roots.insert(roots.begin() + index, this);
}

}  // namespace Engine
