#include "app/modules/AutoplayDriver.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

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
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/RectTransform.h"

namespace {
// The probe the driver looks with: a little wider than the ground test, so that a segment
// edge turning in during the reaction delay is seen as an obstacle.
constexpr float SAFETY_RADIUS = PlayerController::GROUND_TEST_RADIUS + 0.03f;
// Checks beyond the first unpreventable one that a release also keeps clear of.
constexpr int RELEASE_MARGIN_STEPS = 2;
// How often the driver looks at the pages, and how long it lets a page react to a tap before
// looking again (real seconds).
constexpr double LOOK_INTERVAL = 0.1;
constexpr double TAP_SETTLE = 0.3;
// A page run that offers nothing to tap for this long is reported once in the log.
constexpr double STUCK_SECONDS = 30.0;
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

// The object that takes a press landing on `graphic`: the nearest one upwards with an enabled
// pointer receiver, within its canvas (as the event system finds it).
Engine::GameObject* ReceiverOf(Engine::UI::Graphic* graphic) {
  if (!graphic) return nullptr;
  for (Engine::Transform* t = &graphic->transform(); t; t = t->Parent()) {
    for (const auto& component : t->gameObject().Components())
      if (component->IsActiveAndEnabled() && dynamic_cast<Engine::UI::PointerReceiver*>(component.get()))
        return &t->gameObject();
    if (t->gameObject().GetComponent<Engine::UI::Canvas>()) break;
  }
  return nullptr;
}

// The centre of an interface object in screen pixels (origin top-left, as pointer events
// give them), from its canvas's last layout.
bool ScreenCentre(const Engine::Component& on, glm::vec2& point) {
  auto* rect = on.GetComponent<Engine::UI::RectTransform>();
  auto* canvas = on.GetComponentInParent<Engine::UI::Canvas>();
  if (!rect || !canvas) return false;
  const auto corners = rect->ScreenCorners();
  const glm::vec2 centre = (corners[0] + corners[2]) * 0.5f;
  point = {centre.x, static_cast<float>(canvas->ScreenSize().y) - centre.y};
  return std::isfinite(point.x) && std::isfinite(point.y);
}

}  // namespace

std::vector<AutoplayDriver::TapRule> AutoplayDriver::PlayerTapRules() {
  using Role = TapRule::Role;
  return {
      // An ad card: a viewer closes it; the driver does when nobody else has for a while.
      {"Close Button", Role::Page, -2.0},
      // The 30-level challenge page (and its failed notice) before a play.
      {"Play Button", Role::Page},
      // The win panel's rewards: level coins (maybe tripled by a video), the lucky wheel, the
      // big reward after the last level.
      {"Collect x3 Button", Role::Multiply},
      {"Collect Button", Role::Page},
      {"Lucky Wheel Button", Role::Page},
      {"Big Reward Button", Role::Page},
      // The lucky wheel: turn, then claim (maybe tripled); leave when it cannot turn.
      {"Turn Button", Role::Page},
      {"Reward 2x Button", Role::Multiply},
      {"Claim Button", Role::Page},
      {"Skip Button", Role::Page, 8.0},
      // The revive offer, then the game-over panel.
      {"ReviveButton", Role::Revive},
      {"SkipReviveButton", Role::SkipRevive},
      {"ReplayButton", Role::Page},
      // The win panel's own way on, when no reward page covers it.
      {"NextLevelButton", Role::Page, 4.0},
  };
}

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
    replayPlay = static_cast<std::size_t>(number);
    replayEvent = replayRevive = 0;
    if (replay && replayPlay < replay->plays.size()) seed = replay->plays[replayPlay].seed;
  } else if (reseedPlays) {
    seed = PlaySeed(number);
  }
  if (seed) Engine::Random::InitState(*seed);

  slipped = false;
  // Drawn in every mode, so a replay makes the same page choices as its recording.
  const bool slip = Draw(slipChance);
  slipPlanned = mode == Mode::Autoplay && slip;
  slipAfterRings = 2 + static_cast<int>(NextChoice() % 12);

  recordPlay = nullptr;
  if (record) {
    recordPlay = &record->BeginPlay(-1, GameController::Score());
    recordPlay->seed = seed;
    if (record->plays.size() == 1) {
      record->seed = runSeed;
      record->fixedDelta = Engine::Runtime::Current().FixedDeltaTime();
    }
  }
  fingerSubscription = current->onFingerInput.Subscribe([this](bool down) {
    fingerArrived = true;
    const std::int64_t step = PlayStep();
    if (down && firstPressStep < 0) firstPressStep = step;
    if (record && recordPlay) {
      // Repeated presses or releases change nothing in the ball; keep the file minimal.
      if (!recordPlay->events.empty() && recordPlay->events.back().down == down) return;
      if (recordPlay->events.empty() && !down) return;
      recordPlay->events.push_back({step, down});
    }
  });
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

  if (!playActive && mode == Mode::Replay) GrantRecordedRevive(now);
  CheckRevive(now);
  if (!playActive) return;
  const bool ended = (GameController::instance && GameController::instance->PlayEnded()) || player->HasWon() ||
                     player->HasDied();
  if (ended) {
    FinishPlay(now);
  } else if (mode == Mode::Replay) {
    FeedReplay(now);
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
  if (recordPlay) recordPlay->revives.push_back(now);
  Engine::Log::Info(fmt::format("[Autoplay] Revived after step {}", now));
}

