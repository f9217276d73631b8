#pragma once
// A short "look here" on a read-out: the object swells and its graphic flashes to a colour and
// back, on the game clock. Trigger() starts it from the beginning. With `count` set it watches
// a number (the lives left, say) and triggers itself, and calls `onDrop`, each time the number
// goes down; a rise (a refill) passes quietly.

#include <functional>

#include <glm/glm.hpp>

#include "platform/runtime/Component.h"

namespace Engine::UI {
class Image;
}

namespace Kit {

class Flash : public Engine::Component {
 public:
  Engine::UI::Image* graphic = nullptr;
  glm::vec4 flashColor{1.0f, 0.2f, 0.25f, 0.9f};
  float duration = 0.6f;  // game seconds
  float swell = 0.18f;    // extra scale at the peak
  std::function<int()> count;
  std::function<void()> onDrop;

  void Trigger();
  bool Running() const { return running; }
  float Elapsed() const { return elapsed; }

  void Start() override;
  void Update() override;

 private:
  void Apply(float t);
  glm::vec4 restColor{1.0f};
  bool haveRest = false;
  bool running = false;
  float elapsed = 0.0f;
  int last = 0;
  bool watching = false;
};

}  // namespace Kit
