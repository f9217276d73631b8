/*
 * Drives the in-play read-outs and the result panels of a play. Init sets the ring count and the
 * first texts; the ball's events, subscribed in OnEnable and dropped in OnDisable, then move the
 * progress bar and score and start the level timer. A game over opens either the revive offer,
 * with a countdown routine, or the ordinary panel. An offer that runs out or is skipped comes back
 * through ShowGameOverPanel(false). The countdown shares its handle and the rewarded-video flag
 * with the methods that stop it, so those two are reset together.
 */
#include "gameplay/UIController.h"

#include <cmath>
#include <string>

#include "gameplay/GameController.h"
#include "gameplay/GamePorts.h"
#include "gameplay/Platforms.h"
#include "gameplay/PlayerController.h"
#include "gameplay/TimerController.h"
#include "platform/ads/ConsoliAds.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/Time.h"
#include "services/Multilanguage.h"
#include "services/MultilanguageText.h"
#include "services/ShareController.h"

namespace {

constexpr const char* LEVEL_WORD_KEY = "game.level";
// As the routine scheduler compares clocks: frames of exact binary fractions sum without drift,
// others may fall a hair short of a whole second.
constexpr double TIME_EPSILON = 1e-7;

// An unassigned reference is skipped here and in SetText, so a scene may leave out panels or
// labels.
void SetActive(Engine::GameObject* object, bool active) {
  if (object) object->SetActive(active);
}

void SetText(Engine::UI::Text* label, const std::string& value) {
  if (label) label->SetText(value);
}


}  // namespace

void UIController::OnEnable() {
  // Without a ball nothing is subscribed, so the timer is not begun from here and the progress bar
  // stays where Init put it.
  if (!playerController) return;
  gameStartedSubscription = Engine::EventSubscription(playerController->onGameStarted, [this] { OnGameStarted(); });
  destructSubscription = Engine::EventSubscription(playerController->onPlayerDestructPlatform,
                                                   [this](Platforms* platform) { OnPlayerDestructPlatform(platform); });
}

void UIController::OnDisable() {
  gameStartedSubscription.Reset();
  destructSubscription.Reset();
  StopWatchingRewardedVideos();
}

void UIController::Start() {
  ShowGameUIPanel();
  HideAfterPlayUIPanel();
  // The win panel's level line is a word with the number in it: said again in a new language.
  if (levelText) Corvane::MultilanguageRefresh::Attach(levelText->gameObject(), [this] { ShowLevelWord(); });
}

void UIController::Init(int levelID, int totalPlatforms, int score) {
  // Kept as the divisor for the progress bar; until it is above zero, OnPlayerDestructPlatform
  // leaves the bar alone.
  totalPlatformsCount = totalPlatforms;
  SetText(currentLevelText, std::to_string(levelID));
  SetText(nextLevelText, std::to_string(levelID + 1));
  SetText(scoreText, std::to_string(score));
  if (levelProgressImage) levelProgressImage->SetFillAmount(0.0f);
}

void UIController::OnGameStarted() {
  SetActive(tapToPlayObject, false);
  if (TimerController::instance) TimerController::instance->BeginTimer();
}

void UIController::OnPlayerDestructPlatform(Platforms* platform) {
  if (levelProgressImage && platform && totalPlatformsCount > 0) {
    // The fill grows as the ring index falls: with 20 rings, breaking index 5 gives 1 - 5/20 =
    // 0.75, and index 0 fills the bar. The casts keep the division from truncating to 0.
    levelProgressImage->SetFillAmount(1.0f - static_cast<float>(platform->platformIndex) /
                                                 static_cast<float>(totalPlatformsCount));
  }
  SetText(scoreText, std::to_string(GameController::Score()));
}

void UIController::ShowGameUIPanel() { SetActive(gameUIPanel, true); }
void UIController::HideGameUIPanel() { SetActive(gameUIPanel, false); }
void UIController::ShowAfterPlayUIPanel() { SetActive(AfterPlayUIPanel, true); }
void UIController::HideAfterPlayUIPanel() { SetActive(AfterPlayUIPanel, false); }

// Changes panels only. A running revive countdown goes on until DisableReviveCoroutine or
// SkipRevive stops it, and on running out it would open the ordinary panel and take a life.
void UIController::DisableGameOverPanel() {
  SetActive(gameOverPanel, false);
  ShowGameUIPanel();
  HideAfterPlayUIPanel();
}

void UIController::ShowGameOverPanel(bool showRevive) {
  HideGameUIPanel();
  SetActive(gameOverPanel, true);
  SetActive(reviveGameOverPanel, false);
  SetActive(defaultGameOverPanel, false);
  if (showRevive) {
    SetActive(reviveGameOverPanel, true);
    // Must come before WatchRewardedVideos, because stopping also drops the video subscriptions.
    // It also keeps an earlier countdown from running beside the new one.
    StopReviveCountdown();
    WatchRewardedVideos();
    reviveCoroutine = StartCoroutine(ReviveCountdown());
    return;
  }
  GameController::CloseReviveOffer();
  SetActive(defaultGameOverPanel, true);
  SetText(resultScoreText, "0");
  SetText(bestScoreText, std::to_string(GameController::BestScore()));
  SetActive(newBestObject, GameController::IsNewBest());
  if (resultScoreText) StartCoroutine(CountUp(resultScoreText, GameController::Score(), SCORE_COUNT_UP_TIME));
  // The ordinary game-over panel is where a play costs its life.
  if (auto* app = GamePorts::Find<GamePorts::AppGameController>()) app->DecrementLives();
}

