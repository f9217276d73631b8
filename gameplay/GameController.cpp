/*
 * Runs one play of a level, from building it out of stored progress to storing its result. Start
 * reads the level index, fills the tower and sets up player, interface, camera and ads; a loss or
 * a win then arrives through the static calls, which forward to the current instance. Both endings
 * share the playEnded flag, save before showing anything, and leave the delayed panel to a
 * routine. A revive reopens the same play, while replay reloads the scene, so what carries over to
 * the next play travels through the preference store.
 */
#include "gameplay/GameController.h"

#include "gameplay/AudioController.h"
#include "gameplay/AudioSettings.h"
#include "gameplay/CameraFollow.h"
#include "gameplay/GradientBackground.h"
#include "gameplay/Level.h"
#include "gameplay/LevelController.h"
#include "gameplay/LevelDatabase.h"
#include "gameplay/PlayerController.h"
#include "gameplay/PoolSimple.h"
#include "gameplay/ProjectData.h"
#include "gameplay/TimerController.h"
#include "gameplay/UIController.h"
#include "gameplay/GamePorts.h"
#include "services/AdsData.h"
#include "services/AdsManager.h"
#include "platform/render/Camera.h"
#include "platform/render/Material.h"
#include "platform/render/ParticleSystem.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/Time.h"
#include "platform/storage/PreferenceStore.h"
#include "services/GameSettingsPrefs.h"
#include "services/SceneLoader.h"

namespace {

Engine::PreferenceStore& Prefs() { return Engine::PreferenceStore::Current(); }

GamePorts::AppGameController* AppController() {
  return GamePorts::Find<GamePorts::AppGameController>();
}

// The interface controller of the loaded scenes, looked up by the result routines at the moment
// they show a panel (1.5 s after the play ended).
UIController* LoadedUIController() { return Engine::Runtime::Current().FindObjectOfType<UIController>(); }

}  // namespace

GameController::GameController() = default;
GameController::~GameController() = default;

// ---------------------------------------------------------------------------------------------
// Static accessors

int GameController::Score() { return instance ? instance->score : 0; }

void GameController::SetScore(int value) {
  if (instance) instance->score = value;
}

// Adds points but stops at the largest int. The limit is tested by subtraction because the sum
// itself could overflow: with score at MOST - 3 and 5 points, score exceeds MOST - 5, so it
// becomes MOST. Zero and negative points are ignored, which also keeps that subtraction in range.
void GameController::AddScore(int points) {
  if (!instance || points <= 0) return;
  constexpr int MOST = std::numeric_limits<int>::max();
  instance->score = instance->score > MOST - points ? MOST : instance->score + points;
}

int GameController::BestScore() { return instance ? instance->bestScore : 0; }

// Compares with the best as it stood at wake, not with bestScore: GameOverLocal raises bestScore
// to the score, and a comparison with that would turn false before the result panel appears.
bool GameController::IsNewBest() { return instance && instance->score > instance->bestAtStart; }

int GameController::CurrentLevelIndex() { return instance ? instance->currentLevelIndex : 0; }

std::shared_ptr<Engine::Material> GameController::DefaultPlatformMaterial() {
  return instance ? instance->defaultPlatformMaterial : nullptr;
}

std::shared_ptr<Engine::Material> GameController::ObstaclePlatformMaterial() {
  return instance ? instance->obstaclePlatformMaterial : nullptr;
}

void GameController::GameOver() {
  if (instance) instance->GameOverLocal();
}

void GameController::WinGame() {
  if (instance) instance->WinGameLocal();
}

void GameController::Revive() {
  if (instance) instance->ReviveLocal();
}

