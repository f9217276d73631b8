#pragma once
// Plays the game the way a finger would, through the screen: it presses on the input zone
// (a pointer press at the zone's screen position, routed by the interface's event system like
// any touch) while the segment under the ball on the ring it is about to drop through is safe,
// and releases before an obstacle comes under it, with a reaction delay between seeing and
// acting. Between plays it reads the screen and taps the buttons of the pages a player meets
// (the challenge page, the win panel's rewards, the lucky wheel, the big reward, the revive
// offer, the game-over panel, ad cards), so a run wins, loses and replays as a player does.
// It can instead replay a recorded InputTimeline, and it can record whatever input the ball
// gets (from itself or from a real finger) into one.
//
// The parts: the press policy (app/modules/PressPolicy) decides from what the ball sees, the
// page tapper (PageTapper) taps through the pages, the timeline feeder (TimelineFeeder)
// records and replays; this component gathers what they need and applies their choices.
//
// It lives on a persistent object created before the game scene (so it survives the reloads
// between plays). Presses and releases are applied exactly at physics-step boundaries: at the
// end of a step, after every routine of that step, which is the same point where a real press
// arrives between two frames; the pointer events are dispatched there and then. Every
// decision is made in physics steps, so a play is reproducible at any frame rate. Page taps go
// into the input queue like a real tap and arrive at the start of the next frame.
//
// Each play starts its own random sequence (the run's seed for the first play, a seed derived
// from it for each later one; a replay uses the recorded one), so what happened on the pages
// between plays cannot change a play. A revive granted during a play is recorded with its
// step; a replay grants it at that step.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "app/modules/PageTapper.h"
#include "app/modules/PressPolicy.h"
#include "app/modules/TimelineFeeder.h"
#include "gameplay/InputTimeline.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/Event.h"
#include "platform/runtime/Ref.h"
#include "platform/runtime/Routine.h"
#include "platform/runtime/Runtime.h"

class PlayerController;
class MouseDownZone;

class AutoplayDriver : public Engine::Component {
 public:
  enum class Mode {
    Autoplay,  // decide presses and releases
    Replay,    // feed `replay`
    Watch,     // only record and report what the ball gets from elsewhere
  };

  // The buttons of the pages the driver taps, and the rules of the game scene's pages.
  using TapRule = autoplay::TapRule;
  static std::vector<TapRule> PlayerTapRules() { return autoplay::PlayerTapRules(); }

  struct PlayReport {
    int levelIndex = -1;
    int rings = 0;
    int obstacles = 0;        // obstacle segments in the level
    int ringsBroken = 0;
    int score = 0;            // session score at the end of the play
    bool won = false;
    bool died = false;        // broke on an obstacle (otherwise a loss is the timer's)
    bool slipped = false;     // the driver held on through an obstacle on purpose (slipChance)
    int revives = 0;          // revives granted in this play before this end
    double secondsPlayed = 0; // game time from the first press to the end of the play
    double timeLimit = 0;     // the level timer's limit for this level
    std::int64_t steps = 0;   // physics steps from the play's start to its end
  };

  Mode mode = Mode::Autoplay;
  double reactionSeconds = 0.15;
  // A human finger instead of a steady one: the driver still plans with reactionSeconds (a
  // player anticipates a delay they know), but each press and release lands after a reaction
  // drawn around it (humanSpreadSeconds either way, within humanReactionRange), and on
  // humanMissChance of the releases it comes humanMissSeconds late or early (half each).
  // Its draws have a sequence of their own per play, so the page choices stay as they were.
  bool human = false;
  double humanSpreadSeconds = 0.05;
  glm::dvec2 humanReactionRange{0.12, 0.5};
  double humanMissChance = 0.06;
  double humanMissSeconds = 0.12;
  // Rings to keep clear below the next one before pressing (more: calmer, slower play).
  int lookAheadRings = 0;
  // Tap the pages at all (the challenge page before a play, ad cards, the result pages).
  bool playPages = true;
  // Go on after a play ends: through the result pages to the next play.
  bool continueAfterPlay = true;
  // Stop going on after this many finished plays (0: no limit).
  int maxPlays = 0;
  // How long a player looks at a page before tapping.
  double pageReactionSeconds = 0.5;
  // How long an ad card stays before the driver closes it itself (a simulated viewer of the
  // stand-in network usually closes it first; a video is over well before this).
  double adPatienceSeconds = 8.0;
  // Shares of the offers the driver takes (seeded draws, see choiceSeed).
  double reviveChance = 0.3;
  double multiplyChance = 0.25;
  // Share of plays on which the driver, after a few rings, holds on through an obstacle as a
  // careless player would: the run then loses and replays too.
  double slipChance = 0.0;
  // Seed of the driver's own choices (offers, slips); 0: derived from the run's seed.
  std::uint64_t choiceSeed = 0;
  // Start each play's random sequence afresh (see above).
  bool reseedPlays = true;
  std::vector<TapRule> tapRules = PlayerTapRules();
  // When set, every press and release the ball gets is appended here.
  std::shared_ptr<InputTimeline> record;
  // When set, `record` is written there after every play and when the driver goes.
  std::filesystem::path recordFile;
  // Mode::Replay: the run to feed, play by play.
  std::shared_ptr<const InputTimeline> replay;
  // Called once per end of a play (a revived play ends again later).
  std::function<void(const PlayReport&)> onPlayEnded;
  // Called once a play's level is known, while recording: `record`'s last play is that play.
  std::function<void()> onPlayStarted;
  // Called on every page tap with the button's name.
  std::function<void(const std::string&)> onTap;