// Shows 6 at once, then one less per second; 0 stays up for its own second, so an untouched offer
// closes after about seven seconds, when the counter reaches -1.
Engine::Routine UIController::ReviveCountdown() {
  Engine::Runtime& runtime = Engine::Runtime::Current();
  int counter = REVIVE_COUNTDOWN_START;
  SetText(reviveTimer, std::to_string(counter));
  while (true) {
    // One second of game time, leaving out every frame in which a rewarded video was on screen.
    double deadline = runtime.GameTime() + 1.0;
    do {
      co_await Engine::NextFrame();
      // Moves the deadline on by the frame just counted, so the time left stays the same while a
      // video shows.
      if (rewardedVideoShowing) deadline += runtime.DeltaTime();
    } while (runtime.GameTime() + TIME_EPSILON < deadline);
    --counter;
    if (counter < 0) {
      // The handle is emptied before the panels change, so from here on IsReviveCountdownRunning
      // is false and StopReviveCountdown would not try to stop the routine calling it.
      reviveCoroutine = {};
      StopWatchingRewardedVideos();
      SetActive(reviveGameOverPanel, false);
      ShowGameOverPanel(false);
      co_return;
    }
    if (counter == REVIVE_SKIP_SHOWN_AT) SetActive(skipReviveButton, true);
    SetText(reviveTimer, std::to_string(counter));
  }
}

// The label must not be null; the caller checks. A duration of zero or less jumps to the final
// value on the next frame.
Engine::Routine UIController::CountUp(Engine::UI::Text* label, int value, float duration) {
  // The label already shows 0 on this first frame; from the next frame on it climbs linearly.
  label->SetText("0");
  float progress = 0.0f;
  while (true) {
    co_await Engine::NextFrame();
    progress += duration > 0.0f ? Engine::Time::DeltaTime() / duration : 1.0f;
    if (progress >= 1.0f) {
      // Written from the integer itself, so the last text is exact whatever the float steps added
      // up to.
      label->SetText(std::to_string(value));
      co_return;
    }
    // Nearest integer, halves to the even neighbour (the default rounding mode).
    const float shown = std::nearbyint(static_cast<float>(value) * progress);
    // For example, a score of 5 at half progress gives 2.5 and shows 2.
    label->SetText(std::to_string(static_cast<int>(shown)));
  }
}

bool UIController::IsReviveCountdownRunning() const {
  // A kept handle alone does not prove the routine is still alive, so the scheduler is asked too.
  return reviveCoroutine && Engine::Runtime::Current().Routines().IsRunning(reviveCoroutine);
}

void UIController::StopReviveCountdown() {
  if (reviveCoroutine) StopCoroutine(reviveCoroutine);
  reviveCoroutine = {};
  StopWatchingRewardedVideos();
}

void UIController::WatchRewardedVideos() {
  StopWatchingRewardedVideos();
  Engine::Ads::ConsoliAds* ads = Engine::Ads::ConsoliAds::Instance();
  // Without an ad service the flag stays false and the countdown never holds.
  if (!ads) return;
  videoShownSubscription = Engine::EventSubscription(ads->onRewardedVideoAdShownEvent,
                                                     [this](Engine::Ads::PlaceholderName) { rewardedVideoShowing = true; });
  videoClosedSubscription = Engine::EventSubscription(
      ads->onRewardedVideoAdClosedEvent, [this](Engine::Ads::PlaceholderName) { rewardedVideoShowing = false; });
}

void UIController::StopWatchingRewardedVideos() {
  videoShownSubscription.Reset();
  videoClosedSubscription.Reset();
  // With the closed event no longer heard, a flag left true would hold a countdown without end.
  rewardedVideoShowing = false;
}

void UIController::DisableReviveCoroutine() { StopReviveCountdown(); }

void UIController::SkipRevive() {
  // Stopped first, or the countdown would later run out and open the ordinary panel again, taking
  // a second life.
  StopReviveCountdown();
  SetActive(reviveGameOverPanel, false);
  ShowGameOverPanel(false);
}

void UIController::ShowWinPanel() {
  HideGameUIPanel();
  SetActive(winPanel, true);
  ShowLevelWord();
}

// Runs when the win panel opens and again on a language change; level index 0 reads as level 1.
void UIController::ShowLevelWord() {
  SetText(levelText, Corvane::Multilanguage::GetWord(LEVEL_WORD_KEY, std::to_string(GameController::CurrentLevelIndex() + 1)));
}

void UIController::HideWinPanel() {
  SetActive(winPanel, false);
  HideAfterPlayUIPanel();
}

void UIController::ShareButton() { Corvane::ShareController::ShareMessage(); }
