#pragma once
// Keeps the screen's size in pixels: on its first frame and by Refresh(), and again on the
// frame after a change (a rotation, a resized window). Nothing else is done with it; scenes
// that place world objects against the interface read it.

#include "platform/runtime/Component.h"

namespace Engine {
class GameObject;
}

namespace Corvane {

class WorldScreenScaler : public Engine::Component {
 public:
  Engine::GameObject* WorldObject = nullptr;   // authored, not used by the code
  Engine::GameObject* CanvasObject = nullptr;  // authored, not used by the code
  int CachedWidth = 0;
  int CachedHeight = 0;

  void Refresh();
  void Start() override { Refresh(); }
  void Update() override;
};

}  // namespace Corvane
