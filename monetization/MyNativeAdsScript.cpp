/*
 * Requests a native ad at a fixed interval between OnEnable and OnDisable, with a single refresh
 * routine at a time.
 */
#include "monetization/MyNativeAdsScript.h"

#include "monetization/AdsScript.h"
#include "platform/ads/ConsoliAds.h"

using Engine::Ads::ConsoliAds;

void MyNativeAdsScript::OnEnable() {
  // OnDisable left the flag false, so it is raised before the loop first tests it.
  refreshLoop = true;
  if (refresh) StopCoroutine(refresh);
  refresh = StartCoroutine(NativeAdRefresh());
}

Engine::Routine MyNativeAdsScript::NativeAdRefresh() {
  while (refreshLoop) {
    if (ConsoliAds* ads = ConsoliAds::Instance(); ads && AdsScript::AdRequestsAllowed())
      ads->ShowNativeAd(&gameObject(), Engine::Ads::PlaceholderName::Default);
    co_await Engine::WaitForSeconds(REFRESH_SECONDS);
  }
  refresh = {};
}

void MyNativeAdsScript::OnDisable() {
  refreshLoop = false;
  if (refresh) StopCoroutine(refresh);
  refresh = {};
  if (ConsoliAds* ads = ConsoliAds::Instance()) ads->HideNative();
}
