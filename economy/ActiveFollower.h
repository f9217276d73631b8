#pragma once
// Keeps a few interface objects shown exactly while any of the watched objects is active (or,
// with `whileNoneActive`, while none of them is). The watched objects' own switches count
// (ActiveSelf), so a watched object inside a hidden parent still counts as shown. Checked after
// every frame's updates, before drawing: a page's decoration appears and disappears in the same
// frame as the content it frames.

#include <vector>

#include "platform/runtime/Component.h"
#include "platform/runtime/GameObject.h"

class ActiveFollower : public Engine::Component {
 public:
  std::vector<Engine::GameObject*> watched;    // authored
  std::vector<Engine::GameObject*> followers;  // authored
  bool whileNoneActive = false;

  // Applies the rule now (also done after every frame while this component is enabled).
  void Apply();

  void OnEnable() override { Apply(); }
  void LateUpdate() override { Apply(); }
};
