#pragma once
// One ad network behind the template's dispatcher (AdsManager). The game registers none: the
// dispatcher then answers every request without effect. A network is added by deriving from
// this class and listing an instance in the dispatcher's advertisingModules.

#include <functional>
#include <memory>

#include "services/AdsData.h"

namespace Corvane {

class AdvertisingHandler {
 public:
  // Called once per shown video: true when the viewer earned the reward.
  using RewardedVideoCallback = std::function<void(bool hasReward)>;

  explicit AdvertisingHandler(AdvertisingModules moduleType) : moduleType(moduleType) {}
  virtual ~AdvertisingHandler() = default;
  AdvertisingHandler(const AdvertisingHandler&) = delete;
  AdvertisingHandler& operator=(const AdvertisingHandler&) = delete;

  AdvertisingModules ModuleType() const { return moduleType; }

  virtual void Init(std::shared_ptr<AdsData> adsSettings) = 0;
  virtual void ShowBanner() = 0;
  virtual void HideBanner() = 0;
  virtual void DestroyBanner() = 0;
  virtual void RequestInterstitial() = 0;
  virtual void ShowInterstitial() = 0;
  virtual bool IsInterstitialLoaded() = 0;
  virtual void RequestRewardedVideo() = 0;
  virtual void ShowRewardedVideo(RewardedVideoCallback callback) = 0;
  virtual bool IsRewardedVideoLoaded() = 0;

 protected:
  AdvertisingModules moduleType;
  std::shared_ptr<AdsData> adsSettings;
  RewardedVideoCallback rewardedVideoCallback;
};

}  // namespace Corvane
