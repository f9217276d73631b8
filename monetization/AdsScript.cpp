#include "monetization/AdsScript.h"

#include <algorithm>

#include "economy/EconomyPorts.h"
#include "economy/EconomyServices.h"
#include "economy/MyGameControllerScript.h"
#include "economy/MyPlayfabAPI.h"
#include "platform/device/Device.h"
#include "platform/providers/ProviderBridge.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"
#include "services/GDPRController.h"

using Engine::Ads::ConsoliAds;
using Engine::Ads::PlaceholderName;


// Real time keeps the gap between interstitials running even when game time is slowed or stopped.
float AdsScript::Now() { return static_cast<float>(Engine::Runtime::Current().RealTime()); }

void AdsScript::Awake() {
  if (!instance) {
    // The object outlives scene loads because the subscriptions, waits and retry pauses kept here
    // must not end with a scene.
    Engine::GameObject::DontDestroyOnLoad(&gameObject());
    instance.Set(this);
    return;
  }
  if (instance != this) {
    // Only the component goes; its object and the surviving instance stay as they are.
    duplicate = true;
    Engine::GameObject::Destroy(this);
  }
}

void AdsScript::Start() {
  // The flag set in Awake keeps an extra copy from initializing the SDK should its Start still run
  // after the Destroy call.
  if (duplicate) return;
  // The frame rate is the app's main loop's to keep; it runs at TARGET_FRAME_RATE.
  consoliAdsBannerView.emplace(Engine::Ads::BannerType::PORTAL);
  Initialize();
}

void AdsScript::OnDestroy() {
  // The handlers capture this, so they are dropped before the component goes.
  subscriptions.clear();
  instance.Leave(this);
}

AdsScript::~AdsScript() {
  instance.Leave(this);
}

void AdsScript::Initialize() {
  ConsoliAds* ads = ConsoliAds::Instance();
  // Once the SDK reports itself initialized, a further call does nothing.
  if (!ads || ads->isInitialized) return;
  const std::optional<bool> consent = Corvane::GDPRController::ConsentFor(adsSettings.get());
  // An empty optional means not answered yet, while false is an answer: initialization then goes
  // ahead and passes the refusal on.
  if (!consent) {
    // Asked again once the player answered the consent panel; nothing goes out before.
    if (!consentWait) consentWait = StartCoroutine(InitializeOnceAnswered());
    return;
  }
  // The other providers hear the answer before the SDK starts.
  TellProvidersConsent();
  ads->initialize(*consent);
  // A repeated call before the SDK is ready reaches this point again; without the guard each event
  // would run its handler twice, and one completed video could pay twice.
  if (subscribed) return;
  subscribed = true;
  subscriptions.emplace_back(ads->onConsoliAdsInitializationSuccess, [this] { onConsoliAdsInitializationSuccess(); });
  subscriptions.emplace_back(ads->onBannerAdShownEvent, [this](PlaceholderName p) { onBannerAdShown(p); });
  subscriptions.emplace_back(ads->onBannerAdFailToShowEvent, [this](PlaceholderName p) { onBannerAdFailToShow(p); });
  subscriptions.emplace_back(ads->onInterstitialAdClosedEvent,
                             [this](PlaceholderName p) { onInterstitialAdClosed(p); });
  subscriptions.emplace_back(ads->onInterstitialAdFailToLoadEvent,
                             [this](PlaceholderName p) { onInterstitialAdFailToLoad(p); });
  subscriptions.emplace_back(ads->onRewardedVideoAdCompletedEvent,
                             [this](PlaceholderName p) { onRewardedVideoAdCompleted(p); });
  subscriptions.emplace_back(ads->onRewardedVideoAdShownEvent,
                             [this](PlaceholderName p) { onRewardedVideoAdShown(p); });
  // A video closed before its end pays nothing: what it was shown for is forgotten.
  subscriptions.emplace_back(ads->onRewardedVideoAdClosedEvent, [this](PlaceholderName) { video = {}; });
  subscriptions.emplace_back(ads->onRewardedVideoAdFailToLoadEvent,
                             [this](PlaceholderName p) { onRewardedVideoAdFailToLoad(p); });
  // The loaded events end a run of failures: the next failure waits the shortest pause again.
  subscriptions.emplace_back(ads->onInterstitialAdLoadedEvent,
                             [this](PlaceholderName p) { onInterstitialAdLoaded(p); });
  subscriptions.emplace_back(ads->onRewardedVideoAdLoadedEvent,
                             [this](PlaceholderName p) { onRewardedVideoAdLoaded(p); });
}