void AutoplayDriver::GrantRecordedRevive(std::int64_t now) {
  if (!replay || replayPlay >= replay->plays.size()) return;
  const auto& revives = replay->plays[replayPlay].revives;
  if (replayRevive >= revives.size() || revives[replayRevive] > now) return;
  const std::int64_t step = revives[replayRevive++];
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
  const std::int64_t reaction = ReactionSteps();
  const std::int64_t lands = now + reaction;
  if (!intendedDown) {
    // A release still in flight leaves the ball dropping until it lands: look again then.
    // A slip is a press on purpose onto the obstacle coming under the resting ball, once a
    // full combo meter (which smashes obstacles) has drained.
    // A ring without obstacles offers nothing to slip on: it is played as usual.
    const bool slipping = Slipping();
    if (slipping && player->isComboReached) return;
    const bool waitForSlip = slipping && HeadHasObstacle();
    if (pending.empty() && (waitForSlip ? SlipPress(now, lands) : SafeToPress(now, lands))) {
      intendedDown = true;
      if (reaction == 0) {
        if (!Apply(true)) {
          intendedDown = false;
          retryPressAt = now + BLOCKED_RETRY_STEPS;
        }
      } else {
        pending.push_back({lands, true});
      }
    }
  } else if (MustRelease(now, lands)) {
    intendedDown = false;
    if (reaction == 0) Apply(false);
    else pending.push_back({lands, false});
  }
}

bool AutoplayDriver::HeadHasObstacle() const {
  PlayerController* ball = player.Get();
  LevelController* tower = ball ? ball->levelController : nullptr;
  const Platforms* ring = tower ? tower->QueuedPlatform(0) : nullptr;
  if (!ring || !tower->level || ring->platformIndex < 0 || ring->platformIndex >= tower->level->RingCount()) return false;
  const auto& bytes = tower->level->levelPlatformsData[static_cast<std::size_t>(ring->platformIndex)].data;
  return std::find(bytes.begin(), bytes.end(), SEGMENT_OBSTACLE) != bytes.end();
}

bool AutoplayDriver::SlipPress(std::int64_t now, std::int64_t pressStep) const {
  PlayerController* ball = player.Get();
  LevelController* tower = ball ? ball->levelController : nullptr;
  if (!tower || !ball->isEnabled || ball->IsDropping() || ball->isComboReached) return false;
  const Platforms* ring = tower->QueuedPlatform(0);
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
    if (!ScreenCentre(zone, pressPoint)) {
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
  nothingToTapSince = -1;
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
  if (mode == Mode::Replay && replay && replayPlay + 1 >= replay->plays.size() &&
      (replayPlay >= replay->plays.size() || replayRevive >= replay->plays[replayPlay].revives.size()))
    replayFinished = true;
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
    nothingToTapSince = -1;
    return;
  }
  const double now = Engine::Runtime::Current().RealTime();
  if (now < nextLookAt) return;
  nextLookAt = now + LOOK_INTERVAL;
  LookAtPages();
}

