// The template's ad dispatcher: with no network handler every request ends without effect;
// with one, requests reach it only in the states the dispatcher's contract names.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "services/AdsData.h"
#include "services/AdsManager.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"

using Corvane::AdsData;
using Corvane::AdsManager;
using Corvane::AdvertisingHandler;
using Corvane::AdvertisingModules;

namespace {

// A network handler that records what the dispatcher asked of it (handlers are the layer's
// extension point; none ships with the game).
class RecordingHandler : public AdvertisingHandler {
 public:
  // Handlers share one journal by reference, so a test can check the order of calls across several
  // of them; the name prefix tells them apart.
  RecordingHandler(AdvertisingModules module, std::vector<std::string>& journal, std::string name)
      : AdvertisingHandler(module), journal(journal), name(std::move(name)) {}

  // The test sets these two flags directly. Nothing in the recorder changes them, so a show does
  // not use up a loaded ad.
  bool interstitialLoaded = false;
  bool videoLoaded = false;
  std::shared_ptr<AdsData> initSettings;

  // The shared pointer is copied for the test before it is moved into the inherited adsSettings;
  // in the other order initSettings would end up empty.
  void Init(std::shared_ptr<AdsData> settings) override {
    initSettings = settings;
    adsSettings = std::move(settings);
    Note("Init");
  }
  void ShowBanner() override { Note("ShowBanner"); }
  void HideBanner() override { Note("HideBanner"); }
  void DestroyBanner() override { Note("DestroyBanner"); }
  void RequestInterstitial() override { Note("RequestInterstitial"); }
  void ShowInterstitial() override { Note("ShowInterstitial"); }
  // The two loaded queries stay out of the journal, so the dispatcher may poll them without
  // upsetting the exact journal comparisons.
  bool IsInterstitialLoaded() override { return interstitialLoaded; }
  void RequestRewardedVideo() override { Note("RequestRewardedVideo"); }
  // Pays out before returning, so a test can check the reward right after the show call, with no
  // frame in between.
  void ShowRewardedVideo(RewardedVideoCallback callback) override {
    Note("ShowRewardedVideo");
    callback(true);
  }
  bool IsRewardedVideoLoaded() override { return videoLoaded; }

 private:
  void Note(const std::string& what) { journal.push_back(name + "." + what); }
  std::vector<std::string>& journal;
  std::string name;
};

// The link table is static and outlives each test's runtime. It is cleared on both sides of a
// test, because a leftover entry would make a network look active in the next one.
class AdsManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { AdsManager::advertisingLink.clear(); }
  // Shutdown comes first, so the clear also removes anything linked up to the end of the scene.
  void TearDown() override {
    runtime.Shutdown();
    AdsManager::advertisingLink.clear();
  }

  // Settings and handlers are assigned inside the build bracket, before the component starts up;
  // otherwise even a valid manager would be seen without settings. Handlers are linked only on the
  // next tick. A rejected manager removes itself, so its returned pointer must not be used after
  // that.
  AdsManager* CreateManager(std::shared_ptr<AdsData> settings,
                            std::vector<std::shared_ptr<AdvertisingHandler>> handlers = {}) {
    runtime.BeginBuild();
    auto* manager = Engine::GameObject::Create("AdsManager")->AddComponent<AdsManager>();
    manager->settings = std::move(settings);
    manager->advertisingModules = std::move(handlers);
    runtime.EndBuild();
    return manager;
  }

  Engine::Runtime runtime;
};

TEST_F(AdsManagerTest, SettingsDefaults) {
  AdsData data;
  EXPECT_EQ(data.adsFrequensy.showInterstitialDelay, 30);
  EXPECT_EQ(data.adsFrequensy.minReviveScore, 10);
  EXPECT_EQ(data.bannerType, AdvertisingModules::AdMob);
  EXPECT_EQ(data.interstitialType, AdvertisingModules::AdMob);
  EXPECT_EQ(data.rewardedVideoType, AdvertisingModules::AdMob);
  EXPECT_EQ(data.videoAdsAndroidAppID, "1234567");
  EXPECT_EQ(data.videoAdsIOSInterstitialID, "video");
  EXPECT_EQ(data.videoAdsAndroidRewardedVideoID, "rewardedVideo");
  EXPECT_FALSE(data.testMode);
  EXPECT_FALSE(data.enableGDPR);
  EXPECT_TRUE(data.privacyLink.empty());
  EXPECT_EQ(data.adSizeType, Corvane::AdSizeType::Banner);
  EXPECT_EQ(data.adPosition, Corvane::BannerPosition::Bottom);
  // Pins the numeric values too, so reordering the enumerators fails here even though the names
  // still compile.
  EXPECT_EQ(static_cast<int>(Corvane::AdSizeType::SmartBanner), 4);
  EXPECT_EQ(static_cast<int>(AdvertisingModules::VideoAds), 1);
}

TEST_F(AdsManagerTest, WithoutHandlersEveryOperationEndsWithoutEffect) {
  auto settings = std::make_shared<AdsData>();
  AdsManager* manager = CreateManager(settings);
  // Runs the frame in which linking happens, so the calls below meet an empty table and not one
  // still waiting to be filled.
  runtime.Tick(1.0 / 60);
  EXPECT_EQ(AdsManager::instance, manager);
  EXPECT_EQ(AdsManager::Settings(), settings);
  bool called = false;
  for (AdvertisingModules module : {AdvertisingModules::AdMob, AdvertisingModules::VideoAds}) {
    EXPECT_FALSE(AdsManager::IsModuleActive(module));
    AdsManager::RequestInterstitial(module);
    AdsManager::ShowInterstitial(module);
    AdsManager::RequestRewardBasedVideo(module);
    // The callback must not run at all, not even with false, so a caller cannot wait for it as a
    // sign of completion.
    AdsManager::ShowRewardBasedVideo(module, [&](bool) { called = true; });
    AdsManager::ShowBanner(module);
    AdsManager::HideBanner(module);
    AdsManager::DestroyBanner(module);
    EXPECT_FALSE(AdsManager::IsInterstitialLoaded(module));
    EXPECT_FALSE(AdsManager::IsRewardBasedVideoLoaded(module));
  }
  EXPECT_FALSE(called);
}

