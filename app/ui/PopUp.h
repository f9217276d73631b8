#pragma once
// A short message over the play (a combo step, "Level complete", "New best!"): it grows in,
// rises a little and fades out on the game clock, then switches its object off. Show() starts
// it again from the beginning, so one pop-up object is reused for every step.

#include <string>

#include <glm/glm.hpp>

#include "platform/runtime/Component.h"

namespace Engine::UI {
class Text;
}

namespace Kit {

class PopUp : public Engine::Component {
 public:
  Engine::UI::Text* text = nullptr;  // its own label (set by the builder)
  float duration = 0.7f;             // game seconds from Show to gone
  float rise = 90.0f;                // reference units it climbs meanwhile
  bool stay = false;                 // stays shown at full strength once grown in

  void Show(const std::string& message);
  void Update() override;
  float Elapsed() const { return elapsed; }

 private:
  void Apply();
  glm::vec2 home{0.0f};
  glm::vec4 color{1.0f};
  float elapsed = 0.0f;
  bool placed = false;
};

// A pop-up label centred at `position` from the parent's centre, hidden until shown.
PopUp* MakePopUp(Engine::Transform* parent, const std::string& name, float size, glm::vec4 color, glm::vec2 position,
                 glm::vec2 box);

}  // namespace Kit
