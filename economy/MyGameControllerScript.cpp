#include "economy/MyGameControllerScript.h"

#include <string>

#include "economy/BigRewardScript.h"
#include "economy/ConfettiRain.h"
#include "economy/EconomyServices.h"
#include "economy/FortuneWheelManager.h"
#include "economy/MySoundController.h"
#include "economy/EconomyPorts.h"
#include "gameplay/GameController.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"
#include "platform/ui/Button.h"
#include "platform/net/HttpService.h"
#include "platform/runtime/Log.h"
#include "platform/ui/Text.h"
#include "services/Multilanguage.h"


namespace {

Engine::PreferenceStore& Store() { return Engine::PreferenceStore::Current(); }

void SetActive(Engine::GameObject* object, bool active) {
  if (object) object->SetActive(active);
}

// The first component of that type in the loaded scenes, inactive ones included (the shop's
// controller sits on a panel that is hidden most of the time).
template <typename T>
T* FindInScene() {
  return Engine::Runtime::Current().FindObjectOfType<T>(true);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Lifecycle

void MyGameControllerScript::Awake() {
  instance.Set(this);
  EconomyServices::KeepScreenOn();
  GetLivesOnAwake();
}

void MyGameControllerScript::OnDestroy() {
  instance.Leave(this);
}

void MyGameControllerScript::OnEnable() {
  noConnectionSubscription = Engine::HttpService::Of(Engine::Runtime::Current())
                                 .connectionLost.Subscribe([this](const std::string& reason) { CreditPrizeOnScreen(reason); });
}

void MyGameControllerScript::OnDisable() {
  if (noConnectionSubscription && Engine::Runtime::HasCurrent() &&
      Engine::Runtime::Current().HasService<Engine::HttpService>())
    Engine::HttpService::Of(Engine::Runtime::Current()).connectionLost.Unsubscribe(noConnectionSubscription);
  noConnectionSubscription = 0;
}

void MyGameControllerScript::CreditPrizeOnScreen(const std::string& reason) {
  struct Prize {
    int coins;
    GrantSource source;
  };
  std::vector<Prize> prizes;
  // The level coins on the win panel, offered and not collected yet.
  if (collectionsStarted == 0 && LevelCompleteCoins > 0 && DefaultWinCoinRewardSetupGameObject &&
      DefaultWinCoinRewardSetupGameObject->ActiveInHierarchy()) {
    prizes.push_back({LevelCompleteCoins, GrantSource::Level});
    collectionsStarted = 1;  // nothing can collect them a second time
  }
  FortuneWheelManager* wheel = FortuneWheelManager::ins;
  if (!wheel && LuckyWheel) wheel = LuckyWheel->GetComponentInChildren<FortuneWheelManager>(true);
  if (wheel && wheel->gameObject().ActiveInHierarchy())
    if (int coins = wheel->TakeUnclaimedPrize(); coins > 0) prizes.push_back({coins, GrantSource::Wheel});
  BigRewardScript* bigReward = BigRewardScript::instance;
  if (!bigReward && BigRewardCurrencyPage) bigReward = BigRewardCurrencyPage->GetComponentInChildren<BigRewardScript>(true);
  if (bigReward)
    if (int coins = bigReward->TakeUnclaimedPrize(); coins > 0) prizes.push_back({coins, GrantSource::BigReward});
  for (const Prize& prize : prizes) {
    Engine::Log::Info("[MyGameControllerScript] " + std::to_string(prize.coins) + " coins (" +
                      GrantSourceName(prize.source) +
                      ") won on screen are credited before the game leaves (" + reason + ")");
    EconomyServices::Credit("CO", prize.coins, prize.source);
  }
  doMultiplyCoins = false;
}

void MyGameControllerScript::Start() {
  StartCoroutine(ShopWarmUp());
  StartingGift();
  if (WinScreenCoinsCollectButton) WinScreenCoinsCollectButton->SetInteractable(true);
  SetActive(WinScreenCoinsCollectMultiplyerButton, true);
  SetActive(BigRewardCurrencyPage, false);
  m_FpsNextPeriod = static_cast<float>(Engine::Runtime::Current().RealTime()) + fpsMeasurePeriod;
  EconomyServices::RefreshInventory();
}

void MyGameControllerScript::Update() {
  // Frames counted over half a second of real time, shown as frames per second.
  ++m_FpsAccumulator;
  if (Engine::Runtime::Current().RealTime() > m_FpsNextPeriod) {
    m_CurrentFps = static_cast<int>(static_cast<float>(m_FpsAccumulator) / fpsMeasurePeriod);
    m_FpsAccumulator = 0;
    m_FpsNextPeriod += fpsMeasurePeriod;
    if (FPSText) FPSText->SetText(Corvane::Multilanguage::GetWord("hud.fps", std::to_string(m_CurrentFps)));
  }
}

Engine::Routine MyGameControllerScript::ShopWarmUp() {
  // The shop's slots run their first-frame setup (the selected skin reaches the ball) only while
  // their panels are active, so the panels open behind the loading screen for a moment.
  EconomyServices::HideNativeAd();
  SetActive(LoadingScreen, true);
  OpenShopPanelHolder();
  co_await Engine::WaitForSeconds(1.5);
  CloseShopPanelHolder();
  SetActive(LoadingScreen, false);
  EconomyServices::HideNativeAd();
}

void MyGameControllerScript::StartingGift() {
  if (Store().GetBool(STARTING_GIFT_KEY, false)) return;
  if (auto* shop = FindInScene<EconomyPorts::ShopCoinReward>()) shop->SetShopCoinRewardForWatchAdAmountForFirstTime();
  ResetLives();
  SetActive(ChallengePage, true);
  Store().SetBool(STARTING_GIFT_KEY, true);
  Store().Flush();
}

void MyGameControllerScript::OpenShopPanelHolder() {
  SetActive(ShopPanelHolder, true);
  SetActive(SkinsShopPanel, true);
  SetActive(ExplosionsShopPanel, true);
}

void MyGameControllerScript::CloseShopPanelHolder() {
  SetActive(SkinsShopPanel, false);
  SetActive(ExplosionsShopPanel, false);
  SetActive(ShopPanelHolder, false);
}

// ---------------------------------------------------------------------------------------------
// Lives and the challenge

int MyGameControllerScript::GetLivesOnAwake() {
  int stored = Store().GetInt(LIVES_KEY, 0);
  ShowLivesIcons(stored);
  if (stored <= 0) {
    // The challenge starts over at level 1: after the fifth life is lost, or on the first run.
    ResetLives();
    SetActive(ChallengeFailedPage, Store().GetBool(STARTING_GIFT_KEY, false));
    SetActive(ChallengePage, true);
  }
  return stored;
}

int MyGameControllerScript::GetLives() {
  int stored = Store().GetInt(LIVES_KEY, 0);
  ShowLivesIcons(stored);
  return stored;
}

void MyGameControllerScript::ResetLives() {
  Store().SetInt(LIVES_KEY, CHALLENGE_LIVES);
  lives = GetLives();
  ShowLivesIcons(lives);
  Store().SetInt(LAST_LEVEL_KEY, 0);
  Store().Flush();
}

void MyGameControllerScript::DecrementLives() {
  Store().SetInt(LIVES_KEY, GetLives() - 1);
  Store().Flush();
  lives = GetLives();
  ShowLivesIcons(lives);
}

void MyGameControllerScript::IncrementLives(int value) {
  Store().SetInt(LIVES_KEY, GetLives() + value);
  Store().Flush();
  lives = GetLives();
  ShowLivesIcons(lives);
}

void MyGameControllerScript::ShowLivesIcons(int count) {
  // Only 1 to 5 lives have a picture; any other count leaves the icons as they are (so the last
  // life stays drawn after the fifth loss until the scene reloads).
  if (count < 1 || count > CHALLENGE_LIVES) return;
  for (int i = 0; i < CHALLENGE_LIVES && i < static_cast<int>(LivesImagesGO.size()); ++i)
    SetActive(LivesImagesGO[static_cast<std::size_t>(i)], i < count);
}

void MyGameControllerScript::GetCurrentLevel(int currentLevelIndex) {
  currentLevel = currentLevelIndex;
  if (LevelCompletedText)
    LevelCompletedText->SetText(Corvane::Multilanguage::GetWord("game.level", std::to_string(currentLevelIndex)));
  if (LevelText && LevelText->gameObject().ActiveInHierarchy())
    LevelText->SetText(std::to_string(currentLevelIndex) + " / " + std::to_string(CHALLENGE_LEVELS));
}

// ---------------------------------------------------------------------------------------------
// The win routine and its reward pages

void MyGameControllerScript::CloseChallengeScore() {
  // The running score is framed by the challenge: the next one starts from 0 at level 1, not
  // from this one's total. The total is kept as the best score when it beat it, as a lost play
  // keeps its score.
  const int score = Store().GetInt(GameController::CURRENT_SCORE_PREFS_NAME, 0);
  if (score > Store().GetInt(GameController::BEST_SCORE_PREFS_NAME, 0))
    Store().SetInt(GameController::BEST_SCORE_PREFS_NAME, score);
  Store().SetInt(GameController::CURRENT_SCORE_PREFS_NAME, 0);
}

void MyGameControllerScript::WinLevelFunction() { StartCoroutine(WinRoutine()); }

Engine::Routine MyGameControllerScript::WinRoutine() {
  co_await Engine::WaitForSeconds(1.5);
  if (currentLevel >= CHALLENGE_LEVELS) {
    // The challenge is complete: the big reward, and the next game starts at level 1.
    SetActive(StartBigRewardButtonSetupGameObject, true);
    Store().SetInt(LAST_LEVEL_KEY, 0);
    Store().SetInt(LIVES_KEY, CHALLENGE_LIVES);
    CloseChallengeScore();
    Store().Flush();
    co_return;
  }
  int draw = Engine::Random::Range(1, 11);
  if (draw < 5) {
    SetActive(StartLuckyWheelButtonSetupGameObject, true);
  } else {
    SetActive(DefaultWinCoinRewardSetupGameObject, true);
    ShowLevelCompleteCoinsRewardText();
  }
}

void MyGameControllerScript::ShowLevelCompleteCoinsRewardText() {
  if (doMultiplyCoins)
    LevelCompleteCoins *= 3;
  else
    LevelCompleteCoins = Engine::Random::Range(10, 2 * currentLevel + 20);
  if (LevelCompleteCoinsRewardText) LevelCompleteCoinsRewardText->SetText(std::to_string(LevelCompleteCoins));
}

void MyGameControllerScript::StartLuckyWheelButton() {
  SetActive(LuckyWheel, true);
  EconomyServices::HideWinPanel();
}

void MyGameControllerScript::StartScratchCardButton() {
  SetActive(ScratchCard, true);
  EconomyServices::HideWinPanel();
}

void MyGameControllerScript::ShowBigRewardButton() {
  SetActive(BigRewardCurrencyPage, true);
  BigRewardScript* bigReward = BigRewardScript::instance;
  if (!bigReward && BigRewardCurrencyPage) bigReward = BigRewardCurrencyPage->GetComponentInChildren<BigRewardScript>(true);
  if (bigReward) bigReward->CalculateRewardAmount();
  EconomyServices::HideWinPanel();
}

void MyGameControllerScript::HideBigReward() { SetActive(BigRewardCurrencyPage, false); }

// ---------------------------------------------------------------------------------------------
// Coin collection

void MyGameControllerScript::CoinsCollectButton() {
  // The button is made inert by the routine; a press that still arrives must not credit twice.
  if (WinScreenCoinsCollectButton && !WinScreenCoinsCollectButton->Interactable()) return;
  CoinCollect(LevelCompleteCoins, GrantSource::Level);
}

void MyGameControllerScript::CoinsCollectMultiplyerButton() { SetInCoinsCollectMultiplyerButtonClicked(); }

void MyGameControllerScript::CoinCollect(int coinAmount, GrantSource grantSource) {
  StartCoroutine(CoinCollectRoutine(coinAmount, grantSource));
}

Engine::Routine MyGameControllerScript::CoinCollectRoutine(int coinAmount, GrantSource grantSource) {
  ++collectionsStarted;
  if (WinScreenCoinsCollectButton) WinScreenCoinsCollectButton->SetInteractable(false);
  SetActive(WinScreenCoinsCollectMultiplyerButton, false);
  // A multiplied reward names the video that multiplied it: the backend pays the multiple only
  // for a video the ad network confirmed.
  const std::string key =
      EconomyServices::Credit("CO", coinAmount, grantSource, {}, doMultiplyCoins ? multiplierVideo : std::string());
  doMultiplyCoins = false;
  // Confetti says the coins were credited, so it waits for the backend's answer (normally a frame
  // or two away), never longer than the collection's own wait. A scene without a backend client
  // shows it at once.
  double waited = 0.0;
  while (!key.empty() && !EconomyServices::CreditSettled(key) && waited < COLLECT_SECONDS) {
    co_await Engine::NextFrame{};
    waited += Engine::Runtime::Current().DeltaTime();
  }
  if (key.empty() || EconomyServices::CreditApplied(key)) {
    if (ConfettiRain::instance) ConfettiRain::instance->ShowCoinConfettiRain();
    if (MySoundController::instance) MySoundController::instance->PlayCoinsCollectSoundFX(0.0f);
  } else {
    EconomyServices::TellCreditOutcome(key, coinAmount, false);
  }
  if (waited < COLLECT_SECONDS) co_await Engine::WaitForSeconds(COLLECT_SECONDS - waited);
  if (currentLevel == CHALLENGE_LEVELS) ResetLives();
  EconomyServices::ReplayLevel();
}

// ---------------------------------------------------------------------------------------------
// Rewarded-video routing

void MyGameControllerScript::SetInCoinsCollectMultiplyerButtonClicked() {
  isInSetInCoinsCollectMultiplyerButtonClicked = true;
  isInReviveRewardedAdButtonClicked = false;
  isInShopRewardedAdButtonClicked = false;
  EconomyServices::ShowRewardedVideo();
}

void MyGameControllerScript::SetInReviveRewardedAdButtonClicked() {
  isInSetInCoinsCollectMultiplyerButtonClicked = false;
  isInReviveRewardedAdButtonClicked = true;
  isInShopRewardedAdButtonClicked = false;
  EconomyServices::ShowRewardedVideo();
}

void MyGameControllerScript::SetInShopRewardedAdButtonClicked() {
  isInSetInCoinsCollectMultiplyerButtonClicked = false;
  isInReviveRewardedAdButtonClicked = false;
  isInShopRewardedAdButtonClicked = true;
  EconomyServices::ShowRewardedVideo();
}

void MyGameControllerScript::ReviveAdsButtonFunction() { SetInReviveRewardedAdButtonClicked(); }

void MyGameControllerScript::RewardedAdFunction() {
  // First set flag wins; the flags stay as they are until a setter changes them.
  if (isInSetInCoinsCollectMultiplyerButtonClicked) {
    doMultiplyCoins = true;
    multiplierVideo = EconomyServices::CompletedRewardedVideo();
    ShowLevelCompleteCoinsRewardText();
    if (MySoundController::instance) MySoundController::instance->PlayCoinsMultipliedSoundFX(0.5f);
    SetActive(WinScreenCoinsCollectMultiplyerButton, false);
    FortuneWheelManager* wheel = FortuneWheelManager::ins;
    if (!wheel && LuckyWheel) wheel = LuckyWheel->GetComponentInChildren<FortuneWheelManager>(true);
    if (wheel && wheel->gameObject().ActiveInHierarchy()) wheel->Reward2xTextUpdate();
  } else if (isInReviveRewardedAdButtonClicked) {
    EconomyServices::ReviveThePlayer();
    if (MySoundController::instance) MySoundController::instance->PlayReviveSoundFX(0.5f);
  } else if (isInShopRewardedAdButtonClicked) {
    PayShopVideoReward();
  }
}

void MyGameControllerScript::PayShopVideoReward() {
  EconomyPorts::ShopCoinReward* shop = FindInScene<EconomyPorts::ShopCoinReward>();
  int amount = shop ? shop->GetShopCoinRewardForWatchAdAmount()
                    : Store().GetInt(EconomyPorts::ShopCoinReward::SHOP_COIN_REWARD_KEY, 0);
  // Before the starting gift has set the reward there is nothing to pay (a zero grant would be
  // a toast about coins that never arrive).
  if (amount > 0) {
    // No key: nothing was credited (the credit says why in the log), so nothing is told as
    // credited either.
    const std::string key =
        EconomyServices::Credit("CO", amount, GrantSource::ShopVideo, {}, EconomyServices::CompletedRewardedVideo());
    if (!key.empty()) StartCoroutine(TellShopVideoCredit(key, amount));
  }
  if (shop) shop->SetShopCoinRewardForWatchAdAmount();
}

Engine::Routine MyGameControllerScript::TellShopVideoCredit(std::string key, int amount) {
  // "Coins Credited" only once the backend applied them.
  double waited = 0.0;
  while (!EconomyServices::CreditSettled(key) && waited < COLLECT_SECONDS) {
    co_await Engine::NextFrame{};
    waited += Engine::Runtime::Current().DeltaTime();
  }
  EconomyServices::TellCreditOutcome(key, amount, true);
}
