/*
 * Keeps a native ad on screen and swaps it with the ordinary banner as the network reports success
 * or failure. Enabling the object runs StartUp, which waits once and then hands over to the
 * NativeAdRefresh loop. The two handles startUp and refresh let a new start replace a routine
 * already running, while refreshLoop tells the loop whether to go on.
 */
#include "monetization/MyBannerNativeAdsScript.h"

#include "monetization/AdsScript.h"
#include "platform/ads/ConsoliAds.h"

using Engine::Ads::ConsoliAds;
using Engine::Ads::PlaceholderName;

void MyBannerNativeAdsScript::Start() {
  ConsoliAds* ads = ConsoliAds::Instance();
  // A second Start must not subscribe again, or each event would be handled twice.
  if (!ads || !subscriptions.empty()) return;
  subscriptions.emplace_back(ads->onNativeAdFailedToShownEvent, [this](PlaceholderName) { onNativeAdFailedToShown(); });
  subscriptions.emplace_back(ads->onNativeAdShownEvent, [this](PlaceholderName) { onNativeAdShown(); });
}

void MyBannerNativeAdsScript::OnEnable() { ShowNativeAdFunction(); }

void MyBannerNativeAdsScript::OnDisable() { HideNativeAd(); }

void MyBannerNativeAdsScript::OnDestroy() { subscriptions.clear(); }

void MyBannerNativeAdsScript::ShowNativeAd() { ShowNativeAdFunction(); }

void MyBannerNativeAdsScript::ShowNativeAdFunction() {
  // A second start while one waits would run two loops side by side.
  if (startUp) StopCoroutine(startUp);
  startUp = StartCoroutine(StartUp());
}

// An authored 0 gives 30 seconds, while 45 gives 45.
float MyBannerNativeAdsScript::RefreshInterval() const {
  return NativeAdRefreshSeconds == 0 ? DEFAULT_REFRESH_SECONDS : static_cast<float>(NativeAdRefreshSeconds);
}

Engine::Routine MyBannerNativeAdsScript::StartUp() {
  // The SDK's state is looked at once: after the wait the loop starts, ready or not.
  ConsoliAds* ads = ConsoliAds::Instance();
  if (ads && ads->isInitialized) {
    co_await Engine::WaitForSeconds(0.0);
  } else {
    co_await Engine::WaitForSeconds(SDK_NOT_READY_WAIT_SECONDS);
  }
  // The wait is over, so the handle is cleared; a later ShowNativeAdFunction then has no start-up
  // routine to stop.
  startUp = {};
  // HideNativeAd leaves this flag false, and the loop would end before its first request if it
  // were not raised here.
  refreshLoop = true;
  if (refresh) StopCoroutine(refresh);
  refresh = StartCoroutine(NativeAdRefresh());
}

Engine::Routine MyBannerNativeAdsScript::NativeAdRefresh() {
  while (refreshLoop) {
    // Nothing is asked of the SDK before the player's data-use answer is known.
    if (ConsoliAds* ads = ConsoliAds::Instance(); ads && AdsScript::AdRequestsAllowed())
      ads->ShowNativeAd(&gameObject(), PlaceholderName::Default);
    // The wait also runs when no request was allowed, so a consent given later is picked up on the
    // next round.
    co_await Engine::WaitForSeconds(RefreshInterval());
  }
  refresh = {};
}

void MyBannerNativeAdsScript::HideNativeAd() {
  refreshLoop = false;
  if (refresh) StopCoroutine(refresh);
  refresh = {};
  if (ConsoliAds* ads = ConsoliAds::Instance()) ads->HideNative();
}

void MyBannerNativeAdsScript::onNativeAdShown() {
  if (AdsScript* front = AdsScript::instance) front->HideBanner();
}

// The loop stops here, so no further native ad is requested until ShowNativeAdFunction runs again.
void MyBannerNativeAdsScript::onNativeAdFailedToShown() {
  HideNativeAd();
  if (AdsScript* front = AdsScript::instance) front->ShowBanner();
}
