#pragma once
// The ads settings asset the app ships with: the template's defaults, the data-use consent
// panel switched on, and the ad network's privacy page from the settings ("adsPrivacyLink" in
// settings.json's values, else the app's privacy policy).

#include <memory>

namespace Corvane {
class AdsData;
}

namespace App {

std::shared_ptr<Corvane::AdsData> MakeShippedAdsData();

}  // namespace App
