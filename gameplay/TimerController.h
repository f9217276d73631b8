#pragma once
// The level timer: every play has a time limit of level number x 3 + 27 seconds. The limit is
// shown 1.5 s after the scene starts, the countdown runs from the first press, a ring gauge
// turns green, yellow and red as time runs out, and the play is lost (GameController::GameOver)
// when less than one second is left. A granted revive resumes with 30 extra seconds.
//
// The level number is the one the app layer's game controller was last told when that
// controller is in the scene (GamePorts::AppGameController), else the session controller's level index + 1.

#include <cstdint>
#include <string>

#include <glm/glm.hpp>

#include "platform/runtime/Component.h"
#include "platform/runtime/Routine.h"
#include "platform/runtime/SingleInstance.h"

namespace Engine::UI {
class Text;
class Image;
}  // namespace Engine::UI

class TimerController : public Engine::Component {
 public:
  static constexpr float START_DISPLAY_DELAY = 1.5f;  // game seconds before the limit is shown
  static constexpr float REVIVE_EXTRA_TIME = 30.0f;
  static constexpr float LOSS_THRESHOLD = 1.0f;  // the play is lost below this many seconds left

  static inline const glm::vec4 GREEN{0.0f, 1.0f, 0.0f, 1.0f};
  static inline const glm::vec4 YELLOW{1.0f, 0.92156863f, 0.015686275f, 1.0f};
  static inline const glm::vec4 RED{1.0f, 0.0f, 0.0f, 1.0f};

  static inline Engine::SingleInstance<TimerController> instance;

  // ---- authored references ----
  Engine::UI::Text* TimerText = nullptr;
  Engine::UI::Image* TimerRingFill = nullptr;

  // ---- state ----
  std::int64_t timePlaying = 0;  // the time last shown, in whole milliseconds
  bool timerGoing = false;
  float StartingTime = 0.0f;  // the limit of this play, seconds (0 after EndTimer)
  float remainingTime = 0.0f;

  void BeginTimer();   // the first press of the play
  void PauseTimer();   // a game over that offers a revive
  void EndTimer();     // a game over without revive offer, or a win
  void ResumeTimer();  // a revive was granted

  // The limit of a play of the given level number, in seconds.
  static float TimeLimit(int levelNumber) { return static_cast<float>(levelNumber * 3 + 27); }
  // The level number the limit is computed from (see above).
  static int LevelNumber();
  // "mm:ss" of a time span of `seconds`, rounded to the nearest millisecond, whole seconds.
  static std::string FormatTime(float seconds);
  // The gauge tint for a fill amount (0..1).
  static glm::vec4 TintFor(float fill);

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  Engine::Routine StartDisplay();
  Engine::Routine Countdown();
  void StartCountdown();
  void Show(float seconds);

  Engine::RoutineHandle countdown;
};
