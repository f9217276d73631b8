// The advertising front over the stand-in ad network, on the manual clock: single instance
// across scenes, the interstitial time gate, the retry pause after failed loads, and the
// routing of a watched rewarded video to the game scene's controller.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "economy/MyGameControllerScript.h"
#include "monetization/AdsScript.h"
#include "platform/ads/StandInAdNetwork.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"
#include "tests/support/ScopedPreferenceStore.h"

using Engine::Ads::PlaceholderName;
using Engine::Ads::StandInAdNetwork;
using Engine::Ads::StandInAdOptions;

namespace {

constexpr double STEP = 0.125;  // exact in binary: clock sums stay exact

class AdsScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    storePath =
        std::filesystem::temp_directory_path() /
        ("ringfall-ads-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".db");
    std::filesystem::remove(storePath);
    auto opened = Engine::PreferenceStore::Open(storePath);
    ASSERT_NE(opened, nullptr);
    store.Use(std::move(opened));

    runtime.RegisterScene("Start",
                          [](Engine::Scene&) { Engine::GameObject::Create("Ads")->AddComponent<AdsScript>(); });
    runtime.RegisterScene("Game", [this](Engine::Scene&) {
      if (withController) controller = Engine::GameObject::Create("Controller")->AddComponent<MyGameControllerScript>();
      if (withSecondAds) Engine::GameObject::Create("Ads Again")->AddComponent<AdsScript>();
    });
    StandInAdOptions options;
    options.initializeSeconds = 0.5;
    options.loadSeconds = 1.5;
    options.rewardedSeconds = 5.0;
    options.fillRate = 1.0;
    options.seed = 3;
    Network().SetOptions(options);
  }
  void TearDown() override {
    runtime.Shutdown();
    store.Reset();
    std::filesystem::remove(storePath);
  }

  StandInAdNetwork& Network() { return StandInAdNetwork::Current(); }
  void SetFill(double rate) {
    StandInAdOptions options = Network().Options();
    options.fillRate = rate;
    Network().SetOptions(options);
  }
  void Run(double seconds) {
    for (double t = 0; t < seconds - 1e-9; t += STEP) runtime.Tick(STEP);
  }
  // Runs until the real-time clock reads `time`.
  void RunUntil(double time) {
    while (runtime.RealTime() < time - 1e-9) runtime.Tick(STEP);
  }
  // Starts the app: the ads object's scene, one frame (its first frame initializes the SDK),
  // then the game scene.
  void StartApp() {
    runtime.LoadSceneImmediately("Start");
    runtime.Tick(STEP);
    runtime.LoadScene("Game");
    runtime.Tick(STEP);
  }
  int CountRequests(const std::string& operation) const {
    const auto& all = StandInAdNetwork::Current().Requests();
    return static_cast<int>(
        std::count_if(all.begin(), all.end(), [&](const auto& r) { return r.operation == operation; }));
  }
  std::vector<double> RequestTimes(const std::string& operation) const {
    std::vector<double> times;
    for (const auto& r : StandInAdNetwork::Current().Requests())
      if (r.operation == operation) times.push_back(r.realTime);
    return times;
  }

  std::filesystem::path storePath;
  // Before the runtime, so the runtime's objects are torn down while the store is current.
  TestSupport::ScopedPreferenceStore store{nullptr};
  Engine::Runtime runtime;
  bool withController = true;
  bool withSecondAds = false;
  MyGameControllerScript* controller = nullptr;
};