TEST_F(AdsManagerTest, SecondManagerAndManagerWithoutSettingsRemoveThemselves) {
  Engine::LogCapture log;
  AdsManager* first = CreateManager(std::make_shared<AdsData>());
  // This one has valid settings, so the existing instance is the only ground for turning it away.
  CreateManager(std::make_shared<AdsData>());
  EXPECT_EQ(log.Count("[AdsManager]: Module already exists!"), 1);
  // The rejection is logged during creation, but the object count is checked only after a frame
  // has let the removal take effect.
  runtime.Tick(1.0 / 60);
  EXPECT_EQ(AdsManager::instance, first);
  EXPECT_EQ(runtime.FindObjectsOfType<AdsManager>().size(), 1u);

  // Once the first is gone, one without settings still does not become the instance.
  Engine::GameObject::Destroy(&first->gameObject());
  runtime.Tick(1.0 / 60);
  EXPECT_EQ(AdsManager::instance, nullptr);
  // With no instance left, the missing settings alone must cause the rejection.
  CreateManager(nullptr);
  EXPECT_TRUE(log.Contains("[AdsManager]: Settings don't exist!"));
  runtime.Tick(1.0 / 60);
  EXPECT_EQ(AdsManager::instance, nullptr);
  EXPECT_TRUE(runtime.FindObjectsOfType<AdsManager>().empty());
}

TEST_F(AdsManagerTest, RequestsReachTheLinkedHandlerOnlyInTheirStates) {
  std::vector<std::string> journal;
  auto settings = std::make_shared<AdsData>();
  auto admob = std::make_shared<RecordingHandler>(AdvertisingModules::AdMob, journal, "admob");
  // Same network as admob, and second in the list: it gets Init but no link, so any later entry
  // starting with "duplicate." would break the exact comparisons.
  auto duplicate = std::make_shared<RecordingHandler>(AdvertisingModules::AdMob, journal, "duplicate");
  CreateManager(settings, {admob, duplicate});
  EXPECT_FALSE(AdsManager::IsModuleActive(AdvertisingModules::AdMob));  // linked on the first frame
  runtime.Tick(1.0 / 60);
  // Every handler is initialised in order with the settings; the first per network is linked.
  EXPECT_EQ(journal, (std::vector<std::string>{"admob.Init", "duplicate.Init"}));
  // Compares pointers: the handler must receive the very object given to the manager, not an equal
  // copy.
  EXPECT_EQ(admob->initSettings, settings);
  EXPECT_TRUE(AdsManager::IsModuleActive(AdvertisingModules::AdMob));
  EXPECT_FALSE(AdsManager::IsModuleActive(AdvertisingModules::VideoAds));
  journal.clear();

  // Not loaded: requests go through, shows do not.
  AdsManager::RequestInterstitial(AdvertisingModules::AdMob);
  AdsManager::ShowInterstitial(AdvertisingModules::AdMob);
  AdsManager::RequestRewardBasedVideo(AdvertisingModules::AdMob);
  // Adding the bool counts only callbacks that report a reward. The refused show below leaves it
  // at 0, and the later accepted one brings it to 1.
  int rewards = 0;
  AdsManager::ShowRewardBasedVideo(AdvertisingModules::AdMob, [&](bool hasReward) { rewards += hasReward; });
  EXPECT_EQ(journal, (std::vector<std::string>{"admob.RequestInterstitial", "admob.RequestRewardedVideo"}));
  EXPECT_EQ(rewards, 0);
  journal.clear();

  // Loaded: shows go through, requests do not.
  admob->interstitialLoaded = admob->videoLoaded = true;
  EXPECT_TRUE(AdsManager::IsInterstitialLoaded(AdvertisingModules::AdMob));
  EXPECT_TRUE(AdsManager::IsRewardBasedVideoLoaded(AdvertisingModules::AdMob));
  // Dropped because an ad is already loaded. The flag stays true after the show on the next line
  // as well.
  AdsManager::RequestInterstitial(AdvertisingModules::AdMob);
  AdsManager::ShowInterstitial(AdvertisingModules::AdMob);
  AdsManager::RequestRewardBasedVideo(AdvertisingModules::AdMob);
  AdsManager::ShowRewardBasedVideo(AdvertisingModules::AdMob, [&](bool hasReward) { rewards += hasReward; });
  // Banner calls have no loaded state to pass; a linked handler is enough.
  AdsManager::ShowBanner(AdvertisingModules::AdMob);
  AdsManager::HideBanner(AdvertisingModules::AdMob);
  AdsManager::DestroyBanner(AdvertisingModules::AdMob);
  AdsManager::ShowBanner(AdvertisingModules::VideoAds);
  // Eight calls leave five entries: the two requests are dropped because their ads are loaded, and
  // the VideoAds banner has no linked handler.
  EXPECT_EQ(journal, (std::vector<std::string>{"admob.ShowInterstitial", "admob.ShowRewardedVideo", "admob.ShowBanner",
                                               "admob.HideBanner", "admob.DestroyBanner"}));
  EXPECT_EQ(rewards, 1);
}

}  // namespace
