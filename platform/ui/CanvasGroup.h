#pragma once
// Alpha and hit switches for a whole subtree (fades, disabled panels). RectMask clips its
// subtree's drawing and hits to its own rect (screen-aligned bounds).

#include "platform/runtime/Component.h"
#include "platform/ui/Graphic.h"

namespace Engine::UI {

class CanvasGroup : public Engine::Component, public SubtreeModifier {
 public:
  float alpha = 1.0f;
  bool blocksRaycasts = true;

  glm::vec4 SubtreeTint() const override { return {1.0f, 1.0f, 1.0f, alpha}; }
  bool SubtreeBlocksRaycasts() const override { return blocksRaycasts; }
};

class RectMask : public Engine::Component {};

}  // namespace Engine::UI