  const std::vector<PlayReport>& Reports() const { return reports; }
  int PlaysFinished() const { return static_cast<int>(reports.size()); }
  // True once a replay has fed its last play and that play ended.
  bool ReplayFinished() const { return replayFinished; }
  // Page taps so far, by button name.
  const std::map<std::string, int>& Taps() const { return pages.Taps(); }
  int Revives() const { return revivesGranted; }
  // The seed the play with this number (0 = the first this driver saw) starts from.
  std::uint64_t PlaySeed(int playNumber) const;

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
  void AtBoundary();
  void TrackPlay();
  void CheckRevive(std::int64_t now);
  void GrantRecordedRevive(std::int64_t now);
  void Decide(std::int64_t now);
  // What the ball sees at play step `now`, for the press policy.
  autoplay::BallView View(std::int64_t now) const;
  // Whether the drop check at play step `check` on the ring `depth` places below the head
  // would meet an obstacle (seen from play step `now`).
  bool UnsafeCheck(std::int64_t now, std::int64_t check, int depth) const;
  bool Slipping() const;
  bool SlipObstacle(std::int64_t now, std::int64_t pressStep) const;
  bool HeadHasObstacle() const;
  // Presses or releases the finger on the input zone; false when the press found the zone
  // covered (nothing was pressed).
  bool Apply(bool down);
  void DispatchNow(int type, glm::vec2 point);
  bool ZonePoint(MouseDownZone& zone, glm::vec2& point);
  void FinishPlay(std::int64_t now);
  bool WantsPages() const;
  bool Draw(double chance);
  std::uint64_t NextChoice();
  std::int64_t PlayStep() const;
  std::int64_t ReactionSteps() const;
  // The steps the next press or release takes to land (drawn for a human finger).
  std::int64_t LandingSteps(bool down);
  std::int64_t DropSteps() const;

  Engine::Ref<PlayerController> player;
  Engine::Ref<MouseDownZone> pressedZone;  // where the finger is down (null: straight on the ball)
  Engine::Ref<MouseDownZone> inputZone;    // the play's input zone, once looked up
  bool zoneLooked = false;
  std::int64_t retryPressAt = 0;
  glm::vec2 pressPoint{0.0f};
  bool pressPointKnown = false;
  std::vector<PendingAction> pending;  // autoplay actions waiting out the reaction delay
  bool intendedDown = false;           // the finger as the driver has decided it
  bool fingerDown = false;             // the finger as applied
  bool fingerArrived = false;          // the ball reported the last press or release
  bool pressBlocked = false;           // the last press found the zone covered
  bool coveredWarned = false;
  std::int64_t lastBoundary = -1;
  autoplay::TimelineFeeder timeline;
  autoplay::PageTapper pages;
  int playsStarted = 0;
  bool playActive = false;
  bool playReported = false;
  bool replayFinished = false;
  bool slipPlanned = false;
  int slipAfterRings = 0;
  bool slipped = false;
  int playRevives = 0;
  int revivesGranted = 0;
  std::uint64_t runSeed = 0;
  std::mt19937_64 choices;
  std::mt19937_64 humanDraws;
  bool choicesSeeded = false;
  std::vector<PlayReport> reports;
  Engine::SubscriptionId fingerSubscription = 0;
  Engine::SystemId stepSystem = 0;
  Engine::SystemId beforeFrameSystem = 0;
  Engine::SystemId lateBeforeFrameSystem = 0;
  std::int64_t firstPressStep = -1;
};
