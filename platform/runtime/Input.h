#pragma once
// Input events as the platform delivers them (window, touch screen, keyboard, or a test).
// Events are queued as they arrive and dispatched at the start of the next frame, before
// physics, so every handler sees them at one known point of the frame.

#include <string>

#include <glm/glm.hpp>

#include "platform/runtime/Event.h"

namespace Engine {

struct PointerEvent {
  enum class Type { Down, Up, Move, Cancel };
  Type type = Type::Down;
  glm::vec2 position{0.0f};  // screen pixels, origin top-left
  int pointerId = 0;         // 0: mouse or first finger
};

struct TextInputEvent {
  std::string text;  // UTF-8
};

struct KeyEvent {
  enum class Key { Backspace, Delete, Return, Escape, Left, Right, Home, End, Tab, Other };
  Key key = Key::Other;
  bool down = true;
};

class InputQueue {
 public:
  void Push(const PointerEvent& event) { pending.push_back({Kind::Pointer, event, {}, {}}); }
  void Push(const TextInputEvent& event) { pending.push_back({Kind::Text, {}, event, {}}); }
  void Push(const KeyEvent& event) { pending.push_back({Kind::Key, {}, {}, event}); }

  // Handlers run on the main thread during dispatch.
  Event<const PointerEvent&> onPointer;
  Event<const TextInputEvent&> onText;
  Event<const KeyEvent&> onKey;

  // Pointer state after the last dispatch (for polling code).
  bool PointerHeld() const { return held; }
  glm::vec2 PointerPosition() const { return position; }

  void Dispatch() {
    std::vector<Item> items;
    items.swap(pending);
    for (const Item& item : items) {
      switch (item.kind) {
        case Kind::Pointer:
          if (item.pointer.pointerId == 0) {
            position = item.pointer.position;
            if (item.pointer.type == PointerEvent::Type::Down) held = true;
            if (item.pointer.type == PointerEvent::Type::Up || item.pointer.type == PointerEvent::Type::Cancel) held = false;
          }
          onPointer.Invoke(item.pointer);
          break;
        case Kind::Text: onText.Invoke(item.text); break;
        case Kind::Key: onKey.Invoke(item.key); break;
      }
    }
  }

 private:
  enum class Kind { Pointer, Text, Key };
  struct Item {
    Kind kind;
    PointerEvent pointer;
    TextInputEvent text;
    KeyEvent key;
  };
  std::vector<Item> pending;
  bool held = false;
  glm::vec2 position{0.0f};
};

}  // namespace Engine
