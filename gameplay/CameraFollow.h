#pragma once
// Keeps the camera offsetY above the ball and eases it down as the ball descends, on physics
// steps. Once the camera is at or below minYPosition it stays where it is. It never moves
// sideways and never turns.

#include "platform/runtime/Component.h"
#include "platform/runtime/Transform.h"

class CameraFollow : public Engine::Component {
 public:
  Engine::Transform* target = nullptr;  // the ball
  float offsetY = 2.0f;
  float speed = 5.0f;                   // fraction of the remaining distance per second
  float minYPosition = 5.0f;
  Engine::Transform* refTransform = nullptr;  // the camera's own placement, taken at wake

  // Puts the camera at its start height above the target (the session calls it at level start).
  void Init();

  void Awake() override;
  void FixedUpdate() override;
};