TEST_F(AdsScriptTest, FirstInstanceSurvivesScenesAndASecondOneRemovesItself) {
  StartApp();
  AdsScript* first = AdsScript::instance;
  ASSERT_NE(first, nullptr);
  int bannerId = first->consoliAdsBannerView->Id();
  EXPECT_EQ(Network().onRewardedVideoAdCompletedEvent.Count(), 1);

  withSecondAds = true;
  runtime.LoadScene("Game");
  Run(1.0);
  EXPECT_EQ(AdsScript::instance, first);
  EXPECT_EQ(runtime.FindObjectsOfType<AdsScript>().size(), 1u);
  EXPECT_NE(runtime.Find("Ads Again"), nullptr);  // the object stays, only the component went
  EXPECT_EQ(first->consoliAdsBannerView->Id(), bannerId);
  EXPECT_EQ(Network().onRewardedVideoAdCompletedEvent.Count(), 1);
  EXPECT_EQ(Network().onInterstitialAdFailToLoadEvent.Count(), 1);
  EXPECT_EQ(Network().onConsoliAdsInitializationSuccess.Count(), 1);
}

TEST_F(AdsScriptTest, ReadinessPreloadsBothFormatsAndStartsTheInterval) {
  StartApp();
  EXPECT_TRUE(AdsScript::instance->Subscribed());
  EXPECT_EQ(CountRequests("LoadInterstitial"), 0);
  RunUntil(0.5);  // initialization took 0.5 s from the first frame at 0.125
  RunUntil(0.625);
  EXPECT_TRUE(Network().isInitialized);
  EXPECT_EQ(CountRequests("LoadInterstitial"), 1);
  EXPECT_EQ(CountRequests("LoadRewarded"), 1);
  EXPECT_FLOAT_EQ(AdsScript::instance->lastInterval, 0.625f);
}

TEST_F(AdsScriptTest, InterstitialTimeGate) {
  StartApp();
  RunUntil(3.0);  // ready at 0.625, both loaded by 2.125
  AdsScript& ads = *AdsScript::instance;
  const float ready = ads.lastInterval;
  ASSERT_TRUE(Network().IsInterstitialAvailable(PlaceholderName::Default));

  // Exactly updateInterval after readiness: not yet.
  RunUntil(ready + 120.0);
  ads.ShowInterstitial();
  EXPECT_EQ(Network().ShowingCard(), StandInAdNetwork::Card::None);
  EXPECT_EQ(CountRequests("LoadInterstitial"), 1);  // a loaded ad is not loaded again

  // A moment later: shown, and the interval starts again.
  runtime.Tick(STEP);
  ads.ShowInterstitial();
  EXPECT_EQ(Network().ShowingCard(), StandInAdNetwork::Card::Interstitial);
  EXPECT_FLOAT_EQ(ads.lastInterval, static_cast<float>(runtime.RealTime()));
  float shownAt = ads.lastInterval;

  // Closing it starts the next load at once.
  int loads = CountRequests("LoadInterstitial");
  Network().CloseCard();
  EXPECT_EQ(CountRequests("LoadInterstitial"), loads + 1);
  Run(2.0);
  ASSERT_TRUE(Network().IsInterstitialAvailable(PlaceholderName::Default));

  // 30 s later, loaded: still inside the interval, so nothing is shown and nothing loads.
  RunUntil(shownAt + 30.0);
  ads.ShowInterstitial();
  EXPECT_EQ(Network().ShowingCard(), StandInAdNetwork::Card::None);
  EXPECT_EQ(CountRequests("LoadInterstitial"), loads + 1);
  EXPECT_FLOAT_EQ(ads.lastInterval, shownAt);
}

TEST_F(AdsScriptTest, InterstitialRequestWithNothingLoadedOnlyStartsALoad) {
  StartApp();
  SetFill(0.0);
  RunUntil(130.0);
  AdsScript& ads = *AdsScript::instance;
  float last = ads.lastInterval;
  SetFill(1.0);
  ads.ShowInterstitial();
  EXPECT_EQ(Network().ShowingCard(), StandInAdNetwork::Card::None);
  EXPECT_TRUE(Network().IsInterstitialLoading());
  EXPECT_FLOAT_EQ(ads.lastInterval, last);
  Run(1.5);
  ads.ShowInterstitial();
  EXPECT_EQ(Network().ShowingCard(), StandInAdNetwork::Card::Interstitial);
}

