#pragma once
// The camera component: projection, clear colour and culling mask, placed by its object (it
// looks down its local -z with +y up). Camera::Main() is the enabled camera on an object tagged
// "MainCamera", else the first enabled camera.

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "platform/render/Renderer.h"
#include "platform/runtime/Component.h"

namespace Engine {

class Camera : public Component {
 public:
  static constexpr const char* MAIN_CAMERA_TAG = "MainCamera";

  bool orthographic = false;
  float fieldOfView = 60.0f;
  float orthographicSize = 5.0f;
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  glm::vec4 backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};  // the clear colour
  uint32_t cullingMask = 0xFFFFFFFFu;

  // The current runtime's main camera; Main(runtime): that runtime's.
  static Camera* Main();
  static Camera* Main(Runtime& runtime);
  // The parameters for the renderer, from this camera's current placement.
  CameraParams Params() const;
  // Where a world point lands on a screen of the given size (pixels, origin top-left; z = depth 0..1).
  glm::vec3 WorldToScreenPoint(const glm::vec3& world, int screenWidth, int screenHeight) const;

  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace Engine
