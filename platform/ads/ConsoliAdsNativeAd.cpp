/*
 * Ties a native ad to a component's life: enabling starts a coroutine that waits for the network
 * and then requests the ad, and disabling cancels that wait and hides the ad.
 */
#include "platform/ads/ConsoliAdsNativeAd.h"

#include "platform/ads/ConsoliAds.h"
#include "platform/runtime/GameObject.h"
#include "platform/ui/Image.h"

namespace Engine::Ads {

void RemoveAreaPlaceholder(GameObject& area) {
  if (auto* placeholder = area.GetComponent<UI::Image>()) GameObject::Destroy(placeholder);
}

void ConsoliAdsNativeAd::Awake() { RemoveAreaPlaceholder(gameObject()); }

void ConsoliAdsNativeAd::OnEnable() { waiting = StartCoroutine(ShowWhenReady()); }

Routine ConsoliAdsNativeAd::ShowWhenReady() {
  co_await WaitUntil([] {
    ConsoliAds* ads = ConsoliAds::Instance();
    return ads && ads->isInitialized;
  });
  // Cleared once the wait is over, so a later OnDisable has no finished wait to stop.
  waiting = {};
  if (ConsoliAds* ads = ConsoliAds::Instance()) ads->ShowNativeAd(&gameObject(), placeholderName);
}

void ConsoliAdsNativeAd::OnDisable() {
  if (waiting) StopCoroutine(waiting);
  waiting = {};
  if (ConsoliAds* ads = ConsoliAds::Instance()) ads->HideNative();
}

}  // namespace Engine::Ads
