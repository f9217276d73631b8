/*
 * Chooses the ad network: an installed one wins, then the live runtime's StandInAdNetwork, then
 * null. The installed pointer is borrowed, never deleted here.
 */
#include "platform/ads/ConsoliAds.h"

#include "platform/ads/StandInAdNetwork.h"
#include "platform/runtime/Runtime.h"

namespace Engine::Ads {

namespace {
ConsoliAds* installed = nullptr;
}

ConsoliAds* ConsoliAds::Instance() {
  if (installed) return installed;
  if (!Runtime::HasCurrent()) return nullptr;
  return &Runtime::Current().Service<StandInAdNetwork>();
}

void ConsoliAds::SetInstance(ConsoliAds* network) { installed = network; }

}  // namespace Engine::Ads
