#pragma once
// Gives the image on its object one of its colours, drawn uniformly, on its first frame. With
// no colours the image keeps its own.

#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/type_precision.hpp>

#include "platform/runtime/Component.h"

namespace Corvane {

class BGPanelColorChanger : public Engine::Component {
 public:
  std::vector<glm::u8vec4> myColors;  // 8 bits per channel, RGBA (authored)

  void ChangeColor();
  void Start() override { ChangeColor(); }
};

}  // namespace Corvane
