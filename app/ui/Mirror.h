#pragma once
// Shows on one label what another shows: a page's copy of a read-out that lives elsewhere (the
// coin balance on every page is the HUD's balance, counting as it counts).

#include "platform/runtime/Component.h"

namespace Engine::UI {
class Text;
}

namespace Kit {

class MirrorText : public Engine::Component {
 public:
  const Engine::UI::Text* source = nullptr;
  Engine::UI::Text* target = nullptr;

  void Sync();
  void OnEnable() override { Sync(); }
  void LateUpdate() override { Sync(); }
};

}  // namespace Kit
