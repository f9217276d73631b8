#pragma once
// The template's network-neutral ad dispatcher: forwards banner, interstitial and rewarded
// video requests to the handler registered for the named network. With no handler for a
// network every request for it returns at once (the loaded queries answer false, a video's
// callback is never called). One instance per run; a second one removes itself.

#include <map>
#include <memory>
#include <vector>

#include "services/AdsData.h"
#include "services/AdvertisingHandler.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/SingleInstance.h"

namespace Corvane {

class AdsManager : public Engine::Component {
 public:
  static inline Engine::SingleInstance<AdsManager> instance;
  // The live handler of each network, filled on the instance's first frame.
  static inline std::map<AdvertisingModules, std::shared_ptr<AdvertisingHandler>> advertisingLink;

  std::shared_ptr<AdsData> settings;                                    // authored
  std::vector<std::shared_ptr<AdvertisingHandler>> advertisingModules;  // authored; empty in the game

  // The instance's settings, or null when there is no instance.
  static std::shared_ptr<AdsData> Settings();

  static bool IsModuleActive(AdvertisingModules module);
  static void RequestInterstitial(AdvertisingModules module);
  static void ShowInterstitial(AdvertisingModules module);
  static bool IsInterstitialLoaded(AdvertisingModules module);
  static void RequestRewardBasedVideo(AdvertisingModules module);
  static void ShowRewardBasedVideo(AdvertisingModules module, AdvertisingHandler::RewardedVideoCallback callback);
  static bool IsRewardBasedVideoLoaded(AdvertisingModules module);
  static void ShowBanner(AdvertisingModules module);
  static void HideBanner(AdvertisingModules module);
  static void DestroyBanner(AdvertisingModules module);

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  static AdvertisingHandler* Handler(AdvertisingModules module);
};

}  // namespace Corvane
