/*
 * Turns input events into calls on receiver components. A press raycasts the canvases, climbs from
 * the hit graphic to the nearest object with enabled receivers and remembers that object under the
 * pointer id. The release goes to the remembered object, followed by a click if the pointer is
 * still over it. Text and keys skip the raycast and go to the focus holder. Objects are kept as
 * Refs between events, because they may be destroyed in the meantime.
 */
#include "platform/ui/EventSystem.h"

#include <map>
#include <vector>

#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/PointerEvents.h"

namespace Engine::UI {

namespace {

// The nearest object from `graphic`'s upwards that has enabled pointer receivers.
Engine::GameObject* ReceiverObject(Graphic* graphic) {
  if (!graphic) return nullptr;
  for (Engine::Transform* t = &graphic->transform(); t; t = t->Parent()) {
    for (const auto& component : t->gameObject().Components()) {
      if (component->IsActiveAndEnabled() && dynamic_cast<PointerReceiver*>(component.get())) return &t->gameObject();
    }
    // The canvas's own object is examined before the climb stops; receivers above it are not
    // considered.
    if (t->gameObject().GetComponent<Canvas>()) break;
  }
  return nullptr;
}

template <typename Fn>
void ForEachReceiver(Engine::GameObject& object, Fn call) {
  // Gathered before the first call, so a handler that adds or removes components cannot invalidate
  // the loop over them.
  std::vector<Engine::Ref<Engine::Component>> targets;
  for (const auto& component : object.Components()) {
    if (component->IsActiveAndEnabled() && dynamic_cast<PointerReceiver*>(component.get()))
      targets.emplace_back(component.get());
  }
  // A handler may destroy or disable the others; each is checked again before its call.
  for (auto& ref : targets) {
    Engine::Component* component = ref.Get();
    if (!component || !component->IsActiveAndEnabled()) continue;
    call(*dynamic_cast<PointerReceiver*>(component));
  }
}

}  // namespace

EventSystem::EventSystem(Engine::Runtime& runtime) : runtime(runtime) {}

EventSystem& EventSystem::Of(Engine::Runtime& runtime) { return runtime.Service<EventSystem>(); }

Graphic* EventSystem::RaycastAll(glm::vec2 screenTopLeft) {
  auto canvases = Canvas::ActiveCanvases(runtime);
  // The list runs from lowest to highest sortingOrder, so walking it backwards tests the topmost
  // canvas first. Raycast relies on the layout that Rebuild has just made.
  for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
    (*it)->Rebuild();
    if (Graphic* hit = (*it)->Raycast(screenTopLeft)) return hit;
  }
  return nullptr;
}

void EventSystem::DispatchPointer(const PointerEvent& event) {
  PointerEventData data{event.position, event.pointerId};
  switch (event.type) {
    case PointerEvent::Type::Down: {
      Engine::GameObject* target = ReceiverObject(RaycastAll(event.position));
      // Runs before OnPointerDown, so the old field ends its edit before the pressed object can
      // take the focus. A press on nothing also clears it.
      if (Engine::Component* holder = focused.Get(); holder && (&holder->gameObject() != target)) ClearFocus();
      if (!target) {
        // Drops any older press of this pointer, so its next release is not sent to a stale
        // object.
        pressed.erase(event.pointerId);
        return;
      }
      pressed[event.pointerId] = Engine::Ref<Engine::GameObject>(target);
      ForEachReceiver(*target, [&](PointerReceiver& r) { r.OnPointerDown(data); });
      break;
    }
    case PointerEvent::Type::Up:
    case PointerEvent::Type::Cancel: {
      auto it = pressed.find(event.pointerId);
      if (it == pressed.end()) return;
      Engine::Ref<Engine::GameObject> released = it->second;
      // Erased before the handlers run, so one press gets at most one release.
      pressed.erase(it);
      Engine::GameObject* object = released.Get();
      if (!object || object->IsDestroyQueued()) return;
      ForEachReceiver(*object, [&](PointerReceiver& r) { r.OnPointerUp(data); });
      if (event.type == PointerEvent::Type::Cancel) return;
      // OnPointerUp may have destroyed the object, so the reference is read again.
      object = released.Get();
      if (!object || object->IsDestroyQueued()) return;
      // Receiver objects are compared, not graphics: pressing a button's label and releasing on
      // its background still clicks, if both climb to the same object.
      if (ReceiverObject(RaycastAll(event.position)) == object)
        ForEachReceiver(*object, [&](PointerReceiver& r) { r.OnPointerClick(data); });
      break;
    }
    case PointerEvent::Type::Move: break;
  }
}

void EventSystem::DispatchText(const TextInputEvent& event) {
  // focusReceiver is a raw pointer, so it is used only while the `focused` reference shows that
  // its component still exists.
  if (focused.Get() && focusReceiver) focusReceiver->OnTextInput(event.text);
}

void EventSystem::DispatchKey(const KeyEvent& event) {
  if (focused.Get() && focusReceiver) focusReceiver->OnKey(event);
}

void EventSystem::SetFocus(Engine::Component* component, FocusReceiver* receiver) {
  if (focused.Get() == component && component) return;
  FocusReceiver* previous = focused.Get() ? focusReceiver : nullptr;
  // Cleared before OnFocusLost, so a handler that calls ClearFocus finds no holder and does not
  // recurse.
  focused.Reset();
  focusReceiver = nullptr;
  if (previous) previous->OnFocusLost();
  if (component && receiver) {
    focused = Engine::Ref<Engine::Component>(component);
    focusReceiver = receiver;
  }
}

namespace TextInputHook {
namespace {
void (*startFn)(void*) = nullptr;
void (*stopFn)(void*) = nullptr;
void* userData = nullptr;
bool active = false;
}  // namespace

void Install(void (*start)(void*), void (*stop)(void*), void* user) {
  startFn = start;
  stopFn = stop;
  userData = user;
}
void Start() {
  // Set even when no function is installed, so IsActive reports the last request.
  active = true;
  if (startFn) startFn(userData);
}
void Stop() {
  active = false;
  if (stopFn) stopFn(userData);
}
bool IsActive() { return active; }
}  // namespace TextInputHook

}  // namespace Engine::UI
