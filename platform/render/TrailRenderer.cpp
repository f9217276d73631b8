/*
 * Connects a TrailPath to the game object and the renderer: LateUpdate feeds it the object's
 * position, and Draw builds the strip for the frame's camera and submits it. Registration lasts
 * from OnEnable to OnDisable.
 */
#include "platform/render/TrailRenderer.h"

#include "platform/runtime/GameObject.h"
#include "platform/runtime/Time.h"

namespace Engine {

void TrailRenderer::OnEnable() {
  Renderer::Of(runtime()).Register(static_cast<CustomDrawable*>(this));
  path.Clear();  // a re-enabled trail does not draw a streak from where it was switched off
}

void TrailRenderer::OnDisable() { Renderer::Of(runtime()).Unregister(static_cast<CustomDrawable*>(this)); }

void TrailRenderer::LateUpdate() { path.Update(Time::GameTime(), transform().Position()); }

void TrailRenderer::Draw(const FrameInfo& frame) {
  // The scratch vector is cleared and refilled on each draw, so its storage is reused between
  // frames.
  path.BuildStrip(frame.cameraPosition, scratch);
  Renderer::Of(runtime()).DrawTriangleStrip(scratch, texture.get(), path.settings.blend, frame);
}

glm::vec3 TrailRenderer::SortPosition() const { return transform().Position(); }
int TrailRenderer::RenderLayer() const { return gameObject().Layer(); }

}  // namespace Engine
