#pragma once
// Base of everything a canvas draws (Image, Text). A graphic adds its triangles to the
// canvas's mesh in hierarchy order, so later siblings and children draw in front; the topmost
// graphic under the pointer with raycastTarget set receives the pointer.

#include <glm/glm.hpp>

#include "platform/runtime/Component.h"
#include "platform/ui/RectLayout.h"

namespace Engine::UI {

class UiMesh;
class RectTransform;

// What the canvas hands a graphic when it draws.
struct GraphicContext {
  glm::mat4 localToScreen{1.0f};  // local units -> screen pixels (y up)
  Rect rect;                      // the graphic's rect in local units
  glm::vec4 tint{1.0f};           // colour multiplier of the ancestors (buttons, groups)
  float pixelsPerUnit = 1.0f;     // screen pixels per local unit (for crisp text)
  bool axisAligned = true;        // no rotation: quads may snap to whole pixels
};

class Graphic : public Engine::Component {
 public:
  glm::vec4 color{1.0f};
  bool raycastTarget = true;

  virtual void Populate(UiMesh& mesh, const GraphicContext& context) = 0;
  // Whether the graphic hits at `local` (units of its rect); the rect test comes first.
  virtual bool HitTest(glm::vec2 /*local*/) const { return true; }
  RectTransform* rectTransform() const;
};

// Components that change how a whole subtree looks or reacts (Button's state tint,
// CanvasGroup's alpha). The canvas multiplies their tints down the hierarchy.
class SubtreeModifier {
 public:
  virtual ~SubtreeModifier() = default;
  virtual glm::vec4 SubtreeTint() const { return glm::vec4(1.0f); }
  virtual bool SubtreeBlocksRaycasts() const { return true; }
};

}  // namespace Engine::UI
