/*
 * Shows an icon ad over its object while enabled: enabling starts a wait for the network's
 * initialization, and disabling cancels that wait and removes the ad.
 */
#include "platform/ads/ConsoliAdsIconAd.h"

#include "platform/ads/ConsoliAds.h"
#include "platform/ads/ConsoliAdsNativeAd.h"
#include "platform/runtime/GameObject.h"

namespace Engine::Ads {

void ConsoliAdsIconAd::Awake() { RemoveAreaPlaceholder(gameObject()); }

void ConsoliAdsIconAd::OnEnable() { waiting = StartCoroutine(ShowWhenReady()); }

Routine ConsoliAdsIconAd::ShowWhenReady() {
  co_await WaitUntil([] {
    ConsoliAds* ads = ConsoliAds::Instance();
    return ads && ads->isInitialized;
  });
  // Cleared once the wait is over, so OnDisable does not try to stop a routine that has finished.
  waiting = {};
  if (ConsoliAds* ads = ConsoliAds::Instance()) ads->ShowIconAd(&gameObject(), placeholderName, animationType, isAnimationInfinite);
}

void ConsoliAdsIconAd::OnDisable() {
  if (waiting) StopCoroutine(waiting);
  waiting = {};
  if (ConsoliAds* ads = ConsoliAds::Instance()) ads->DestroyIconAd(&gameObject());
}

}  // namespace Engine::Ads
