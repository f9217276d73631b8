/*
 * Creates a new settings object on each call; the caller shares ownership of it.
 */
#include "app/scenes/ShippedAdsData.h"

#include "platform/device/ServiceSettings.h"
#include "services/AdsData.h"

namespace App {

std::shared_ptr<Corvane::AdsData> MakeShippedAdsData() {
  auto data = std::make_shared<Corvane::AdsData>();
  data->enableGDPR = true;
  const Engine::ServiceSettings& settings = Engine::ServiceSettings::Current();
  auto it = settings.values.find("adsPrivacyLink");
  // A missing entry and an empty one both fall back to the policy URL.
  data->privacyLink = it != settings.values.end() && !it->second.empty() ? it->second : settings.privacyPolicyUrl;
  return data;
}

}  // namespace App