Engine::Routine AdsScript::InitializeOnceAnswered() {
  co_await Engine::WaitUntil([this] { return ConsentKnown(); });
  // Cleared before the call, so that Initialize can start a new wait if it finds no answer after
  // all.
  consentWait = {};
  Initialize();
}

bool AdsScript::ConsentKnown() const { return Corvane::GDPRController::ConsentFor(adsSettings.get()).has_value(); }

bool AdsScript::AdRequestsAllowed() { return !instance || instance->ConsentKnown(); }

// Static, so it also works without a front, in which case the consent lookup gets null settings.
// False also comes back when no runtime exists to hold the providers.
bool AdsScript::TellProvidersConsent() {
  const std::optional<bool> consent =
      Corvane::GDPRController::ConsentFor(instance ? instance->adsSettings.get() : nullptr);
  if (!consent || !Engine::Runtime::HasCurrent()) return false;
  Engine::Providers::ProviderBridge::Current().SetUserConsent(*consent);
  return true;
}

void AdsScript::onConsoliAdsInitializationSuccess() {
  LoadInterstitial();
  LoadRewarded();
  // The first interstitial also waits a full interval: with the SDK ready at 10 s and the default
  // 120 s, none shows until after 130 s.
  lastInterval = Now();
}

// ---------------------------------------------------------------- interstitial

void AdsScript::LoadInterstitial() {
  if (!ConsentKnown()) return;
  if (ConsoliAds* ads = ConsoliAds::Instance()) ads->LoadInterstitial(PLACEMENT);
}

void AdsScript::ShowInterstitial() {
  ConsoliAds* ads = ConsoliAds::Instance();
  if (!ads || !ConsentKnown()) return;
  if (!ads->IsInterstitialAvailable(PLACEMENT)) {
    // This call shows nothing; it only prepares an ad for a later one.
    LoadInterstitial();
    return;
  }
  InterstitialAdShowingAfterSomeTimePassedMethod();
}

void AdsScript::InterstitialAdShowingAfterSomeTimePassedMethod() {
  float now = Now();
  // The comparison is strict, so an ad exactly updateInterval after the last one is still held
  // back. A call that comes too early is dropped, not queued, and leaves lastInterval as it was.
  if (now > lastInterval + updateInterval) {
    if (ConsoliAds* ads = ConsoliAds::Instance()) ads->ShowInterstitial(PLACEMENT);
    lastInterval = now;
  }
}

int AdsScript::InterstitialAdCapTime(int level) {
  if (level < 7) return 70;
  if (level < 15) return 60;
  return 50;
}

void AdsScript::onInterstitialAdLoaded(PlaceholderName) { ResetRetry(interstitialRetry); }

void AdsScript::onInterstitialAdClosed(PlaceholderName) { LoadInterstitial(); }

void AdsScript::onInterstitialAdFailToLoad(PlaceholderName) {
  ScheduleRetry(interstitialRetry, &AdsScript::LoadInterstitial);
}

// ---------------------------------------------------------------- rewarded video

void AdsScript::LoadRewarded() {
  if (!ConsentKnown()) return;
  if (ConsoliAds* ads = ConsoliAds::Instance()) ads->LoadRewarded(PLACEMENT);
}

void AdsScript::ShowRewarded() {
  ConsoliAds* ads = ConsoliAds::Instance();
  if (!ads || !ConsentKnown()) return;
  if (ads->IsRewardedVideoAvailable(PLACEMENT)) {
    // What the video is shown for, as the routing flags say now: the scene that set them may be
    // gone when the video ends.
    video = {};
    video.open = true;
    if (auto* controller = Engine::Runtime::Current().FindObjectOfType<MyGameControllerScript>()) {
      video.controller = controller;
      if (controller->isInSetInCoinsCollectMultiplyerButtonClicked) video.benefit = VideoBenefit::Multiplier;
      else if (controller->isInReviveRewardedAdButtonClicked) video.benefit = VideoBenefit::Revive;
      else if (controller->isInShopRewardedAdButtonClicked) video.benefit = VideoBenefit::ShopCoins;
    }
    // The network's server tells the backend about this video, naming the player and the id
    // the game's credit for it will name.
    video.rewardId = Engine::Device::RandomHex(REWARD_ID_BYTES);
    ads->SetServerSideVerificationOptions(
        {MyPlayfabAPI::instance ? MyPlayfabAPI::instance->GetPlayfabId() : std::string(), video.rewardId});
    ads->ShowRewardedVideo(PLACEMENT);
  } else {
    LoadRewarded();
  }
}