// Once the offer is closed, a late call to ReviveThePlayer is refused.
void GameController::CloseReviveOffer() {
  if (instance) instance->reviveOfferOpen = false;
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void GameController::Awake() {
  instance = this;
  // A win stores its score and a loss stores 0, so the score continues across won levels and
  // restarts after a loss.
  score = Prefs().GetInt(CURRENT_SCORE_PREFS_NAME, 0);
  bestScore = Prefs().GetInt(BEST_SCORE_PREFS_NAME, 0);
  bestAtStart = bestScore;
}

void GameController::Start() {
  Corvane::AudioController::PlayRandomMusic();

  if (!levelDatabase) {
    Engine::Log::Error("[GameController]: No level database is set; nothing to play.");
    return;
  }
  currentLevelIndex = Prefs().GetInt(LAST_LEVEL_PREFS_NAME, 0);
  currentLevel = levelDatabase->GetLevel(currentLevelIndex);
  if (!currentLevel) {
    // Past the last level: play starts over at the first one.
    currentLevelIndex = 0;
    currentLevel = levelDatabase->GetLevel(0);
    // Writes the wrapped index back so the store agrees with the level being played. The score is
    // left as it is and carries into the new round.
    Prefs().SetInt(LAST_LEVEL_PREFS_NAME, 0);
  }
  if (!currentLevel) {
    Engine::Log::Error("[GameController]: The level database holds no level; nothing to play.");
    return;
  }
  const int levelNumber = currentLevelIndex + 1;

  Engine::PrefabRef ringTemplate = currentLevel->levelPlatformType ? currentLevel->levelPlatformType->prefab : nullptr;
  // The pool has to exist before the level controller's Init, which receives a raw pointer to it;
  // ownership stays here.
  platformPool = std::make_unique<Corvane::PoolSimple>("Platform", ringTemplate, PLATFORMS_ON_START, true, nullptr);
  if (levelController) {
    levelController->Init(platformPool.get(), currentLevel);
    levelController->SpawnPlatforms(PLATFORMS_ON_START);
  }
  if (playerController) playerController->Init();
  // The interface gets the level number counted from 1, while the stored index counts from 0:
  // index 4 is shown as level 5.
  if (uiController) uiController->Init(levelNumber, currentLevel->RingCount(), score);

  if (GamePorts::AppGameController* app = AppController()) app->GetCurrentLevel(levelNumber);
  if (auto* rating = GamePorts::Find<GamePorts::RatingPrompt>()) rating->GetCurrentLevelForShowRatingScreen(levelNumber);

  Engine::Camera* mainCamera = Engine::Camera::Main();
  if (projectData && projectData->isOrthographicCamera && mainCamera) mainCamera->orthographic = true;
  if (const auto& preset = currentLevel->levelColorPreset) {
    if (gradientBackground) gradientBackground->SetColor(preset->cameraStartColor, preset->cameraEndColor);
    if (mainCamera) mainCamera->backgroundColor = preset->cameraStartColor;
  }
  if (cameraFollow) cameraFollow->Init();

  if (adsSettings) {
    // Interstitial and rewarded video are requested at level start, well ahead of the moment they
    // may be shown; ReplayLevelButton shows the interstitial.
    Corvane::AdsManager::RequestInterstitial(adsSettings->interstitialType);
    Corvane::AdsManager::RequestRewardBasedVideo(adsSettings->rewardedVideoType);
    Corvane::AdsManager::ShowBanner(adsSettings->bannerType);
  }
}

void GameController::OnDestroy() {
  if (adsSettings) Corvane::AdsManager::DestroyBanner(adsSettings->bannerType);
  // Clears the pointer only if it is still ours, so a controller that woke in the meantime keeps
  // its place.
  if (instance == this) instance = nullptr;
}

// ---------------------------------------------------------------------------------------------
// End of play

void GameController::GameOverLocal() {
  // The first ending wins: a second loss, or a loss reported after a win, does nothing until a
  // revive clears the flag.
  if (playEnded) return;
  playEnded = true;
  // A time-out leaves the ball standing: it must stop breaking rings now, not when the finger
  // lifts (a dead ball has stopped already).
  if (playerController) playerController->EndPlay();

  if (score > bestScore) {
    bestScore = score;
    Prefs().SetInt(BEST_SCORE_PREFS_NAME, bestScore);
  }
  // Only the stored score drops to 0. The one in memory stays for the panel and for a revived
  // play, and WinGameLocal stores it again if that play is won.
  Prefs().SetInt(CURRENT_SCORE_PREFS_NAME, 0);
  Prefs().Flush();  // the end of a play is what the next one starts from: make it durable now

  showRevive = false;
  const int minReviveScore =
      adsSettings ? adsSettings->adsFrequensy.minReviveScore : Corvane::AdsData{}.adsFrequensy.minReviveScore;
  // A play gets one revive: after it, revived is true and even a high score brings no second
  // offer.
  if (score >= minReviveScore) showRevive = !revived;
  reviveOfferOpen = showRevive;
  StartCoroutine(GameOverRoutine(showRevive));
}

// Pauses the timer when a revive is on offer, so that ReviveThePlayer can resume it; otherwise the
// timer is ended for good.
Engine::Routine GameController::GameOverRoutine(bool offerRevive) {
  if (TimerController* timer = TimerController::instance) {
    if (offerRevive)
      timer->PauseTimer();
    else
      timer->EndTimer();
  }
  if (UIController* ui = LoadedUIController()) ui->ShowAfterPlayUIPanel();
  co_await Engine::WaitForSeconds(RESULT_PANEL_DELAY);
  if (UIController* ui = LoadedUIController()) ui->ShowGameOverPanel(offerRevive);
}

void GameController::WinGameLocal() {
  if (playEnded) return;
  playEnded = true;

  if (audioSettings)
    Corvane::AudioController::PlaySound(audioSettings->gameWinAudioClip, Corvane::AudioType::Sound, 1.0f);
  // Score and next level are stored together, so a reload continues the run. Winning index 4
  // stores 5, which Start then reads. The best score is left to GameOverLocal, which compares the
  // whole run's score when it is lost.
  Prefs().SetInt(CURRENT_SCORE_PREFS_NAME, score);
  Prefs().SetInt(LAST_LEVEL_PREFS_NAME, currentLevelIndex + 1);
  Prefs().Flush();  // a won level stays won even if the app is killed on the win panel
  if (winParticle) winParticle->Play();
  StartCoroutine(WinRoutine());
  if (GamePorts::AppGameController* app = AppController()) app->GetCurrentLevel(currentLevelIndex + 1);
}

Engine::Routine GameController::WinRoutine() {
  if (TimerController* timer = TimerController::instance) timer->EndTimer();
  if (UIController* ui = LoadedUIController()) ui->ShowAfterPlayUIPanel();
  co_await Engine::WaitForSeconds(RESULT_PANEL_DELAY);
  if (UIController* ui = LoadedUIController()) ui->ShowWinPanel();
  if (GamePorts::AppGameController* app = AppController()) app->WinLevelFunction();
}

// ---------------------------------------------------------------------------------------------
// Revive

void GameController::ReviveAdsButton() {
  if (GamePorts::AppGameController* app = AppController()) app->ReviveAdsButtonFunction();
}

void GameController::ReviveThePlayer() {
  // Only a play whose revive offer is still open can be revived: a payout after the offer ran
  // out or was skipped (the ordinary panel has taken the life by then), or a second one, must
  // not bring the ball back.
  if (!reviveOfferOpen || !playEnded || revived) return;
  // Closed before the ball is restored, so another payout arriving during the calls below is
  // turned away.
  reviveOfferOpen = false;
  if (playerController) playerController->Revive();  // restores the ball, then calls Revive()
  // ReviveLocal sets revived, so the flag tells whether the player's Revive already came back
  // through the static call; this avoids running it twice.
  if (!revived) ReviveLocal();                       // the ball's own revive did not reach us
  if (uiController) uiController->DisableReviveCoroutine();
  if (TimerController* timer = TimerController::instance) timer->ResumeTimer();
}

// Clearing playEnded lets the revived play be won or lost again, while revived stays set to block
// a further offer.
void GameController::ReviveLocal() {
  if (uiController) uiController->DisableGameOverPanel();
  revived = true;
  playEnded = false;
}

// ---------------------------------------------------------------------------------------------
// Replay

void GameController::ReplayLevelButton() {
  // Serves a loss and a win alike: the reloaded scene picks its level and score from what the
  // ending stored.
  if (GamePorts::AdsFront* ads = GamePorts::Find<GamePorts::AdsFront>(true)) ads->ShowInterstitial();

  const float now = static_cast<float>(Engine::Time::RealtimeSinceStartup());
  const int delay = adsSettings ? adsSettings->adsFrequensy.showInterstitialDelay
                                : Corvane::AdsData{}.adsFrequensy.showInterstitialDelay;
  // The gap must be strictly longer than the delay: with the last ad at 100 s and a delay of 60,
  // one is due after 160 s, not at 160.
  if (!Corvane::GameSettingsPrefs::Get<bool>("no_ads") && now > lastAddsTime + static_cast<float>(delay)) {
    if (adsSettings) Corvane::AdsManager::ShowInterstitial(adsSettings->interstitialType);
    lastAddsTime = now;
  }
  Corvane::SceneLoader::LoadScene(Corvane::Scenes::Game, Corvane::SceneLoader::SceneTransition::Fade);
}
