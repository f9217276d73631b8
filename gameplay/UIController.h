#pragma once
// The game scene's own interface: level numbers, level progress and score during play, the
// tap-to-play hint, and the result panels (game over with or without the revive countdown,
// and the win panel). The session controller drives the panels; the ball's events drive the
// in-play read-outs.

#include <string>

#include "platform/runtime/Component.h"
#include "platform/runtime/Event.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Routine.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

class PlayerController;
class Platforms;

class UIController : public Engine::Component {
 public:
  // Seconds of the revive offer's first number and of the score count-up.
  static constexpr int REVIVE_COUNTDOWN_START = 6;
  static constexpr int REVIVE_SKIP_SHOWN_AT = 4;
  static constexpr float SCORE_COUNT_UP_TIME = 1.0f;

  // ---- authored references ----
  PlayerController* playerController = nullptr;
  Engine::UI::Text* currentLevelText = nullptr;
  Engine::UI::Text* nextLevelText = nullptr;
  Engine::UI::Image* levelProgressImage = nullptr;
  Engine::UI::Text* scoreText = nullptr;
  Engine::GameObject* tapToPlayObject = nullptr;
  Engine::GameObject* gameOverPanel = nullptr;
  Engine::GameObject* defaultGameOverPanel = nullptr;
  Engine::GameObject* reviveGameOverPanel = nullptr;
  Engine::UI::Text* resultScoreText = nullptr;
  Engine::UI::Text* bestScoreText = nullptr;
  Engine::GameObject* winPanel = nullptr;
  Engine::GameObject* gameUIPanel = nullptr;
  Engine::GameObject* AfterPlayUIPanel = nullptr;
  Engine::UI::Text* levelText = nullptr;
  Engine::UI::Text* reviveTimer = nullptr;
  Engine::GameObject* skipReviveButton = nullptr;
  // Optional: shown on the ordinary game-over panel only when the play beat the stored best.
  Engine::GameObject* newBestObject = nullptr;

  // Level start: level number (index + 1), ring count and the score carried in.
  void Init(int levelID, int totalPlatforms, int score);

  void ShowGameUIPanel();
  void HideGameUIPanel();
  void ShowAfterPlayUIPanel();
  void HideAfterPlayUIPanel();

  void DisableGameOverPanel();
  // With showRevive the revive offer and its countdown; without, the ordinary panel, which
  // counts the score up, shows the best score, takes one life and closes any revive offer.
  // The countdown runs on game time and holds while a rewarded video is on screen: the video
  // plays on real time, and the offer must not run out behind the video that answers it.
  void ShowGameOverPanel(bool showRevive);
  void ShowWinPanel();
  void HideWinPanel();
  void DisableReviveCoroutine();
  void SkipRevive();
  void ShareButton();

  int TotalPlatformsCount() const { return totalPlatformsCount; }
  bool IsReviveCountdownRunning() const;

  void OnEnable() override;
  void OnDisable() override;
  void Start() override;

 private:
  void ShowLevelWord();
  Engine::Routine ReviveCountdown();
  Engine::Routine CountUp(Engine::UI::Text* label, int value, float duration);
  void OnGameStarted();
  void OnPlayerDestructPlatform(Platforms* platform);
  void StopReviveCountdown();
  void WatchRewardedVideos();
  void StopWatchingRewardedVideos();

  int totalPlatformsCount = 0;
  Engine::RoutineHandle reviveCoroutine;
  // While the revive offer counts down: a rewarded video (the revive video) is on screen.
  bool rewardedVideoShowing = false;
  Engine::EventSubscription videoShownSubscription;
  Engine::EventSubscription videoClosedSubscription;
  Engine::EventSubscription gameStartedSubscription;
  Engine::EventSubscription destructSubscription;
};
