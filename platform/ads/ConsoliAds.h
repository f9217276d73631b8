#pragma once
// The ad-mediation SDK boundary: the operations the game asks of the mediation SDK and the
// events it raises. A device build provides an implementation over the SDK itself; on the
// desktop the stand-in network (StandInAdNetwork.h) answers instead.
//
// Every call and every event runs on the main thread. Loads never complete inside the call
// that starts them: their outcome arrives as an event on a later frame, so a handler that
// reloads after a failure cannot recurse.
//
//   Engine::Ads::ConsoliAds* ads = Engine::Ads::ConsoliAds::Instance();
//   ads->onRewardedVideoAdCompletedEvent.Subscribe([](Engine::Ads::PlaceholderName) { ... });
//   if (ads->IsRewardedVideoAvailable(PlaceholderName::Default)) ads->ShowRewardedVideo(...);

#include "platform/ads/AdTypes.h"
#include "platform/runtime/Event.h"

namespace Engine {
class GameObject;
}

namespace Engine::Ads {

class ConsoliAds {
 public:
  virtual ~ConsoliAds() = default;

  // The network in use: the one installed with SetInstance, else the desktop stand-in of the
  // live runtime (created on first use, one per runtime). Null only when there is neither.
  static ConsoliAds* Instance();
  // Installs a network (a device SDK bridge); null goes back to the stand-in. The caller
  // keeps ownership and must uninstall it before destroying it.
  static void SetInstance(ConsoliAds* network);

  // True once initialization has succeeded.
  bool isInitialized = false;

  // ---- initialization ----
  // Starts the SDK; raises onConsoliAdsInitializationSuccess later. A second call while
  // initializing or initialized does nothing.
  virtual void initialize(bool userConsent) = 0;

  // ---- interstitial ----
  // Starts a load; ignored while one is loading or loaded. Raises onInterstitialAdLoadedEvent
  // or onInterstitialAdFailToLoadEvent.
  virtual void LoadInterstitial(PlaceholderName placement) = 0;
  virtual bool IsInterstitialAvailable(PlaceholderName placement) = 0;
  // Shows the loaded interstitial full screen (raises the shown event; the closed event when
  // the user closes it). Without a loaded one nothing happens.
  virtual void ShowInterstitial(PlaceholderName placement) = 0;

  // ---- rewarded video ----
  virtual void LoadRewarded(PlaceholderName placement) = 0;
  virtual bool IsRewardedVideoAvailable(PlaceholderName placement) = 0;
  // Plays the loaded video: shown event at its start, completed event only when it ran to its
  // end, closed event when the user closes it (watched or not).
  virtual void ShowRewardedVideo(PlaceholderName placement) = 0;
  // Applies to the rewarded videos shown from now on: the network's server names them in the
  // reward callback it signs for the app's backend.
  virtual void SetServerSideVerificationOptions(const ServerSideVerificationOptions& options) {
    verification = options;
  }
  const ServerSideVerificationOptions& ServerSideVerification() const { return verification; }

  // ---- banner ----
  virtual void ShowBanner(ConsoliAdsBannerView& view, PlaceholderName placement) = 0;
  virtual void HideBanner(ConsoliAdsBannerView& view) = 0;
  virtual bool IsBannerVisible(const ConsoliAdsBannerView& view) const = 0;

  // ---- native and icon ads (drawn over the screen area of an interface object) ----
  virtual void ShowNativeAd(GameObject* area, PlaceholderName placement) = 0;
  virtual void HideNative() = 0;
  virtual void ShowIconAd(GameObject* area, PlaceholderName placement, IconAnimationType animation,
                          bool isAnimationInfinite) = 0;
  virtual void DestroyIconAd(GameObject* area) = 0;

  // ---- events ----
  Event<> onConsoliAdsInitializationSuccess;

  Event<PlaceholderName> onInterstitialAdLoadedEvent;
  Event<PlaceholderName> onInterstitialAdFailToLoadEvent;
  Event<PlaceholderName> onInterstitialAdShownEvent;
  Event<PlaceholderName> onInterstitialAdClosedEvent;

  Event<PlaceholderName> onRewardedVideoAdLoadedEvent;
  Event<PlaceholderName> onRewardedVideoAdFailToLoadEvent;
  Event<PlaceholderName> onRewardedVideoAdShownEvent;
  Event<PlaceholderName> onRewardedVideoAdCompletedEvent;
  Event<PlaceholderName> onRewardedVideoAdClosedEvent;

  Event<PlaceholderName> onBannerAdShownEvent;
  Event<PlaceholderName> onBannerAdFailToShowEvent;

  Event<PlaceholderName> onNativeAdShownEvent;
  Event<PlaceholderName> onNativeAdFailedToShownEvent;
  Event<PlaceholderName> onIconAdShownEvent;
  Event<PlaceholderName> onIconAdFailedToShowEvent;

 protected:
  ServerSideVerificationOptions verification;
};

}  // namespace Engine::Ads