TEST_F(AdsScriptTest, FailedLoadsRetryAfterADoublingPauseThatResetsOnSuccess) {
  StandInAdOptions options = Network().Options();
  options.fillRate = 0.0;
  options.loadSeconds = 0.0;  // each load fails on the next frame
  Network().SetOptions(options);
  std::vector<double> failures;
  Engine::EventSubscription onFail(Network().onRewardedVideoAdFailToLoadEvent,
                                   [&](PlaceholderName) { failures.push_back(runtime.RealTime()); });
  StartApp();
  RunUntil(300.0);
  std::vector<double> loads = RequestTimes("LoadRewarded");
  const double expected[] = {1, 2, 4, 8, 16, 32, 64, 64};
  ASSERT_GE(failures.size(), std::size(expected));
  ASSERT_GE(loads.size(), std::size(expected) + 1);
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(loads[i + 1] - failures[i], expected[i]);
  }
  AdsScript& ads = *AdsScript::instance;
  EXPECT_FLOAT_EQ(ads.RewardedRetryDelay(), AdsScript::RETRY_MAX_SECONDS);
  EXPECT_FLOAT_EQ(ads.InterstitialRetryDelay(), AdsScript::RETRY_MAX_SECONDS);  // same rule for both formats

  // An on-demand request during the pause fails too, but adds no second retry.
  ASSERT_TRUE(ads.RewardedRetryPending());
  std::size_t failuresBefore = failures.size();
  ads.ShowRewarded();
  runtime.Tick(STEP);
  EXPECT_EQ(failures.size(), failuresBefore + 1);
  EXPECT_FLOAT_EQ(ads.RewardedRetryDelay(), AdsScript::RETRY_MAX_SECONDS);

  // The network comes back: the next retry fills, and the pause starts from 1 s again.
  SetFill(1.0);
  RunUntil(runtime.RealTime() + 65.0);
  EXPECT_TRUE(Network().IsRewardedVideoAvailable(PlaceholderName::Default));
  EXPECT_FALSE(ads.RewardedRetryPending());
  EXPECT_FLOAT_EQ(ads.RewardedRetryDelay(), AdsScript::RETRY_FIRST_SECONDS);

  SetFill(0.0);
  ads.ShowRewarded();  // plays it; the shown event loads the next one, which fails
  Network().CloseCard();
  runtime.Tick(STEP);
  double failedAt = failures.back();
  std::size_t loadsBefore = RequestTimes("LoadRewarded").size();
  RunUntil(failedAt + 1.0);
  loads = RequestTimes("LoadRewarded");
  ASSERT_EQ(loads.size(), loadsBefore + 1);
  EXPECT_DOUBLE_EQ(loads.back() - failedAt, 1.0);
}

TEST_F(AdsScriptTest, WatchedVideoPaysThroughTheControllerAndAnEarlyCloseDoesNot) {
  StartApp();
  RunUntil(3.0);
  ASSERT_NE(controller, nullptr);
  controller->currentLevel = 1;
  controller->ShowLevelCompleteCoinsRewardText();
  const int drawn = controller->LevelCompleteCoins;

  // Closed early: the flag stays set, nothing is paid.
  controller->SetInCoinsCollectMultiplyerButtonClicked();
  ASSERT_EQ(Network().ShowingCard(), StandInAdNetwork::Card::RewardedVideo);
  Run(4.875);
  Network().CloseCard();
  Run(10.0);
  EXPECT_FALSE(controller->doMultiplyCoins);
  EXPECT_EQ(controller->LevelCompleteCoins, drawn);
  EXPECT_TRUE(controller->isInSetInCoinsCollectMultiplyerButtonClicked);

  // Watched to the end: the controller pays the multiplier once.
  controller->SetInCoinsCollectMultiplyerButtonClicked();
  ASSERT_EQ(Network().ShowingCard(), StandInAdNetwork::Card::RewardedVideo);
  Run(5.0);
  EXPECT_TRUE(controller->doMultiplyCoins);
  EXPECT_EQ(controller->LevelCompleteCoins, drawn * 3);
  Run(3.0);
  Network().CloseCard();
  Run(3.0);
  EXPECT_EQ(controller->LevelCompleteCoins, drawn * 3);
}

