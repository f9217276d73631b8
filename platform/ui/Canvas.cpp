/*
 * Lays out a tree of UI objects, draws it and finds the graphic under a point. Rebuild walks the
 * hierarchy and flattens it into items, in drawing order, each with its final transform, tint and
 * clip. BuildMesh reads that list forwards to draw, and Raycast reads it backwards to find the
 * topmost hit, so both see the hierarchy as it was at the last Rebuild. Enabled canvases share a
 * registry, whose first entry alone forwards input to the event system.
 */
#include "platform/ui/Canvas.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/render/Renderer.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/GlyphAtlas.h"
#include "platform/ui/RectLayout.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiRenderer.h"

namespace Engine::UI {

namespace {

// Rectangles are x, y, width, height. (0, 0, 100, 50) and (80, 20, 50, 50) give (80, 20, 20, 30);
// without overlap the size becomes 0, not negative.
glm::vec4 Intersect(glm::vec4 a, glm::vec4 b) {
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  float x1 = std::min(a.x + a.z, b.x + b.z), y1 = std::min(a.y + a.w, b.y + b.w);
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

}  // namespace

CanvasRegistry& CanvasRegistry::Of(Engine::Runtime& runtime) { return runtime.Service<CanvasRegistry>(); }

std::vector<Canvas*> Canvas::ActiveCanvases(Engine::Runtime& runtime) {
  // Sorts a copy, because the registry's own order decides which canvas forwards input. Equal
  // sorting orders stay in the order of enabling.
  std::vector<Canvas*> list = CanvasRegistry::Of(runtime).canvases;
  std::stable_sort(list.begin(), list.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  return list;
}

void Canvas::OnEnable() {
  std::vector<Canvas*>& registry = CanvasRegistry::Of(runtime()).canvases;
  registry.push_back(this);
  InputQueue& input = runtime().Input();
  EventSystem* events = &EventSystem::Of(runtime());
  // Every enabled canvas subscribes, but only the front one dispatches, so an event is handled
  // once. The test runs per event, so the next canvas takes over when the first is disabled.
  auto primary = [this, &registry] { return !registry.empty() && registry.front() == this; };
  pointerSubscription = EventSubscription(input.onPointer, std::function<void(const PointerEvent&)>(
      [primary, events](const PointerEvent& e) { if (primary()) events->DispatchPointer(e); }));
  textSubscription = EventSubscription(input.onText, std::function<void(const TextInputEvent&)>(
      [primary, events](const TextInputEvent& e) { if (primary()) events->DispatchText(e); }));
  keySubscription = EventSubscription(input.onKey, std::function<void(const KeyEvent&)>(
      [primary, events](const KeyEvent& e) { if (primary()) events->DispatchKey(e); }));
  if (drawWithRenderer) {
    overlayHandle = Renderer::Of(runtime()).AddOverlayPass(sortingOrder, [this](const FrameInfo& frame) {
      Draw(frame.width, frame.height);
    });
  }
}

void Canvas::OnDisable() {
  std::erase(CanvasRegistry::Of(runtime()).canvases, this);
  pointerSubscription.Reset();
  textSubscription.Reset();
  keySubscription.Reset();
  // Zero means that no overlay pass was added, as when drawWithRenderer was off at enabling.
  if (overlayHandle != 0) {
    Renderer::Of(runtime()).RemoveOverlayPass(overlayHandle);
    overlayHandle = 0;
  }
}

// Prefers the size last drawn, so that layout and hit tests match what is on screen; before the
// first draw it takes the runtime's screen size.
void Canvas::Rebuild() {
  if (lastDrawSize.x > 0 && lastDrawSize.y > 0) {
    Rebuild(lastDrawSize.x, lastDrawSize.y);
  } else {
    Rebuild(runtime().ScreenWidth(), runtime().ScreenHeight());
  }
}

void Canvas::Rebuild(int screenWidth, int screenHeight) {
  // At least one pixel each way, so a minimised window cannot give an empty layout. With a scale
  // factor of 2, a 1920x1080 screen becomes a canvas of 960x540 units.
  screen = {std::max(screenWidth, 1), std::max(screenHeight, 1)};
  scaleFactor = CanvasScaleFactor(glm::vec2(screen), referenceResolution, matchWidthOrHeight);
  size = glm::vec2(screen) / scaleFactor;
  items.clear();
  glm::mat4 toScreen = glm::scale(glm::mat4(1.0f), glm::vec3(scaleFactor, scaleFactor, 1.0f));
  Visit(gameObject(), Rect{0, 0, size.x, size.y}, toScreen, glm::vec4(1.0f), true, false, glm::vec4(0.0f), true);
}

// Depth first, an object before its children. Tint, raycast flag and clip are passed by value, so
// a change reaches the object and its descendants but not its siblings.
void Canvas::Visit(GameObject& object, const Rect& parentRect, const glm::mat4& parentToScreen, glm::vec4 tint,
                   bool raycasts, bool clip, glm::vec4 clipRect, bool isRoot) {
  if (!object.ActiveInHierarchy() || object.IsDestroyQueued()) return;
  RectTransform* rt = object.GetComponent<RectTransform>();
  Rect rect = parentRect;
  glm::mat4 toScreen = parentToScreen;
  if (isRoot) {
    // The root is given the canvas rectangle as it is, whatever its own layout settings say.
    if (rt) rt->SetComputed(parentRect, parentToScreen);
  } else if (rt) {
    rt->ApplyLayout(parentRect, parentToScreen);
    rect = rt->LocalRect();
    toScreen = rt->LocalToScreen();
  } else {
    const Transform& t = object.transform();
    // An object without a RectTransform moves its children by its plain transform but hands them
    // its parent's rectangle.
    toScreen = parentToScreen * glm::translate(glm::mat4(1.0f), t.LocalPosition()) * glm::mat4_cast(t.LocalRotation()) *
               glm::scale(glm::mat4(1.0f), t.LocalScale());
  }

  bool masks = false;
  // Modifiers and masks are gathered before any graphic is added, so the order of components on
  // the object does not matter. Once raycasts is false, nothing deeper can turn it on again.
  for (const auto& component : object.Components()) {
    if (!component->IsActiveAndEnabled()) continue;
    if (auto* modifier = dynamic_cast<SubtreeModifier*>(component.get())) {
      tint *= modifier->SubtreeTint();
      raycasts = raycasts && modifier->SubtreeBlocksRaycasts();
    }
    if (dynamic_cast<RectMask*>(component.get())) masks = true;
  }
  if (masks) {
    // The clip is the upright box around the four transformed corners, so a mask of 100x100 pixels
    // turned by 45 degrees clips to about 141x141. It applies to the object's own graphics too.
    glm::vec2 lo(1e30f), hi(-1e30f);
    for (glm::vec2 corner : {glm::vec2(rect.x, rect.y), glm::vec2(rect.x + rect.width, rect.y),
                             glm::vec2(rect.x + rect.width, rect.y + rect.height), glm::vec2(rect.x, rect.y + rect.height)}) {
      glm::vec2 p(toScreen * glm::vec4(corner, 0.0f, 1.0f));
      lo = glm::min(lo, p);
      hi = glm::max(hi, p);
    }
    glm::vec4 own(lo, hi - lo);
    clipRect = clip ? Intersect(clipRect, own) : own;
    clip = true;
  }

  GraphicContext context;
  context.localToScreen = toScreen;
  context.rect = rect;
  context.tint = tint;
  // The length of the transformed x axis: rotation leaves it unchanged, and a different y scale is
  // not reflected.
  context.pixelsPerUnit = glm::length(glm::vec2(toScreen[0]));
  context.axisAligned = std::abs(toScreen[0].y) < 1e-4f && std::abs(toScreen[1].x) < 1e-4f;
  for (const auto& component : object.Components()) {
    auto* graphic = dynamic_cast<Graphic*>(component.get());
    if (!graphic || !graphic->IsActiveAndEnabled()) continue;
    items.push_back({graphic, context, raycasts && graphic->raycastTarget, clip, clipRect});
  }
  // Children follow their parent's graphics in the list, so they are drawn over them and hit
  // first.
  for (Transform* child : object.transform().Children()) {
    Visit(child->gameObject(), rect, toScreen, tint, raycasts, clip, clipRect, false);
  }
}

void Canvas::BuildMesh(UiMesh& out) {
  // A glyph atlas that fills up mid-frame starts over and invalidates the glyphs placed
  // before: build again (once) so every quad refers to the new atlas.
  for (int attempt = 0; attempt < 2; ++attempt) {
    out.Clear();
    uint64_t generation = GlyphAtlas::Shared().Generation();
    for (const Item& item : items) {
      // Set for every item, clipped or not, so that one item's clip does not carry over to the
      // next.
      out.SetClip(item.clip, item.clipRect);
      item.graphic->Populate(out, item.context);
    }
    if (GlyphAtlas::Shared().Generation() == generation) break;
  }
}

Graphic* Canvas::Raycast(glm::vec2 screenTopLeft) const {
  // The input counts y from the top, the layout from the bottom: on a screen 1080 high, y = 100
  // becomes 980.
  glm::vec2 p(screenTopLeft.x, static_cast<float>(screen.y) - screenTopLeft.y);
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if (!it->raycastable) continue;
    if (it->clip && !(p.x >= it->clipRect.x && p.x <= it->clipRect.x + it->clipRect.z && p.y >= it->clipRect.y &&
                      p.y <= it->clipRect.y + it->clipRect.w))
      continue;
    const glm::mat4& m = it->context.localToScreen;
    // Keeps only the x and y parts of the two axes and the translation, which is enough to take a
    // screen point back into the graphic's flat local space.
    glm::mat3 affine(glm::vec3(m[0].x, m[0].y, 0.0f), glm::vec3(m[1].x, m[1].y, 0.0f), glm::vec3(m[3].x, m[3].y, 1.0f));
    float det = glm::determinant(affine);
    // A graphic scaled to nothing has no inverse and cannot be hit.
    if (std::abs(det) < 1e-8f) continue;
    glm::vec3 local = glm::inverse(affine) * glm::vec3(p, 1.0f);
    glm::vec2 l(local.x, local.y);
    if (it->context.rect.Contains(l) && it->graphic->HitTest(l)) return it->graphic;
  }
  return nullptr;
}

void Canvas::Draw(int width, int height) {
  // Stored so that a later Rebuild() without a size uses the same one.
  lastDrawSize = {width, height};
  Rebuild(width, height);
  BuildMesh(mesh);
  UiRenderer::Shared().Draw(mesh, width, height, Renderer::Of(runtime()));
}

}  // namespace Engine::UI