void AdsScript::onRewardedVideoAdLoaded(PlaceholderName) { ResetRetry(rewardedRetry); }

void AdsScript::onRewardedVideoAdShown(PlaceholderName) { LoadRewarded(); }

void AdsScript::onRewardedVideoAdFailToLoad(PlaceholderName) { ScheduleRetry(rewardedRetry, &AdsScript::LoadRewarded); }

void AdsScript::onRewardedVideoAdCompleted(PlaceholderName) {
  const VideoRoute shown = video;
  video = {};
  completedRewardId = shown.rewardId;
  if (shown.open && shown.benefit == VideoBenefit::ShopCoins && !shown.controller) {
    // The shop's coins do not depend on the play that was on screen: the player watched for
    // them, so they are paid even though the scene that asked is gone.
    PayShopVideoOfReplacedScene();
    return;
  }
  // Looked up now: the controller belongs to the game scene loaded at this moment, if any.
  if (auto* controller = Engine::Runtime::Current().FindObjectOfType<MyGameControllerScript>())
    controller->RewardedAdFunction();
}

void AdsScript::PayShopVideoOfReplacedScene() {
  Engine::Log::Info("[AdsScript] A shop video ended after its scene was replaced: its coins are paid now");
  if (auto* controller = Engine::Runtime::Current().FindObjectOfType<MyGameControllerScript>()) {
    controller->PayShopVideoReward();
    return;
  }
  const int amount = Engine::PreferenceStore::Current().GetInt(EconomyPorts::ShopCoinReward::SHOP_COIN_REWARD_KEY, 0);
  if (amount <= 0) return;
  const std::string key = EconomyServices::Credit("CO", amount, GrantSource::ShopVideo, {}, completedRewardId);
  if (!key.empty()) StartCoroutine(TellShopCreditOutcome(key, amount));
}

// Waits frame by frame until the credit settles or about 4 unscaled seconds pass, then reports the
// outcome either way. The key is taken by value because the coroutine outlives the caller's local
// string.
Engine::Routine AdsScript::TellShopCreditOutcome(std::string key, int amount) {
  double waited = 0.0;
  while (!EconomyServices::CreditSettled(key) && waited < 4.0) {
    co_await Engine::NextFrame{};
    waited += Engine::Runtime::Current().UnscaledDeltaTime();
  }
  EconomyServices::TellCreditOutcome(key, amount, true);
}

// ---------------------------------------------------------------- banner

void AdsScript::ShowBanner() {
  ConsoliAds* ads = ConsoliAds::Instance();
  if (!ads || !ConsentKnown()) return;
  // A banner may be asked for before Start has created the view.
  if (!consoliAdsBannerView) consoliAdsBannerView.emplace(Engine::Ads::BannerType::PORTAL);
  ads->ShowBanner(*consoliAdsBannerView, PLACEMENT);
}

// Needs no consent check, since hiding requests no ad; without a view there is nothing to hide.
void AdsScript::HideBanner() {
  ConsoliAds* ads = ConsoliAds::Instance();
  if (!ads || !consoliAdsBannerView) return;
  ads->HideBanner(*consoliAdsBannerView);
}

// ---------------------------------------------------------------- retries

void AdsScript::ScheduleRetry(Retry& retry, void (AdsScript::*load)()) {
  // One retry waits at a time: a failure of an on-demand load during the pause neither adds a
  // second one nor lengthens the pause.
  if (retry.routine) return;
  float delay = retry.nextDelay;
  // The current pause is read first, then doubled for the next failure: 1, 2, 4 and so on to 64,
  // where min(128, 64) keeps it.
  retry.nextDelay = std::min(retry.nextDelay * 2.0f, RETRY_MAX_SECONDS);
  retry.routine = StartCoroutine(RetryAfter(&retry, delay, load));
}

void AdsScript::ResetRetry(Retry& retry) {
  retry.nextDelay = RETRY_FIRST_SECONDS;
  // A load that succeeded makes the waiting retry pointless, so it is cancelled along with the
  // pause.
  if (retry.routine) StopCoroutine(retry.routine);
  retry.routine = {};
}

Engine::Routine AdsScript::RetryAfter(Retry* retry, float seconds, void (AdsScript::*load)()) {
  co_await Engine::WaitForSecondsRealtime(seconds);
  // Cleared before loading; otherwise a failure reported during the load would see a retry still
  // pending and schedule none.
  retry->routine = {};
  (this->*load)();
}
