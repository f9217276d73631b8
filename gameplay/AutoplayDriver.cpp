#include "gameplay/AutoplayDriver.h"

#include <cmath>

#include "gameplay/GameController.h"
#include "gameplay/LevelController.h"
#include "gameplay/MouseDownZone.h"
#include "gameplay/Platforms.h"
#include "gameplay/PlayerController.h"
#include "gameplay/UIController.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Random.h"

namespace {
// The probe the driver looks with: a little wider than the ground test, so that a segment
// edge turning in during the reaction delay is seen as an obstacle.
constexpr float SAFETY_RADIUS = PlayerController::GROUND_TEST_RADIUS + 0.03f;
// Checks beyond the first unpreventable one that a release also keeps clear of.
constexpr int RELEASE_MARGIN_STEPS = 2;
}  // namespace

void AutoplayDriver::Awake() {}

void AutoplayDriver::OnEnable() {
  StartCoroutine(StepBoundary());
  // Before the input dispatch (order -1000): a new play is tracked before a real press of its
  // first frame arrives, and presses due at a play's start (before its first step) land here.
  beforeFrameSystem = Engine::Runtime::Current().AddSystem(Engine::FramePhase::BeforeFrame, -1100, [this] { AtBoundary(); });
}

void AutoplayDriver::OnDisable() {
  if (beforeFrameSystem) Engine::Runtime::Current().RemoveSystem(beforeFrameSystem);
  beforeFrameSystem = 0;
  if (PlayerController* ball = player.Get(); ball && fingerSubscription) ball->onFingerInput.Unsubscribe(fingerSubscription);
  fingerSubscription = 0;
  player.Reset();
}

