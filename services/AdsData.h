#pragma once
// The template's advertising settings asset: which ad network serves each ad kind, the
// networks' identifiers, the banner's size and place, and the two frequency values the game
// session reads (the spacing of template interstitials and the score from which a revive is
// offered). An authored data asset: scenes share one through a std::shared_ptr.

#include <cstdint>
#include <string>

namespace Corvane {

// The ad networks a handler can stand for.
enum class AdvertisingModules : std::int32_t { AdMob = 0, VideoAds = 1 };

enum class AdSizeType : std::int32_t {
  Banner = 0,
  MediumRectangle = 1,
  IABBanner = 2,
  Leaderboard = 3,
  SmartBanner = 4
};

enum class BannerPosition : std::int32_t { Bottom = 0, Top = 1 };

class AdsData {
 public:
  struct AdsFrequensy {
    // Seconds of real time that must pass between two template interstitials.
    std::int32_t showInterstitialDelay = 30;
    // The score from which a game over offers a revive.
    std::int32_t minReviveScore = 10;
  };

  AdvertisingModules bannerType = AdvertisingModules::AdMob;
  AdvertisingModules interstitialType = AdvertisingModules::AdMob;
  AdvertisingModules rewardedVideoType = AdvertisingModules::AdMob;
  AdsFrequensy adsFrequensy;

  // The video network's (VideoAds) identifiers.
  std::string videoAdsAndroidAppID = "1234567";
  std::string videoAdsIOSAppID = "1234567";
  std::string videoAdsAndroidBannerID = "banner";
  std::string videoAdsIOSBannerID = "banner";
  std::string videoAdsAndroidInterstitialID = "video";
  std::string videoAdsIOSInterstitialID = "video";
  std::string videoAdsAndroidRewardedVideoID = "rewardedVideo";
  std::string videoAdsIOSRewardedVideoID = "rewardedVideo";

  // AdMob's identifiers: its published test identifiers until real ones are authored.
  std::string androidAppID = "ca-app-pub-3940256099942544~3347511713";
  std::string IOSAppID = "ca-app-pub-3940256099942544~1458002511";
  std::string androidBannerID = "ca-app-pub-3940256099942544/6300978111";
  std::string IOSBannerID = "ca-app-pub-3940256099942544/2934735716";
  std::string androidInterstitialID = "ca-app-pub-3940256099942544/1033173712";
  std::string IOSInterstitialID = "ca-app-pub-3940256099942544/4411468910";
  std::string androidRewardedVideoID = "ca-app-pub-3940256099942544/5224354917";
  std::string IOSRewardedVideoID = "ca-app-pub-3940256099942544/1712485313";

  bool testMode = false;
  bool enableGDPR = false;
  std::string privacyLink;
  AdSizeType adSizeType = AdSizeType::Banner;
  BannerPosition adPosition = BannerPosition::Bottom;
};

}  // namespace Corvane