void AutoplayDriver::LookAtPages() {
  Engine::Runtime& runtime = Engine::Runtime::Current();
  const double now = runtime.RealTime();
  std::erase_if(seen, [](const SeenButton& entry) { return !entry.button; });
  std::vector<bool> wasPresent;
  wasPresent.reserve(seen.size());
  for (SeenButton& entry : seen) {
    wasPresent.push_back(entry.present);
    entry.present = false;
  }

  // What a player sees: the buttons of the rules that are on top where they are drawn.
  bool laidOut = false;
  for (Engine::UI::Button* button : runtime.FindObjectsOfType<Engine::UI::Button>()) {
    if (!button->IsActiveAndEnabled() || !button->Interactable()) continue;
    const std::string& name = button->gameObject().Name();
    std::size_t rule = 0;
    while (rule < tapRules.size() && tapRules[rule].button != name) ++rule;
    if (rule == tapRules.size()) continue;
    if (!laidOut) {
      Engine::UI::EventSystem::Of(runtime).RaycastAll({0.0f, 0.0f});  // lays every canvas out
      laidOut = true;
    }
    glm::vec2 centre;
    if (!ScreenCentre(*button, centre)) continue;
    if (ReceiverOf(Engine::UI::EventSystem::Of(runtime).RaycastAll(centre)) != &button->gameObject()) continue;
    auto it = std::find_if(seen.begin(), seen.end(), [&](const SeenButton& e) { return e.button.Get() == button; });
    if (it == seen.end()) {
      SeenButton entry;
      entry.button = button;
      entry.rule = rule;
      entry.since = now;
      entry.present = true;
      seen.push_back(entry);
    } else {
      if (!wasPresent[static_cast<std::size_t>(it - seen.begin())]) it->since = now;
      it->present = true;
    }
  }

  SeenButton* best = nullptr;
  for (SeenButton& entry : seen) {
    if (!entry.present || entry.tapped) continue;
    const TapRule& rule = tapRules[entry.rule];
    const double wait = rule.seenSeconds >= 0.0    ? rule.seenSeconds
                        : rule.seenSeconds <= -2.0 ? adPatienceSeconds
                                                   : pageReactionSeconds;
    if (now - entry.since + 1e-9 < wait) continue;
    bool allowed = true;
    switch (rule.role) {
      case TapRule::Role::Page: break;
      case TapRule::Role::Revive:
      case TapRule::Role::Multiply:
        if (rule.role == TapRule::Role::Revive && mode == Mode::Replay) {
          allowed = false;
          break;
        }
        if (!entry.decided) {
          entry.decided = true;
          entry.take = Draw(rule.role == TapRule::Role::Revive ? reviveChance : multiplyChance);
        }
        allowed = entry.take;
        break;
      case TapRule::Role::SkipRevive:
        // A replay declines only an offer its recording declined.
        allowed = !(mode == Mode::Replay && replay && replayPlay < replay->plays.size() &&
                    replayRevive < replay->plays[replayPlay].revives.size());
        break;
    }
    if (allowed && (!best || entry.rule < best->rule)) best = &entry;
  }

  if (!best) {
    if (nothingToTapSince < 0) nothingToTapSince = now;
    // Only in the game: before it (the start scene's login) the manual clock races ahead.
    if (!stuckWarned && player && now - nothingToTapSince > STUCK_SECONDS) {
      stuckWarned = true;
      Engine::Log::Warning(fmt::format("[Autoplay] Nothing to tap for {:.0f} s", STUCK_SECONDS));
    }
    return;
  }
  nothingToTapSince = -1;
  stuckWarned = false;

  Engine::UI::Button* button = best->button.Get();
  glm::vec2 centre;
  if (!button || !ScreenCentre(*button, centre)) return;
  best->tapped = true;
  const std::string name = button->gameObject().Name();
  ++taps[name];
  // A tap as the platform delivers one: into the input queue, dispatched at the next frame.
  Engine::PointerEvent press;
  press.type = Engine::PointerEvent::Type::Down;
  press.position = centre;
  runtime.Input().Push(press);
  press.type = Engine::PointerEvent::Type::Up;
  runtime.Input().Push(press);
  nextLookAt = now + TAP_SETTLE;
  Engine::Log::Info("[Autoplay] Tap " + name);
  if (onTap) onTap(name);
}
