/*
 * Keeps a per-runtime list of enabled cameras, which OnEnable and OnDisable maintain and Main
 * searches, and turns a camera's fields and placement into renderer parameters. WorldToScreenPoint
 * builds on those same parameters, so it agrees with what is drawn from them. The list holds raw
 * pointers, so a camera must be disabled before it is destroyed.
 */
#include "platform/render/Camera.h"

#include <algorithm>

#include <glm/gtc/quaternion.hpp>

#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"

namespace Engine {
namespace {
// The enabled cameras of one runtime (a runtime service), in the order they were enabled.
struct CameraList {
  explicit CameraList(Runtime& /*runtime*/) {}
  std::vector<Camera*> cameras;
};
std::vector<Camera*>& Cameras(Runtime& runtime) { return runtime.Service<CameraList>().cameras; }
}  // namespace

void Camera::OnEnable() { Cameras(runtime()).push_back(this); }
void Camera::OnDisable() { std::erase(Cameras(runtime()), this); }

Camera* Camera::Main() { return Runtime::HasCurrent() ? Main(Runtime::Current()) : nullptr; }

// With several tagged cameras the one enabled first wins; re-enabling a camera moves it to the end
// of the list.
Camera* Camera::Main(Runtime& runtime) {
  const std::vector<Camera*>& cameras = Cameras(runtime);
  for (Camera* c : cameras)
    if (c->gameObject().CompareTag(MAIN_CAMERA_TAG)) return c;
  return cameras.empty() ? nullptr : cameras.front();
}

CameraParams Camera::Params() const {
  CameraParams p;
  p.orthographic = orthographic;
  p.fieldOfView = fieldOfView;
  p.orthographicSize = orthographicSize;
  p.nearClip = nearClipPlane;
  p.farClip = farClipPlane;
  p.clearColor = backgroundColor;
  p.cullingMask = cullingMask;
  // Position and rotation only: a scaled parent must not squash the view.
  p.cameraToWorld = glm::mat4_cast(transform().Rotation());
  p.cameraToWorld[3] = glm::vec4(transform().Position(), 1.0f);
  return p;
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world, int w, int h) const {
  const CameraParams p = Params();
  // A height of zero falls back to aspect 1 instead of dividing by zero.
  const glm::vec4 clip = p.Projection(h > 0 ? float(w) / float(h) : 1.0f) * p.View() * glm::vec4(world, 1.0f);
  if (clip.w == 0.0f) return glm::vec3(0.0f);
  const glm::vec3 ndc = glm::vec3(clip) / clip.w;
  // Screen y grows downward, so it is flipped: on 800 x 600, ndc (0, 0) gives (400, 300) and ndc y
  // = 1 gives row 0.
  return {(ndc.x * 0.5f + 0.5f) * float(w), (0.5f - ndc.y * 0.5f) * float(h), ndc.z * 0.5f + 0.5f};
}

}  // namespace Engine
