#include "platform/render/Camera.h"

#include <algorithm>

#include <glm/gtc/quaternion.hpp>

#include "platform/runtime/GameObject.h"

namespace Engine {
namespace {
std::vector<Camera*>& Cameras() {
  static std::vector<Camera*> cameras;
  return cameras;
}
}  // namespace

void Camera::OnEnable() { Cameras().push_back(this); }
void Camera::OnDisable() { std::erase(Cameras(), this); }

Camera* Camera::Main() {
  for (Camera* c : Cameras())
    if (c->gameObject().CompareTag(MAIN_CAMERA_TAG)) return c;
  return Cameras().empty() ? nullptr : Cameras().front();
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
  const glm::vec4 clip = p.Projection(h > 0 ? float(w) / float(h) : 1.0f) * p.View() * glm::vec4(world, 1.0f);
  if (clip.w == 0.0f) return glm::vec3(0.0f);
  const glm::vec3 ndc = glm::vec3(clip) / clip.w;
  return {(ndc.x * 0.5f + 0.5f) * float(w), (0.5f - ndc.y * 0.5f) * float(h), ndc.z * 0.5f + 0.5f};
}

}  // namespace Engine
