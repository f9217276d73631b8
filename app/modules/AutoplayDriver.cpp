#include "app/modules/AutoplayDriver.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/modules/ScreenPoint.h"
#include "gameplay/GameController.h"
#include "gameplay/LevelController.h"
#include "gameplay/MouseDownZone.h"
#include "gameplay/Platforms.h"
#include "gameplay/PlayerController.h"
#include "gameplay/TimerController.h"
#include "gameplay/UIController.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Input.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Random.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/PointerEvents.h"

namespace {
// The probe the driver looks with: a little wider than the ground test, so that a segment
// edge turning in during the reaction delay is seen as an obstacle.
constexpr float SAFETY_RADIUS = PlayerController::GROUND_TEST_RADIUS + 0.03f;
// The probe of a slip: the ball's own ground test, so the press lands on the obstacle.
constexpr float SLIP_PROBE_RADIUS = PlayerController::GROUND_TEST_RADIUS;
// Steps before a press that found the play field covered is tried again.
constexpr std::int64_t BLOCKED_RETRY_STEPS = 5;

std::uint64_t Mix(std::uint64_t x) {
  // SplitMix64's finaliser: nearby inputs give unrelated seeds.
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

}  // namespace

std::uint64_t AutoplayDriver::PlaySeed(int playNumber) const {
  if (playNumber <= 0) return runSeed;
  return Mix(runSeed + static_cast<std::uint64_t>(playNumber) * 0xD1B54A32D192ED03ull);
}

void AutoplayDriver::Awake() { runSeed = Engine::Random::Seed(); }

std::uint64_t AutoplayDriver::NextChoice() {
  // Seeded at the first choice, so a seed set after the driver woke applies.
  if (!choicesSeeded) {
    choices.seed(choiceSeed ? choiceSeed : Mix(runSeed ^ 0xC401CE5ull));
    choicesSeeded = true;
  }
  return choices();
}

void AutoplayDriver::OnEnable() {
  // At the end of every physics step, after every routine of the step: the same point at which
  // a real press lands between two frames.
  stepSystem = Engine::Runtime::Current().AddSystem(Engine::FramePhase::AfterPhysicsStep,
                                                    Engine::SystemOrder::AUTOPLAY_STEP, [this] { AtBoundary(); });
  // Before the input dispatch: a new play is tracked before a real press of its first frame
  // arrives, and presses due at a play's start (before its first step) land here.
  beforeFrameSystem = Engine::Runtime::Current().AddSystem(Engine::FramePhase::BeforeFrame,
                                                           Engine::SystemOrder::AUTOPLAY_INPUT, [this] { AtBoundary(); });
  // After every other frame-start service (ads, web answers): a revive paid out there is seen
  // before the frame's first physics step, at the step count it came at.
  lateBeforeFrameSystem = Engine::Runtime::Current().AddSystem(Engine::FramePhase::BeforeFrame, Engine::SystemOrder::AUTOPLAY_LATE, [this] {
    if (player) CheckRevive(PlayStep());
  });
}

void AutoplayDriver::OnDisable() {
  if (stepSystem) Engine::Runtime::Current().RemoveSystem(stepSystem);
  if (beforeFrameSystem) Engine::Runtime::Current().RemoveSystem(beforeFrameSystem);
  if (lateBeforeFrameSystem) Engine::Runtime::Current().RemoveSystem(lateBeforeFrameSystem);
  stepSystem = beforeFrameSystem = lateBeforeFrameSystem = 0;
  if (PlayerController* ball = player.Get(); ball && fingerSubscription) ball->onFingerInput.Unsubscribe(fingerSubscription);
  fingerSubscription = 0;
  player.Reset();
}

std::int64_t AutoplayDriver::PlayStep() const {
  PlayerController* ball = player.Get();
  if (!ball) return -1;
  return static_cast<std::int64_t>(Engine::Runtime::Current().PhysicsStepCount()) -
         static_cast<std::int64_t>(ball->StartStep());
}

std::int64_t AutoplayDriver::ReactionSteps() const {
  const double step = Engine::Runtime::Current().FixedDeltaTime();
  return reactionSeconds <= 0.0 ? 0 : static_cast<std::int64_t>(std::llround(reactionSeconds / step));
}

std::int64_t AutoplayDriver::DropSteps() const {
  // A drop tween completes on the first step whose elapsed time reaches its duration.
  PlayerController* ball = player.Get();
  const float fall = ball && ball->projectData ? ball->projectData->playerFallTime : 0.05f;
  const float step = static_cast<float>(Engine::Runtime::Current().FixedDeltaTime());
  std::int64_t steps = 0;
  float elapsed = 0.0f;
  while (elapsed < fall && steps < 10000) {
    elapsed += step;
    ++steps;
  }
  return std::max<std::int64_t>(1, steps);
}

// A human keeps this many spreads of their own timing clear: the misses come from the rest.
constexpr double HUMAN_CAUTION = 2.5;

std::int64_t AutoplayDriver::LandingSteps(bool down) {
  if (!human) return ReactionSteps();
  std::normal_distribution<double> around(reactionSeconds, std::max(1e-6, humanSpreadSeconds));
  double seconds = std::clamp(around(humanDraws), humanReactionRange.x, humanReactionRange.y);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  if (!down && unit(humanDraws) < humanMissChance)
    seconds = unit(humanDraws) < 0.5 ? seconds + humanMissSeconds : std::max(0.03, seconds - humanMissSeconds);
  const double step = Engine::Runtime::Current().FixedDeltaTime();
  return static_cast<std::int64_t>(std::llround(seconds / step));
}

bool AutoplayDriver::Draw(double chance) {
  // Always one draw, whatever the chance, so the sequence of later choices does not depend on it.
  const double u = static_cast<double>(NextChoice() >> 11) * 0x1.0p-53;
  return u < chance;
}

// ---------------------------------------------------------------------------------------------
// Plays

void AutoplayDriver::TrackPlay() {
  PlayerController* current = PlayerController::instance;
  if (!current || current == player.Get()) return;
  if (PlayerController* old = player.Get(); old && fingerSubscription) old->onFingerInput.Unsubscribe(fingerSubscription);
  player = current;
  pressedZone.Reset();
  inputZone.Reset();
  zoneLooked = false;
  retryPressAt = 0;
  pressPointKnown = false;
  pending.clear();
  intendedDown = fingerDown = false;
  pressBlocked = coveredWarned = false;
  lastBoundary = -1;
  playActive = true;
  playReported = false;
  firstPressStep = -1;
  playRevives = 0;
  const int number = playsStarted++;

  // The play's own random sequence, before any of its objects' first frame draws from it.
  std::optional<std::uint64_t> seed;
  if (mode == Mode::Replay) {
    seed = timeline.BeginReplay(replay, number);
  } else if (reseedPlays) {
    seed = PlaySeed(number);
  }
  if (seed) Engine::Random::InitState(*seed);

  humanDraws.seed(Mix(PlaySeed(number) ^ 0x4855AA11ull));
  slipped = false;
  // Drawn in every mode, so a replay makes the same page choices as its recording.
  const bool slip = Draw(slipChance);
  slipPlanned = mode == Mode::Autoplay && slip;
  slipAfterRings = 2 + static_cast<int>(NextChoice() % 12);

  timeline.BeginRecord(record, seed, runSeed, Engine::Runtime::Current().FixedDeltaTime(), GameController::Score());
  fingerSubscription = current->onFingerInput.Subscribe([this](bool down) {
    fingerArrived = true;
    const std::int64_t step = PlayStep();
    if (down && firstPressStep < 0) firstPressStep = step;
    timeline.NoteFinger(step, down);
  });
}

void AutoplayDriver::AtBoundary() {
  TrackPlay();
  if (!player) return;
  const std::int64_t now = PlayStep();
  if (now == lastBoundary) return;
  lastBoundary = now;
  if (!timeline.LevelNoted() && GameController::instance && GameController::instance->CurrentLevel()) {
    timeline.NoteLevel(GameController::CurrentLevelIndex(), GameController::Score());
    if (onPlayStarted) onPlayStarted();
  }

  if (!playActive && mode == Mode::Replay) GrantRecordedRevive(now);
  CheckRevive(now);
  if (!playActive) return;
  const bool ended = (GameController::instance && GameController::instance->PlayEnded()) || player->HasWon() ||
                     player->HasDied();
  if (ended) {
    FinishPlay(now);
  } else if (mode == Mode::Replay) {
    timeline.Feed(now, [this](bool down) { Apply(down); });
  } else if (mode == Mode::Autoplay) {
    Decide(now);
  }
}

void AutoplayDriver::CheckRevive(std::int64_t now) {
  // A granted revive reopens a finished play.
  if (playActive || !playReported) return;
  GameController* game = GameController::instance;
  PlayerController* ball = player.Get();
  if (!game || !ball || game->PlayEnded() || !game->Revived() || ball->HasDied() || ball->HasWon()) return;
  playActive = true;
  playReported = false;
  pending.clear();
  intendedDown = false;
  pressBlocked = false;
  ++playRevives;
  ++revivesGranted;
  timeline.NoteRevive(now);
  Engine::Log::Info(fmt::format("[Autoplay] Revived after step {}", now));
}

void AutoplayDriver::GrantRecordedRevive(std::int64_t now) {
  const std::optional<std::int64_t> due = timeline.TakeDueRevive(now);
  if (!due) return;
  const std::int64_t step = *due;
  GameController* game = GameController::instance;
  UIController* ui = Engine::Runtime::Current().FindObjectOfType<UIController>();
  if (!game || !game->PlayEnded() || !ui || !ui->IsReviveCountdownRunning()) {
    Engine::Log::Warning(fmt::format("[Autoplay] The recorded revive after step {} found no revive offer", step));
    return;
  }
  if (step < now) Engine::Log::Warning("[Autoplay] Replay revive came late (the offer came after its step).");
  // The recorded revive came from a rewarded video; its outcome, not the video, is the input.
  game->ReviveThePlayer();
}

bool AutoplayDriver::Slipping() const {
  if (!slipPlanned || slipped) return false;
  PlayerController* ball = player.Get();
  LevelController* tower = ball ? ball->levelController : nullptr;
  if (!tower) return false;
  return tower->RingsBroken() >= slipAfterRings;
}

void AutoplayDriver::Decide(std::int64_t now) {
  // Actions decided earlier land now, then the driver looks again.
  while (!pending.empty() && pending.front().step <= now) {
    const bool down = pending.front().down;
    pending.erase(pending.begin());
    if (!Apply(down) && down) {
      // Something covers the play field: nothing was pressed; look again a little later.
      intendedDown = false;
      pending.clear();
      retryPressAt = now + BLOCKED_RETRY_STEPS;
      return;
    }
  }
  if (now < retryPressAt) return;
  const autoplay::PressChoice choice = autoplay::ChoosePress(View(now));
  if (choice == autoplay::PressChoice::Keep) return;
  const bool down = choice == autoplay::PressChoice::Press;
  const std::int64_t reaction = LandingSteps(down);
  intendedDown = down;
  if (reaction > 0) {
    // A later action never lands before an earlier one: a finger does one thing at a time.
    const std::int64_t lands = std::max(now + reaction, pending.empty() ? now : pending.back().step);
    pending.push_back({lands, down});
  } else if (!Apply(down) && down) {
    intendedDown = false;
    retryPressAt = now + BLOCKED_RETRY_STEPS;
  }
}

autoplay::BallView AutoplayDriver::View(std::int64_t now) const {
  PlayerController* ball = player.Get();
  LevelController* tower = ball->levelController;
  autoplay::BallView view;
  view.now = now;
  view.reactionSteps = ReactionSteps();
  if (human)
    view.uncertaintySteps = static_cast<std::int64_t>(
        std::llround(humanSpreadSeconds * HUMAN_CAUTION / Engine::Runtime::Current().FixedDeltaTime()));
  view.dropSteps = DropSteps();
  view.lookAheadRings = lookAheadRings;
  view.enabled = ball->isEnabled;
  view.ringsQueued = tower && tower->PlatformsQueueCount() > 0;
  view.dropping = ball->IsDropping();
  if (view.dropping)
    view.dropCheck = static_cast<std::int64_t>(ball->DropStartStep() + static_cast<std::uint64_t>(view.dropSteps)) -
                     static_cast<std::int64_t>(ball->StartStep());
  view.comboReached = ball->isComboReached;
  view.fingerDown = intendedDown;
  view.actionPending = !pending.empty();
  if (!pending.empty() && pending.back().down) view.pendingPress = pending.back().step;
  if (!intendedDown) {
    view.slipping = Slipping();
    view.headHasObstacle = view.slipping && HeadHasObstacle();
  }
  view.unsafe = [this, now](std::int64_t check, int depth) { return UnsafeCheck(now, check, depth); };
  view.obstacleUnderBall = [this, now](std::int64_t at) { return SlipObstacle(now, at); };
  return view;
}

bool AutoplayDriver::HeadHasObstacle() const {
  PlayerController* ball = player.Get();
  LevelController* tower = ball ? ball->levelController : nullptr;
  const Platforms* ring = tower ? tower->QueuedPlatform(0) : nullptr;
  if (!ring || !tower->level || ring->platformIndex < 0 || ring->platformIndex >= tower->level->RingCount()) return false;
  const auto& bytes = tower->level->levelPlatformsData[static_cast<std::size_t>(ring->platformIndex)].data;
  return std::find(bytes.begin(), bytes.end(), SEGMENT_OBSTACLE) != bytes.end();
}

bool AutoplayDriver::SlipObstacle(std::int64_t now, std::int64_t pressStep) const {
  PlayerController* ball = player.Get();
  LevelController* tower = ball ? ball->levelController : nullptr;
  const Platforms* ring = tower ? tower->QueuedPlatform(0) : nullptr;
  if (!ring || ring->IsSquashing()) return false;
  // An obstacle under the ball when the press lands, as the ball's own test will see it.
  const float yaw = static_cast<float>(pressStep - now) * tower->SpinPerStep();
  return ring->IsObstacleAt(ball->GroundProbe(ring), SLIP_PROBE_RADIUS, yaw);
}

bool AutoplayDriver::UnsafeCheck(std::int64_t now, std::int64_t check, int depth) const {
  PlayerController* ball = player.Get();
  LevelController* tower = ball ? ball->levelController : nullptr;
  if (!tower) return true;
  const Platforms* ring = tower->QueuedPlatform(depth);
  if (!ring) return false;  // past the last ring: nothing to hit
  // A squashed ring is wider for a moment; a player waits for it to settle.
  if (ring->IsSquashing()) return true;
  const float yaw = static_cast<float>(check - now) * tower->SpinPerStep();
  return ring->IsObstacleAt(ball->GroundProbe(ring), SAFETY_RADIUS, yaw);
}

// ---------------------------------------------------------------------------------------------
// The finger on the screen

void AutoplayDriver::DispatchNow(int type, glm::vec2 point) {
  Engine::PointerEvent event;
  event.type = static_cast<Engine::PointerEvent::Type>(type);
  event.position = point;
  event.pointerId = 0;
  Engine::InputQueue& input = Engine::Runtime::Current().Input();
  input.Push(event);
  // At the step boundary, not at the next frame's start: the press must reach the ball at the
  // step it was decided for, whatever the frame rate.
  input.Dispatch();
}

bool AutoplayDriver::ZonePoint(MouseDownZone& zone, glm::vec2& point) {
  if (!pressPointKnown) {
    // The zone's centre, from a fresh layout of its canvas.
    if (auto* canvas = zone.GetComponentInParent<Engine::UI::Canvas>()) canvas->Rebuild();
    if (!autoplay::ScreenCentre(zone, pressPoint)) {
      pressPoint = {static_cast<float>(Engine::Runtime::Current().ScreenWidth()) * 0.5f,
                    static_cast<float>(Engine::Runtime::Current().ScreenHeight()) * 0.5f};
    }
    pressPointKnown = true;
  }
  point = pressPoint;
  return true;
}

bool AutoplayDriver::Apply(bool down) {
  PlayerController* ball = player.Get();
  if (!ball) return false;
  if (!down) {
    if (!fingerDown) return true;
    fingerDown = false;
    MouseDownZone* zone = pressedZone.Get();
    pressedZone.Reset();
    if (!zone) {
      ball->MouseUp();
      return true;
    }
    fingerArrived = false;
    DispatchNow(static_cast<int>(Engine::PointerEvent::Type::Up), pressPoint);
    // A press handed to the zone directly (a replay under a page) has no pointer to lift.
    if (!fingerArrived) zone->OnPointerUp({pressPoint, 0});
    return true;
  }

  if (fingerDown) return true;
  if (!zoneLooked) {
    zoneLooked = true;
    inputZone = Engine::Runtime::Current().FindObjectOfType<MouseDownZone>();
  }
  MouseDownZone* zone = inputZone.Get();
  if (!zone) {
    // A scene without an input zone (a bare test scene): straight to the ball.
    fingerDown = true;
    ball->MouseDown();
    return true;
  }
  glm::vec2 point;
  ZonePoint(*zone, point);
  fingerArrived = false;
  DispatchNow(static_cast<int>(Engine::PointerEvent::Type::Down), point);
  if (fingerArrived) {
    fingerDown = true;
    pressedZone = zone;
    pressBlocked = false;
    return true;
  }
  // The press landed on something over the play field (a page, an ad): take the finger away
  // without a click, as a finger that slides off does.
  DispatchNow(static_cast<int>(Engine::PointerEvent::Type::Cancel), point);
  if (mode == Mode::Replay) {
    // The recorded press did reach the ball: replay it there.
    if (!coveredWarned) Engine::Log::Warning("[Autoplay] Replay press under a page; handed to the input zone directly.");
    coveredWarned = true;
    fingerArrived = false;
    zone->OnPointerDown({point, 0});
    fingerDown = true;
    pressedZone = zone;
    return true;
  }
  pressBlocked = true;
  return false;
}

void AutoplayDriver::FinishPlay(std::int64_t now) {
  PlayerController* ball = player.Get();
  playActive = false;
  if (fingerDown) Apply(false);
  pending.clear();
  intendedDown = false;
  pressBlocked = false;
  pages.Pause();
  if (playReported) return;
  playReported = true;

  PlayReport report;
  LevelController* tower = ball ? ball->levelController : nullptr;
  const Level* level = tower ? tower->level : nullptr;
  report.levelIndex = GameController::instance ? GameController::CurrentLevelIndex() : -1;
  if (level) {
    report.rings = level->RingCount();
    for (const LevelBytes& ring : level->levelPlatformsData)
      for (std::uint8_t b : ring.data) report.obstacles += b == SEGMENT_OBSTACLE;
    report.ringsBroken = tower->RingsBroken();
  }
  report.score = GameController::Score();
  report.won = ball && ball->HasWon();
  report.died = ball && ball->HasDied();
  report.slipped = report.died && Slipping();
  if (report.slipped) slipped = true;  // one slip per play: after a revive it plays with care
  report.revives = playRevives;
  const double step = Engine::Runtime::Current().FixedDeltaTime();
  report.secondsPlayed = firstPressStep >= 0 ? static_cast<double>(now - firstPressStep) * step : 0.0;
  report.timeLimit = TimerController::TimeLimit(report.levelIndex + 1);
  report.steps = now;
  reports.push_back(report);
  if (mode == Mode::Replay && timeline.AtEnd()) replayFinished = true;
  if (!recordFile.empty()) SaveRecord();
  if (onPlayEnded) onPlayEnded(report);
}

void AutoplayDriver::OnDestroy() {
  if (!recordFile.empty()) SaveRecord();
}

bool AutoplayDriver::SaveRecord() {
  if (!record || recordFile.empty()) return false;
  std::string error;
  if (record->Save(recordFile, &error)) return true;
  Engine::Log::Error("[Autoplay] " + error);
  return false;
}

// ---------------------------------------------------------------------------------------------
// The pages

bool AutoplayDriver::WantsPages() const {
  if (!playPages || mode == Mode::Watch || fingerDown) return false;
  if (playActive) return pressBlocked;
  if (replayFinished) return false;
  if (PlaysFinished() == 0) return true;
  if (!continueAfterPlay) return false;
  return maxPlays <= 0 || PlaysFinished() < maxPlays;
}

void AutoplayDriver::Update() {
  if (!WantsPages()) {
    pages.Pause();
    return;
  }
  autoplay::PageTapper::Player looker;
  looker.pageReactionSeconds = pageReactionSeconds;
  looker.adPatienceSeconds = adPatienceSeconds;
  looker.reviveChance = reviveChance;
  looker.multiplyChance = multiplyChance;
  looker.mayRevive = mode != Mode::Replay;
  // A replay declines only an offer its recording declined.
  looker.maySkipRevive = !(mode == Mode::Replay && timeline.ReviveLeft());
  looker.inGame = static_cast<bool>(player);
  looker.draw = [this](double chance) { return Draw(chance); };
  const std::string tapped = pages.Look(Engine::Runtime::Current().RealTime(), tapRules, looker);
  if (!tapped.empty() && onTap) onTap(tapped);
}
