#pragma once
// Routes input to the interface: every enabled canvas listens to the runtime's input queue
// and the first registered one forwards each event here, so it is handled once:
// pointer presses to the topmost raycast target of all canvases (highest sortingOrder
// first), typed text and keys to the focused field.
//
// A press anywhere but on the focused field takes the focus away (the field ends its edit).
// Tests can call the Dispatch functions directly or push events into the runtime's queue.

#include <map>
#include <string>

#include <glm/glm.hpp>

#include "platform/runtime/Input.h"
#include "platform/runtime/Ref.h"

namespace Engine {
class Component;
class GameObject;
class Runtime;
}  // namespace Engine

namespace Engine::UI {

class Graphic;

// A component that takes keyboard focus (InputField).
class FocusReceiver {
 public:
  virtual ~FocusReceiver() = default;
  virtual void OnFocusLost() {}
  virtual void OnTextInput(const std::string& /*utf8*/) {}
  virtual void OnKey(const KeyEvent& /*key*/) {}
};

// One per runtime (EventSystem::Of(runtime)): the presses in flight and the focus belong to the
// runtime whose canvases they came from.
class EventSystem {
 public:
  explicit EventSystem(Engine::Runtime& runtime);
  static EventSystem& Of(Engine::Runtime& runtime);

  void DispatchPointer(const PointerEvent& event);
  void DispatchText(const TextInputEvent& event);
  void DispatchKey(const KeyEvent& event);

  // The topmost raycast target at a screen point (pixels, origin top-left) over every
  // enabled canvas of the runtime, laid out afresh.
  Graphic* RaycastAll(glm::vec2 screenTopLeft);

  // Focus: the previous holder gets OnFocusLost first. Null clears the focus.
  void SetFocus(Engine::Component* component, FocusReceiver* receiver);
  Engine::Component* Focused() const { return focused.Get(); }
  void ClearFocus() { SetFocus(nullptr, nullptr); }

 private:
  Engine::Runtime& runtime;
  std::map<int, Engine::Ref<Engine::GameObject>> pressed;
  Engine::Ref<Engine::Component> focused;
  FocusReceiver* focusReceiver = nullptr;
};

// Starts and stops the platform's text input (the phone keyboard; SDL_StartTextInput on the
// desktop). The app installs the window's functions; without one nothing happens, so tests
// need no SDL. Tests can read IsActive(). Process-wide: there is one keyboard and one window.
namespace TextInputHook {
void Install(void (*start)(void*), void (*stop)(void*), void* user);
void Start();
void Stop();
bool IsActive();
}  // namespace TextInputHook

}  // namespace Engine::UI
