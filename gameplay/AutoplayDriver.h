#pragma once
// Plays the game the way a finger would, through the input zone's pointer events: it presses
// while the segment under the ball on the ring it is about to drop through is safe and releases
// before an obstacle comes under it, with a reaction delay between seeing and acting. It can
// instead replay a recorded InputTimeline, and it can record whatever input the ball gets
// (from itself or from a real finger) into one.
//
// It lives on a persistent object created before the game scene (so it survives the reloads
// between plays). Input is applied exactly at physics-step boundaries: at the end of a step,
// after every routine of that step, which is the same point where a real press arrives between
// two frames. Every decision is made in physics steps, so a run is reproducible at any frame
// rate.
//
// After a play ends it waits continueDelaySeconds of game time and presses on like a player:
// a revive offer is skipped, and the session controller's replay button reloads the scene (the
// same level after a loss, the next one after a win).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gameplay/InputTimeline.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/Event.h"
#include "platform/runtime/Ref.h"
#include "platform/runtime/Routine.h"
#include "platform/runtime/Runtime.h"

class PlayerController;

class AutoplayDriver : public Engine::Component {
 public:
  enum class Mode {
    Autoplay,  // decide presses and releases
    Replay,    // feed `replay`
    Watch,     // only record and report what the ball gets from elsewhere
  };

  struct PlayReport {
    int levelIndex = -1;
    int rings = 0;
    int obstacles = 0;        // obstacle segments in the level
    int ringsBroken = 0;
    int score = 0;            // session score at the end of the play
    bool won = false;
    bool died = false;        // broke on an obstacle (otherwise a loss is the timer's)
    double secondsPlayed = 0; // game time from the first press to the end of the play
    double timeLimit = 0;     // the level timer's limit for this level
    std::int64_t steps = 0;   // physics steps from the play's start to its end
  };

  Mode mode = Mode::Autoplay;
  double reactionSeconds = 0.15;
  // Rings to keep clear below the next one before pressing (more: calmer, slower play).
  int lookAheadRings = 0;
  // Keep playing after a play ends (replay button after the delay).
  bool continueAfterPlay = true;
  double continueDelaySeconds = 2.0;
  // Stop continuing after this many plays (0: no limit).
  int maxPlays = 0;
  // When set, every press and release the ball gets is appended here.
  std::shared_ptr<InputTimeline> record;
  // When set, `record` is written there after every play and when the driver goes.
  std::filesystem::path recordFile;
  // Mode::Replay: the run to feed, play by play.
  std::shared_ptr<const InputTimeline> replay;
  // Called once per finished play.
  std::function<void(const PlayReport&)> onPlayEnded;

  const std::vector<PlayReport>& Reports() const { return reports; }
  int PlaysFinished() const { return static_cast<int>(reports.size()); }
  // True once a replay has fed its last play and that play ended.
  bool ReplayFinished() const { return replayFinished; }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void OnDestroy() override;
  // Writes `record` to `recordFile` now (false with a logged message when it cannot).
  bool SaveRecord();

 private:
  struct PendingAction {
    std::int64_t step;
    bool down;
  };
  Engine::Routine StepBoundary();
  void AtBoundary();
  void TrackPlay();
  void Decide(std::int64_t now);
  void FeedReplay(std::int64_t now);
  // Whether the drop check at play step `check` on the ring `depth` places below the head
  // would meet an obstacle (seen from play step `now`).
  bool UnsafeCheck(std::int64_t now, std::int64_t check, int depth) const;
  bool SafeToPress(std::int64_t now, std::int64_t pressStep) const;
  bool MustRelease(std::int64_t now, std::int64_t releaseStep) const;
  void Apply(bool down);
  void FinishPlay(std::int64_t now);
  void Continue();
  std::int64_t PlayStep() const;
  std::int64_t ReactionSteps() const;
  std::int64_t DropSteps() const;

  Engine::Ref<PlayerController> player;
  std::vector<PendingAction> pending;  // autoplay actions waiting out the reaction delay
  bool intendedDown = false;           // the finger as the driver has decided it
  bool fingerDown = false;             // the finger as applied
  std::int64_t lastBoundary = -1;
  std::size_t replayPlay = 0, replayEvent = 0;
  int playsStarted = 0;
  bool playActive = false;
  bool playReported = false;
  double playEndedAt = 0;
  double firstPressAt = -1;
  bool continued = false;
  bool replayFinished = false;
  std::vector<PlayReport> reports;
  Engine::SubscriptionId fingerSubscription = 0;
  Engine::SystemId beforeFrameSystem = 0;
  std::int64_t firstPressStep = -1;
  InputTimeline::Play* recordPlay = nullptr;
};