TEST_F(AdsScriptTest, RewardedWithNothingReadyOnlyLoadsAndTheControllerIsFoundAtTheMomentOfCompletion) {
  StartApp();
  SetFill(0.0);
  RunUntil(3.0);
  ASSERT_NE(controller, nullptr);
  controller->SetInCoinsCollectMultiplyerButtonClicked();
  EXPECT_EQ(Network().ShowingCard(), StandInAdNetwork::Card::None);
  EXPECT_EQ(CountRequests("ShowRewardedVideo"), 0);
  EXPECT_TRUE(controller->isInSetInCoinsCollectMultiplyerButtonClicked);
  EXPECT_FALSE(controller->doMultiplyCoins);

  // The video plays on across a reload of the game scene; the scene's new controller is paid.
  SetFill(1.0);
  RunUntil(140.0);
  Engine::Ref<MyGameControllerScript> old(controller);
  old->SetInCoinsCollectMultiplyerButtonClicked();
  ASSERT_EQ(Network().ShowingCard(), StandInAdNetwork::Card::RewardedVideo);
  runtime.LoadScene("Game");
  runtime.Tick(STEP);
  ASSERT_FALSE(old);  // the controller that asked is gone with its scene
  ASSERT_NE(controller, nullptr);
  controller->isInSetInCoinsCollectMultiplyerButtonClicked = true;
  controller->currentLevel = 2;
  Run(5.0);
  EXPECT_TRUE(controller->doMultiplyCoins);

  // No controller in the scene: a completed video does nothing.
  withController = false;
  Network().CloseCard();
  Run(2.0);
  runtime.LoadScene("Game");
  runtime.Tick(STEP);
  AdsScript::instance->ShowRewarded();
  ASSERT_EQ(Network().ShowingCard(), StandInAdNetwork::Card::RewardedVideo);
  Run(6.0);
  EXPECT_TRUE(Network().RewardedWatchedToEnd());
}

TEST_F(AdsScriptTest, BannerShowAndHideUseTheOneView) {
  StartApp();
  RunUntil(1.0);
  AdsScript& ads = *AdsScript::instance;
  ads.ShowBanner();
  Run(1.5);
  EXPECT_TRUE(Network().IsBannerVisible(*ads.consoliAdsBannerView));
  ads.HideNative();  // no effect on the banner
  EXPECT_TRUE(Network().IsBannerVisible(*ads.consoliAdsBannerView));
  ads.HideBanner();
  EXPECT_FALSE(Network().IsBannerVisible(*ads.consoliAdsBannerView));
}

TEST_F(AdsScriptTest, EveryRequestNamesTheDefaultPlacement) {
  StartApp();
  RunUntil(3.0);
  AdsScript& ads = *AdsScript::instance;
  ads.ShowBanner();
  ads.ShowRewarded();
  Network().CloseCard();
  RunUntil(130.0);
  ads.ShowInterstitial();
  Network().CloseCard();
  SetFill(0.0);
  ads.ShowRewarded();
  RunUntil(200.0);
  const char* operations[] = {"LoadInterstitial",         "IsInterstitialAvailable", "ShowInterstitial", "LoadRewarded",
                              "IsRewardedVideoAvailable", "ShowRewardedVideo",       "ShowBanner"};
  for (const char* operation : operations) EXPECT_GT(CountRequests(operation), 0) << operation;
  for (const auto& request : Network().Requests()) {
    SCOPED_TRACE(request.operation);
    EXPECT_EQ(request.placement, PlaceholderName::Default);
  }
}

TEST(AdsScriptCapTime, LevelTable) {
  const std::pair<int, int> cases[] = {{-3, 70}, {0, 70}, {6, 70}, {7, 60}, {14, 60}, {15, 50}, {30, 50}};
  for (auto [level, seconds] : cases) EXPECT_EQ(AdsScript::InterstitialAdCapTime(level), seconds) << level;
}

}  // namespace
