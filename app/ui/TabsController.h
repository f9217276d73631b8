#pragma once
// Tabs drawn over one another, as a page with several sheets (the shop's skins and smash
// effects): SetTabFront moves a tab to child position `tabCount` among its siblings, which draws
// it in front of every tab placed before that position (and takes the presses there). Set
// `tabCount` to the position of the front tab: with the tabs as the only children of their
// parent, the last index.

#include "platform/runtime/Component.h"

namespace Engine {
class GameObject;
}

class TabsController : public Engine::Component {
 public:
  int tabCount = 0;

  void SetTabFront(Engine::GameObject* tabObject);
};
