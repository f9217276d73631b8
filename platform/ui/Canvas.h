#pragma once
// The root of an interface: everything below the canvas's object is laid out, drawn and hit
// in hierarchy order (parents before children, siblings first to last; the last drawn is the
// topmost).
//
// Scaling: the layout is authored for a reference resolution (portrait 1080 x 1920) and
// scaled to the screen by one factor, matching the width (match 0), the height (match 1) or a
// logarithmic blend (default 0.5). The canvas rect is the screen divided by that factor, so
// anchors keep elements at the screen edges whatever the aspect ratio.
//
// Drawing: an enabled canvas registers an overlay pass (order = sortingOrder) with the
// renderer; the pass lays the tree out for the frame's drawable size, builds one UiMesh and
// draws it with few calls.

#include <vector>

#include <glm/glm.hpp>

#include "platform/runtime/Component.h"
#include "platform/runtime/Event.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/UiMesh.h"

namespace Engine {
class GameObject;
}

namespace Engine::UI {

class Canvas;

// The enabled canvases of one runtime (a runtime service), in the order they were enabled: the
// first one forwards the runtime's input to its event system.
class CanvasRegistry {
 public:
  explicit CanvasRegistry(Engine::Runtime& /*runtime*/) {}
  static CanvasRegistry& Of(Engine::Runtime& runtime);
  std::vector<Canvas*> canvases;
};

class Canvas : public Engine::Component {
 public:
  glm::vec2 referenceResolution{1080.0f, 1920.0f};
  float matchWidthOrHeight = 0.5f;
  int sortingOrder = 0;
  // Register a renderer overlay pass while enabled (off for canvases a test draws itself).
  bool drawWithRenderer = true;

  void OnEnable() override;
  void OnDisable() override;

  float ScaleFactor() const { return scaleFactor; }
  // The canvas rect size in reference units.
  glm::vec2 Size() const { return size; }
  // The screen size (pixels) used by the last layout.
  glm::ivec2 ScreenSize() const { return screen; }

  // Lays out the whole tree for a screen of that many pixels.
  void Rebuild(int screenWidth, int screenHeight);
  // Lays out for the size the canvas last drew at, else the runtime's screen size.
  void Rebuild();
  // Adds every visible graphic to `mesh` (call after Rebuild).
  void BuildMesh(UiMesh& mesh);
  // The topmost raycast target at a screen point (pixels, origin top-left), after Rebuild.
  Graphic* Raycast(glm::vec2 screenTopLeft) const;
  // Lays out, builds and draws into the current GL framebuffer.
  void Draw(int width, int height);
  const UiMesh& LastMesh() const { return mesh; }

  // The runtime's enabled canvases, lowest sortingOrder first (the last one is on top).
  static std::vector<Canvas*> ActiveCanvases(Engine::Runtime& runtime);

 private:
  struct Item {
    Graphic* graphic;
    GraphicContext context;
    bool raycastable;
    bool clip;
    glm::vec4 clipRect;  // screen pixels, y up
  };
  void Visit(Engine::GameObject& object, const Rect& parentRect, const glm::mat4& parentToScreen, glm::vec4 tint,
             bool raycasts, bool clip, glm::vec4 clipRect, bool isRoot);

  std::vector<Item> items;
  UiMesh mesh;
  float scaleFactor = 1.0f;
  glm::vec2 size{1080.0f, 1920.0f};
  glm::ivec2 screen{0, 0};
  glm::ivec2 lastDrawSize{0, 0};
  int overlayHandle = 0;
  Engine::EventSubscription pointerSubscription, textSubscription, keySubscription;
};

}  // namespace Engine::UI
