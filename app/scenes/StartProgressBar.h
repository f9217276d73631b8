#pragma once
// The start screen's progress bar: fills as time passes, slowing as it nears the end, so that
// the screen visibly works while the connection probe and the login are under way. It never
// reaches full: the game scene replacing the start scene is the end. A bar of a later screen
// of the same start-up goes on from where the last one stood, never back to empty.

#include "platform/runtime/Component.h"

namespace Engine::UI {
class Image;
}

class StartProgressBar : public Engine::Component {
 public:
  static constexpr float HALF_WAY_SECONDS = 1.2f;
  static constexpr float MAX_FILL = 0.95f;
  Engine::UI::Image* fill = nullptr;

  // The fill the last bar showed (0 before any), kept for the process.
  static float LastFill();
  static void ResetLastFill();

  void Start() override;
  void Update() override;

 private:
  double startedAt = 0.0;
};
