#pragma once
// The app layer's controller of the game scene: the 30-level challenge played with five lives,
// the reward page after a won level (lucky wheel, level coins, big reward after level 30), the
// coin collection and the reload that follows it, the one-time starting gift, the level and
// frame-rate labels, the shop panels' warm-up and the routing of every rewarded video to its
// benefit (coin multiplier, revive, shop coins).
//
// One instance per load of the game scene: the coin amount and the routing flags start fresh
// with every load; lives, the reached level and the starting-gift flag live in the preference
// store. Other components look it up when they need it:
//   Engine::Runtime::Current().FindObjectOfType<MyGameControllerScript>()

#include <string>
#include <vector>

#include "economy/GrantSource.h"
#include "gameplay/GamePorts.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/Event.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/SingleInstance.h"

namespace Engine::UI {
class Text;
class Button;
}  // namespace Engine::UI

class MyGameControllerScript : public Engine::Component, public GamePorts::AppGameController {
 public:
  static constexpr int CHALLENGE_LEVELS = 30;
  static constexpr int CHALLENGE_LIVES = 5;
  static constexpr float fpsMeasurePeriod = 0.5f;
  static constexpr const char* display = "{0} FPS";
  static constexpr const char* LIVES_KEY = "LivesKey";
  static constexpr const char* STARTING_GIFT_KEY = "StartingGiftKey";
  static constexpr const char* LAST_LEVEL_KEY = "lastLevel";
  // The coin collection reloads the scene this long after the collect press (game seconds).
  static constexpr double COLLECT_SECONDS = 4.0;

  // The last controller that woke (null once it is gone).
  static inline Engine::SingleInstance<MyGameControllerScript> instance;

  // ---- authored references (objects of the game scene; null = absent, skipped) ----
  std::vector<Engine::GameObject*> LivesImagesGO;  // the 5 life icons, index 0 to 4
  Engine::GameObject* LuckyWheel = nullptr;
  Engine::GameObject* BigRewardCurrencyPage = nullptr;
  Engine::GameObject* ScratchCard = nullptr;
  Engine::GameObject* StartLuckyWheelButtonSetupGameObject = nullptr;
  Engine::GameObject* StartScratchCardButtonSetupGameObject = nullptr;
  Engine::GameObject* StartBigRewardButtonSetupGameObject = nullptr;
  Engine::GameObject* DefaultWinCoinRewardSetupGameObject = nullptr;
  Engine::GameObject* ChallengePage = nullptr;
  Engine::GameObject* ChallengeFailedPage = nullptr;
  Engine::GameObject* ShopPanelHolder = nullptr;
  Engine::GameObject* SkinsShopPanel = nullptr;
  Engine::GameObject* ExplosionsShopPanel = nullptr;
  Engine::UI::Text* FPSText = nullptr;
  Engine::GameObject* LoadingScreen = nullptr;
  Engine::UI::Text* LevelText = nullptr;
  Engine::UI::Text* LevelCompletedText = nullptr;
  Engine::UI::Text* LevelCompleteCoinsRewardText = nullptr;
  Engine::UI::Button* WinScreenCoinsCollectButton = nullptr;
  Engine::GameObject* WinScreenCoinsCollectMultiplyerButton = nullptr;

  // ---- state ----
  int lives = 0;
  int currentLevel = 0;  // 1-based level number last passed in by the session controller
  int LevelCompleteCoins = 0;
  bool doMultiplyCoins = false;
  std::string multiplierVideo;  // the reward id of the video that set doMultiplyCoins
  bool isInSetInCoinsCollectMultiplyerButtonClicked = false;
  bool isInReviveRewardedAdButtonClicked = false;
  bool isInShopRewardedAdButtonClicked = false;
  int m_FpsAccumulator = 0;
  float m_FpsNextPeriod = 0.0f;
  int m_CurrentFps = 0;

  // ---- called by the session controller and the interface ----
  void GetCurrentLevel(int currentLevelIndex) override;
  void WinLevelFunction() override;
  void ReviveAdsButtonFunction() override;
  void DecrementLives() override;
  int CurrentLevelNumber() const override { return currentLevel; }
  void IncrementLives(int value);
  int GetLives();
  int GetLivesOnAwake();
  void ResetLives();

  // ---- rewards ----
  // Starts the coin collection routine. `grantSource` names the reward for the backend's
  // economy policy: Level (the win panel's coins), Wheel, BigReward.
  void CoinCollect(int coinAmount, GrantSource grantSource = GrantSource::Level);
  void RewardedAdFunction();
  // The shop video's coins: credited (source ShopVideo) and the shop's next reward set. Also
  // paid by the advertising front for a shop video that ended after its scene was replaced.
  void PayShopVideoReward();
  void SetInCoinsCollectMultiplyerButtonClicked();
  void SetInReviveRewardedAdButtonClicked();
  void SetInShopRewardedAdButtonClicked();
  void ShowLevelCompleteCoinsRewardText();

  // ---- bound to buttons of the scene ----
  void CoinsCollectButton();
  void CoinsCollectMultiplyerButton();
  void StartLuckyWheelButton();
  void StartScratchCardButton();
  void ShowBigRewardButton();
  void HideBigReward();
  void OpenShopPanelHolder();
  void CloseShopPanelHolder();
  void ShowBannerAdPositionBackgroundImage() {}
  void HideBannerAdPositionBackgroundImage() {}

  void StartingGift();

  // Number of coin collections started in this scene (the scene reloads after the first).
  int CollectionsStarted() const { return collectionsStarted; }

  // The connection is lost and the scene is about to be replaced: a prize already won on screen
  // (level coins offered, a paid wheel spin, the big reward) is credited now, through the
  // durable outbox, so it reaches the backend once the connection is back.
  void CreditPrizeOnScreen(const std::string& reason);

  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  Engine::Routine TellShopVideoCredit(std::string key, int amount);
  void ShowLivesIcons(int count);
  Engine::Routine ShopWarmUp();
  Engine::Routine WinRoutine();
  // After the challenge's last level: its score becomes the best when it beat it, and the next
  // challenge starts from 0.
  void CloseChallengeScore();
  Engine::Routine CoinCollectRoutine(int coinAmount, GrantSource grantSource);

  int collectionsStarted = 0;
  Engine::SubscriptionId noConnectionSubscription = 0;
};
