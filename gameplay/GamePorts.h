#pragma once
// What the tower game asks of the app layer above it. The game owns these small interfaces and
// the app layer's components implement them; the game finds the implementer as the single
// component of that interface in the loaded scenes at the moment of the call, as it would the
// concrete class. No implementer (a scene built without the app layer, a test of one page) is
// a valid state: the call is skipped and play goes on.

#include <string>

#include "platform/runtime/Runtime.h"

namespace GamePorts {

// The app layer's controller of the game scene.
class AppGameController {
 public:
  virtual ~AppGameController() = default;
  // The level number (level index + 1) of the play that starts or was just won.
  virtual void GetCurrentLevel(int levelNumber) = 0;
  // The win flow after the win panel shows.
  virtual void WinLevelFunction() = 0;
  // Marks the coming rewarded video as a revive and shows it.
  virtual void ReviveAdsButtonFunction() = 0;
  // The ordinary game-over panel costs a life.
  virtual void DecrementLives() = 0;
  // The level number it was last told (0 before the first).
  virtual int CurrentLevelNumber() const = 0;
};

// The advertising front (it applies its own gates).
class AdsFront {
 public:
  virtual ~AdsFront() = default;
  virtual void ShowInterstitial() = 0;
  virtual void ShowRewarded() = 0;
  virtual void HideNative() = 0;
  // The reward id the ad network confirms to the backend for the last rewarded video watched
  // to its end; a credit paid for that video names it. Empty: none.
  virtual std::string CompletedRewardedVideo() const { return {}; }
};

// The app system controller's rating prompt learns the level number at each level start.
class RatingPrompt {
 public:
  virtual ~RatingPrompt() = default;
  virtual void GetCurrentLevelForShowRatingScreen(int levelNumber) = 0;
};

// The app's sound effects keep their own mute switch.
class GameSoundStatus {
 public:
  virtual ~GameSoundStatus() = default;
  virtual void SetGameSoundMuted(bool muted) = 0;
};

// The game scene's effect player: the burst where the ball smashes a ring (the smash effect
// chosen in the shop) and the burst of the ball's own destruction.
class PlayerVFX {
 public:
  virtual ~PlayerVFX() = default;
  virtual void PlayDestructPlatformVFX() = 0;
  virtual void PlayDestructPlayerVFX() = 0;
};

// The implementer of Port in the loaded scenes of the current runtime, or null.
template <typename Port>
Port* Find(bool includeInactive = false) {
  return Engine::Runtime::Current().FindObjectOfType<Port>(includeInactive);
}

}  // namespace GamePorts