// Each pass re-queues itself at the end of the routine list, so it resumes after every other
// routine of the step: the same point at which a real press lands between two frames.
Engine::Routine AutoplayDriver::StepBoundary() {
  co_await Engine::WaitForFixedUpdate();
  AtBoundary();
  StartCoroutine(StepBoundary());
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

void AutoplayDriver::TrackPlay() {
  PlayerController* current = PlayerController::instance;
  if (!current || current == player.Get()) return;
  if (PlayerController* old = player.Get(); old && fingerSubscription) old->onFingerInput.Unsubscribe(fingerSubscription);
  player = current;
  pending.clear();
  intendedDown = fingerDown = false;
  lastBoundary = -1;
  playActive = true;
  playReported = false;
  continued = false;
  firstPressStep = -1;
  recordPlay = nullptr;
  if (record) recordPlay = &record->BeginPlay(-1, GameController::Score());
  if (record && record->plays.size() == 1) {
    record->seed = Engine::Random::Seed();
    record->fixedDelta = Engine::Runtime::Current().FixedDeltaTime();
  }
  fingerSubscription = current->onFingerInput.Subscribe([this](bool down) {
    const std::int64_t step = PlayStep();
    if (down && firstPressStep < 0) firstPressStep = step;
    if (record && recordPlay) {
      // Repeated presses or releases change nothing in the ball; keep the file minimal.
      if (!recordPlay->events.empty() && recordPlay->events.back().down == down) return;
      if (recordPlay->events.empty() && !down) return;
      record->Add(step, down);
    }
  });
  if (mode == Mode::Replay) {
    if (playsStarted++ > 0) ++replayPlay;
    replayEvent = 0;
  }
}

void AutoplayDriver::AtBoundary() {
  TrackPlay();
  if (!player) return;
  const std::int64_t now = PlayStep();
  if (now == lastBoundary) return;
  lastBoundary = now;
  if (recordPlay && recordPlay->levelIndex < 0 && GameController::instance && GameController::instance->CurrentLevel()) {
    recordPlay->levelIndex = GameController::CurrentLevelIndex();
    recordPlay->startScore = GameController::Score();
  }

  if (playActive) {
    const bool ended = (GameController::instance && GameController::instance->PlayEnded()) || player->HasWon() ||
                       player->HasDied();
    if (ended) {
      FinishPlay(now);
    } else if (mode == Mode::Replay) {
      FeedReplay(now);
    } else if (mode == Mode::Autoplay) {
      Decide(now);
    }
  } else if (GameController::instance && !GameController::instance->PlayEnded() && !player->HasDied()) {
    // A granted revive reopens the play.
    playActive = true;
    playReported = false;
    pending.clear();
    intendedDown = fingerDown = false;
  }
}

void AutoplayDriver::FeedReplay(std::int64_t now) {
  if (!replay || replayPlay >= replay->plays.size()) return;
  const auto& events = replay->plays[replayPlay].events;
  while (replayEvent < events.size() && events[replayEvent].step <= now) {
    if (events[replayEvent].step < now)
      Engine::Log::Warning("[Autoplay] Replay event came late (the play started after its step).");
    Apply(events[replayEvent].down);
    ++replayEvent;
  }
}

void AutoplayDriver::Decide(std::int64_t now) {
  // Actions decided earlier land now, then the driver looks again.
  while (!pending.empty() && pending.front().step <= now) {
    Apply(pending.front().down);
    pending.erase(pending.begin());
  }
  const std::int64_t reaction = ReactionSteps();
  const std::int64_t lands = now + reaction;
  if (!intendedDown) {
    // A release still in flight leaves the ball dropping until it lands: look again then.
    if (pending.empty() && SafeToPress(now, lands)) {
      intendedDown = true;
      if (reaction == 0) Apply(true);
      else pending.push_back({lands, true});
    }
  } else if (MustRelease(now, lands)) {
    intendedDown = false;
    if (reaction == 0) Apply(false);
    else pending.push_back({lands, false});
  }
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

bool AutoplayDriver::SafeToPress(std::int64_t now, std::int64_t pressStep) const {
  PlayerController* ball = player.Get();
  if (!ball || !ball->isEnabled || !ball->levelController || ball->levelController->PlatformsQueueCount() == 0)
    return false;
  // With the finger up a drop under way still completes, and its break may squash the next
  // ring: look again once the ball rests.
  if (ball->IsDropping()) return false;
  const std::int64_t check = pressStep;
  const int depth = 0;
  const std::int64_t drop = DropSteps();
  for (int k = 0; k <= lookAheadRings; ++k)
    if (UnsafeCheck(now, check + k * drop, depth + k)) return false;
  return true;
}

bool AutoplayDriver::MustRelease(std::int64_t now, std::int64_t releaseStep) const {
  PlayerController* ball = player.Get();
  if (!ball || !ball->isEnabled) return true;
  const std::int64_t drop = DropSteps();
  // The coming checks with the finger held: the drop under way completes and its ring breaks,
  // or a press still in flight starts at its landing step.
  std::int64_t check;
  int depth;
  if (ball->IsDropping()) {
    check = static_cast<std::int64_t>(ball->DropStartStep() + static_cast<std::uint64_t>(drop)) -
            static_cast<std::int64_t>(ball->StartStep());
    depth = 1;
  } else if (!pending.empty() && pending.back().down) {
    check = pending.back().step;
    depth = 0;
  } else {
    return true;  // held but not dropping: over an obstacle's grace, or nothing below
  }
  // A release landing at releaseStep stops every check after it; waiting one more boundary
  // would let the check at releaseStep + 1 through, so that one (and a small margin) decides.
  const std::int64_t last = releaseStep + 1 + RELEASE_MARGIN_STEPS;
  for (; check <= last; check += drop, ++depth) {
    if (check <= releaseStep) continue;  // already committed
    if (UnsafeCheck(now, check, depth)) return true;
  }
  return false;
}

void AutoplayDriver::Apply(bool down) {
  PlayerController* ball = player.Get();
  if (!ball) return;
  fingerDown = down;
  Engine::UI::PointerEventData event;
  event.position = glm::vec2(static_cast<float>(Engine::Runtime::Current().ScreenWidth()) * 0.5f,
                             static_cast<float>(Engine::Runtime::Current().ScreenHeight()) * 0.6f);
  if (MouseDownZone* zone = Engine::Runtime::Current().FindObjectOfType<MouseDownZone>()) {
    if (down) zone->OnPointerDown(event);
    else zone->OnPointerUp(event);
  } else if (down) {
    ball->MouseDown();
  } else {
    ball->MouseUp();
  }
}

void AutoplayDriver::FinishPlay(std::int64_t now) {
  PlayerController* ball = player.Get();
  playActive = false;
  if (fingerDown) Apply(false);
  pending.clear();
  intendedDown = false;
  playEndedAt = Engine::Runtime::Current().GameTime();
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
    report.ringsBroken = report.rings - (tower->lastSpawnedPlatformIndex + 1) - tower->PlatformsQueueCount();
  }
  report.score = GameController::Score();
  report.won = ball && ball->HasWon();
  report.died = ball && ball->HasDied();
  const double step = Engine::Runtime::Current().FixedDeltaTime();
  report.secondsPlayed = firstPressStep >= 0 ? static_cast<double>(now - firstPressStep) * step : 0.0;
  report.timeLimit = (report.levelIndex + 1) * 3 + 27;
  report.steps = now;
  reports.push_back(report);
  if (mode == Mode::Replay && replay && replayPlay + 1 >= replay->plays.size()) replayFinished = true;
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

void AutoplayDriver::Update() {
  if (playActive || !player || continued || !continueAfterPlay) return;
  if (mode == Mode::Watch) return;
  if (replayFinished) return;
  if (maxPlays > 0 && PlaysFinished() >= maxPlays) return;
  if (Engine::Runtime::Current().GameTime() < playEndedAt + continueDelaySeconds) return;
  Continue();
}

void AutoplayDriver::Continue() {
  continued = true;
  // Like a player: decline a revive offer, then replay (or go on after a win).
  if (UIController* ui = Engine::Runtime::Current().FindObjectOfType<UIController>();
      ui && ui->IsReviveCountdownRunning())
    ui->SkipRevive();
  if (GameController::instance) GameController::instance->ReplayLevelButton();
}
