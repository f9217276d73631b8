#pragma once
// The advertising front: the one place through which the game asks the ad-mediation SDK for
// banners, interstitials and rewarded videos. It lives on its own object, survives every scene
// change (the first instance stays, later copies remove themselves), initializes the SDK once,
// keeps one interstitial and one rewarded video preloaded, shows at most one interstitial per
// updateInterval of real time, and hands a rewarded video watched to its end to the scene's
// MyGameControllerScript, which pays the benefit its routing flags select.
//
// Every request names the placement Default.
//
// A failed load is retried after a pause that starts at 1 second and doubles up to 64 seconds
// (real time), and goes back to 1 second once a load succeeds: a phone without network must
// not spin in a request loop.
//
// Nothing is asked of the SDK before the player's data-use answer is known (when the ads
// settings ask for one): initialization waits for the answer, passes it to the SDK and to the
// survey and offerwall providers, and every request before it is dropped.
//
// A rewarded video pays what it was shown for even when its completion arrives after the scene
// that asked was replaced: the shop's coins are credited then (through the durable outbox);
// the other benefits (a revive, a multiplied reward) belong to a play that no longer exists,
// and the completion goes to the scene's controller as it always did.
//
//   AdsScript::instance->ShowRewarded();   // after setting a routing flag

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gameplay/GamePorts.h"
#include "platform/ads/ConsoliAds.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/Event.h"
#include "platform/runtime/Ref.h"
#include "platform/runtime/SingleInstance.h"

namespace Corvane {
class AdsData;
}
class MyGameControllerScript;

class AdsScript : public Engine::Component, public GamePorts::AdsFront {
 public:
  static constexpr Engine::Ads::PlaceholderName PLACEMENT = Engine::Ads::PlaceholderName::Default;
  static constexpr float RETRY_FIRST_SECONDS = 1.0f;
  static constexpr float RETRY_MAX_SECONDS = 64.0f;
  static constexpr int TARGET_FRAME_RATE = 60;
  static constexpr std::size_t REWARD_ID_BYTES = 16;

  // The surviving instance; null until the first one wakes (and after it is destroyed).
  static inline Engine::SingleInstance<AdsScript> instance;

  // Created on the first frame; the same view serves every banner show and hide.
  std::optional<Engine::Ads::ConsoliAdsBannerView> consoliAdsBannerView;
  float updateInterval = 120.0f;  // minimum real seconds between two interstitials
  float lastInterval = 0.0f;      // real time of the last interstitial, or of SDK readiness
  // The ads settings (whether consent is asked); null: none is asked.
  std::shared_ptr<Corvane::AdsData> adsSettings;

  // ---- operations ----
  void Initialize();
  void LoadInterstitial();
  void ShowInterstitial() override;
  void InterstitialAdShowingAfterSomeTimePassedMethod();
  // A level-dependent interval table (70 s below level 7, 60 s to level 14, 50 s from 15);
  // the interstitial gate uses updateInterval, not this.
  static int InterstitialAdCapTime(int level);
  // The same table as this front holds it (the remote settings may override it).
  std::array<int, 3> interstitialCapTimes{InterstitialAdCapTime(1), InterstitialAdCapTime(7), InterstitialAdCapTime(15)};
  int InterstitialCapTimeFor(int level) const { return interstitialCapTimes[level < 7 ? 0 : level < 15 ? 1 : 2]; }
  void LoadRewarded();
  void ShowRewarded() override;
  void ShowBanner();
  void HideBanner();
  // Native ads are shown and hidden by their own components.
  void HideNative() override {}
  // Each rewarded video is shown with the player's PlayFabId and a fresh reward id for the ad
  // network's server-side verification; this is the reward id of the last one watched to its end.
  std::string CompletedRewardedVideo() const override { return completedRewardId; }

  // ---- SDK event handlers (the placement is not consulted) ----
  void onConsoliAdsInitializationSuccess();
  void onInterstitialAdLoaded(Engine::Ads::PlaceholderName placement);
  void onInterstitialAdClosed(Engine::Ads::PlaceholderName placement);
  void onInterstitialAdFailToLoad(Engine::Ads::PlaceholderName placement);
  void onRewardedVideoAdLoaded(Engine::Ads::PlaceholderName placement);
  void onRewardedVideoAdCompleted(Engine::Ads::PlaceholderName placement);
  void onRewardedVideoAdShown(Engine::Ads::PlaceholderName placement);
  void onRewardedVideoAdFailToLoad(Engine::Ads::PlaceholderName placement);
  void onBannerAdShown(Engine::Ads::PlaceholderName) {}
  void onBannerAdFailToShow(Engine::Ads::PlaceholderName) {}

  // ---- retry state, for tests and diagnostics ----
  // The pause the next failure of that format will wait before its retry.
  float InterstitialRetryDelay() const { return interstitialRetry.nextDelay; }
  float RewardedRetryDelay() const { return rewardedRetry.nextDelay; }
  bool InterstitialRetryPending() const { return static_cast<bool>(interstitialRetry.routine); }
  bool RewardedRetryPending() const { return static_cast<bool>(rewardedRetry.routine); }
  bool Subscribed() const { return subscribed; }

  // ---- consent ----
  // The player's data-use answer is known (or not asked for): requests may go to the SDK.
  bool ConsentKnown() const;
  // Whether ads may be requested now: true without a front (a scene built without one).
  static bool AdRequestsAllowed();
  // Passes the known answer to the survey and offerwall providers; false while it is unknown.
  static bool TellProvidersConsent();

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  ~AdsScript() override;

 private:
  struct Retry {
    float nextDelay = RETRY_FIRST_SECONDS;
    Engine::RoutineHandle routine;
  };
  void ScheduleRetry(Retry& retry, void (AdsScript::*load)());
  void ResetRetry(Retry& retry);
  Engine::Routine RetryAfter(Retry* retry, float seconds, void (AdsScript::*load)());
  Engine::Routine InitializeOnceAnswered();
  Engine::Routine TellShopCreditOutcome(std::string key, int amount);
  void PayShopVideoOfReplacedScene();
  static float Now();

  // The video on screen and the benefit it was shown for.
  enum class VideoBenefit { None, Multiplier, Revive, ShopCoins };
  struct VideoRoute {
    bool open = false;
    Engine::Ref<MyGameControllerScript> controller;
    VideoBenefit benefit = VideoBenefit::None;
    std::string rewardId;  // what the ad network's callback to the backend carries
  };
  std::string completedRewardId;
  VideoRoute video;
  Engine::RoutineHandle consentWait;

  bool duplicate = false;
  bool subscribed = false;
  Retry interstitialRetry, rewardedRetry;
  std::vector<Engine::EventSubscription> subscriptions;
};
