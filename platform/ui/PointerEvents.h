#pragma once
// Pointer delivery. The canvas's event system finds the topmost raycast target under the
// pointer, then the nearest object from it upwards that has PointerReceiver components, and
// calls them: down on press, up (to the pressed object, wherever the pointer is) on release,
// and click when the release is over the same object as the press.

#include <glm/glm.hpp>

#include "platform/runtime/Component.h"
#include "platform/runtime/Event.h"

namespace Engine::UI {

class Graphic;

struct PointerEventData {
  glm::vec2 position{0.0f};  // screen pixels, origin top-left (as the platform delivers)
  int pointerId = 0;
};

class PointerReceiver {
 public:
  virtual ~PointerReceiver() = default;
  virtual void OnPointerDown(const PointerEventData&) {}
  virtual void OnPointerUp(const PointerEventData&) {}
  virtual void OnPointerClick(const PointerEventData&) {}
};

// Pointer events as multicast events, for code that listens instead of subclassing:
// full-screen input zones, background taps, list blockers.
class PointerEvents : public Engine::Component, public PointerReceiver {
 public:
  Engine::Event<const PointerEventData&> onPointerDown;
  Engine::Event<const PointerEventData&> onPointerUp;
  Engine::Event<const PointerEventData&> onPointerClick;

  void OnPointerDown(const PointerEventData& e) override { onPointerDown.Invoke(e); }
  void OnPointerUp(const PointerEventData& e) override { onPointerUp.Invoke(e); }
  void OnPointerClick(const PointerEventData& e) override { onPointerClick.Invoke(e); }
};

}  // namespace Engine::UI
