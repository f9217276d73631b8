// The native ad components over the stand-in ad network, on the manual clock: the banner-slot
// native ad's refresh interval and start-up wait, its fall-back to the banner and back, the
// plain native slot, and the SDK's own icon-ad and native-ad components.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "monetization/AdsScript.h"
#include "monetization/MyBannerNativeAdsScript.h"
#include "monetization/MyNativeAdsScript.h"
#include "platform/ads/ConsoliAdsIconAd.h"
#include "platform/ads/ConsoliAdsNativeAd.h"
#include "platform/ads/StandInAdNetwork.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/UiFactory.h"
#include "tests/support/ScopedPreferenceStore.h"

using Engine::Ads::StandInAdNetwork;
using Engine::Ads::StandInAdOptions;

namespace {

constexpr double STEP = 0.125;  // exact in binary: clock sums stay exact

// Each test works on a "Game" scene built by the callback in SetUp, so every load makes fresh
// objects and points the raw pointers below at them. The callback also reads refreshSeconds and
// bannerActive, so a test has to set those before it loads the scene.
class NativeAdsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The running test's name is part of the file name, so two tests of this fixture never open
    // the same store. A file left by an interrupted run is removed before the store opens.
    storePath = std::filesystem::temp_directory_path() /
                ("ringfall-native-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                 ".db");
    std::filesystem::remove(storePath);
    store.Use(Engine::PreferenceStore::Open(storePath));
    runtime.RegisterScene("Game", [this](Engine::Scene&) {
      Engine::GameObject::Create("Ads")->AddComponent<AdsScript>();
      Engine::UI::Canvas* canvas = Engine::UI::CreateCanvas("Canvas");
      banner = Engine::UI::CreateUiObject("Native Banner Ad", &canvas->transform());
      bannerScript = banner->AddComponent<MyBannerNativeAdsScript>();
      bannerScript->NativeAdRefreshSeconds = refreshSeconds;
      banner->SetActive(bannerActive);
      slot = Engine::UI::CreateUiObject("Native Slot", &canvas->transform());
      slot->AddComponent<MyNativeAdsScript>();
      // The slot, the SDK native ad and the icon area start inactive, so a test decides when each
      // begins and no other component's requests mix with the ones it counts.
      slot->SetActive(false);
      sdkNative = &Engine::UI::CreateImage(&canvas->transform(), "SDK Native", glm::vec4(1.0f))->gameObject();
      sdkNative->AddComponent<Engine::Ads::ConsoliAdsNativeAd>();
      sdkNative->SetActive(false);
      iconArea = Engine::UI::CreateImage(&canvas->transform(), "Icon Area", glm::vec4(1.0f));
      iconArea->gameObject().AddComponent<Engine::Ads::ConsoliAdsIconAd>()->animationType =
          Engine::Ads::IconAnimationType::SHAKE;
      iconArea->gameObject().SetActive(false);
    });
    // A full fill rate and a fixed seed keep chance out of the results. The 0.5 s start-up and 1.5
    // s load are the times that the Run() lengths in the tests are chosen around.
    StandInAdOptions options;
    options.initializeSeconds = 0.5;
    options.loadSeconds = 1.5;
    options.fillRate = 1.0;
    options.nativeFills = true;
    options.seed = 5;
    Network().SetOptions(options);
  }
  void TearDown() override {
    // The runtime stops before the store is let go, so a component that still uses preferences
    // while shutting down finds them. The file is deleted last.
    runtime.Shutdown();
    store.Reset();
    std::filesystem::remove(storePath);
  }

  StandInAdNetwork& Network() { return StandInAdNetwork::Current(); }
  // Starts from the options in force and changes one of them, so the timings and the seed from
  // SetUp stay as they are.
  void SetNativeFills(bool fills) {
    StandInAdOptions options = Network().Options();
    options.nativeFills = fills;
    Network().SetOptions(options);
  }
  void Start() {
    runtime.LoadSceneImmediately("Game");
    runtime.Tick(STEP);
  }
  // Ticks in whole steps, rounding up: Run(1.0) is 8 ticks and Run(4.875) is 39. The small margin
  // stops rounding from adding a tick when the length is a multiple of STEP.
  void Run(double seconds) {
    for (double t = 0; t < seconds - 1e-9; t += STEP) runtime.Tick(STEP);
  }
  // Times on the runtime's real-time clock of the native requests logged since the last
  // ClearRequests(), in log order. Other operations in the log are passed over.
  std::vector<double> NativeRequestTimes() const {
    std::vector<double> times;
    for (const auto& r : StandInAdNetwork::Current().Requests())
      if (r.operation == "ShowNativeAd") times.push_back(r.realTime);
    return times;
  }
  bool BannerVisible() { return AdsScript::instance && Network().IsBannerVisible(*AdsScript::instance->consoliAdsBannerView); }

  std::filesystem::path storePath;
  // Declared before the runtime, so it is destroyed after it. It stays empty until SetUp opens the
  // file.
  TestSupport::ScopedPreferenceStore store{nullptr};
  Engine::Runtime runtime;
  int refreshSeconds = 0;
  bool bannerActive = false;
  // These point into the loaded scene and own nothing; after another load only the values set by
  // the callback may be used.
  Engine::GameObject* banner = nullptr;
  MyBannerNativeAdsScript* bannerScript = nullptr;
  Engine::GameObject* slot = nullptr;
  Engine::GameObject* sdkNative = nullptr;
  Engine::UI::Image* iconArea = nullptr;
};

TEST_F(NativeAdsTest, BannerNativeRefreshesAtItsIntervalZeroMeaningThirtySeconds) {
  struct Case {
    int authored;
    double interval;
  };
  for (const Case& test : {Case{0, 30.0}, Case{45, 45.0}}) {
    SCOPED_TRACE(test.authored);
    // Must come before Start(), because the scene callback copies the value into the component.
    refreshSeconds = test.authored;
    Start();
    Run(2.0);  // the SDK is ready
    Network().ClearRequests();
    const double activatedAt = runtime.RealTime();
    banner->SetActive(true);
    // Three intervals and a second hold the first request and three refreshes. For an authored 0
    // that is 91 s, with requests 0.125, 30.125, 60.125 and 90.125 s after activation.
    Run(test.interval * 3 + 1.0);
    const std::vector<double> times = NativeRequestTimes();
    ASSERT_EQ(times.size(), 4u);
    EXPECT_NEAR(times[0] - activatedAt, STEP, 1e-9);  // a frame after the object became active
    for (std::size_t i = 1; i < times.size(); ++i) EXPECT_NEAR(times[i] - times[i - 1], test.interval, 1e-9);
    EXPECT_TRUE(Network().NativeAdVisible());
    // Drops the active banner object before the next case; Start() then loads once more with the
    // new interval.
    runtime.LoadSceneImmediately("Game");
  }
}

TEST_F(NativeAdsTest, BeforeTheSdkIsReadyTheFirstRequestWaitsFiveSeconds) {
  bannerActive = true;
  // Loaded without the tick that Start() adds, so the SDK has had no time to initialize.
  runtime.LoadSceneImmediately("Game");
  EXPECT_FALSE(Network().isInitialized);
  const double activatedAt = runtime.RealTime();
  // One step short of five seconds. The SDK needs only 0.5 s, so this also shows that the wait is
  // not cut short once it is ready.
  Run(4.875);
  EXPECT_TRUE(NativeRequestTimes().empty());
  Run(0.25);
  ASSERT_EQ(NativeRequestTimes().size(), 1u);
  EXPECT_NEAR(NativeRequestTimes()[0] - activatedAt, 5.0, STEP + 1e-9);
}

TEST_F(NativeAdsTest, AFailedNativeShowsTheBannerAndTheNextNativeShownHidesIt) {
  SetNativeFills(false);
  Start();
  Run(2.0);
  banner->SetActive(true);
  Run(3.0);  // the request failed; the banner's load took 1.5 s
  EXPECT_FALSE(Network().NativeAdVisible());
  EXPECT_TRUE(BannerVisible());
  EXPECT_FALSE(bannerScript->refreshLoop);
  const std::size_t requests = NativeRequestTimes().size();
  // Long enough for three refreshes at the default 30 s, so a loop still running would raise the
  // count.
  Run(90.0);
  EXPECT_EQ(NativeRequestTimes().size(), requests) << "the loop stays stopped after a failure";

  SetNativeFills(true);
  // Switching the object off and on starts the loop again, and this time the network can fill the
  // request.
  banner->SetActive(false);
  banner->SetActive(true);
  Run(1.0);
  EXPECT_EQ(NativeRequestTimes().size(), requests + 1);
  EXPECT_TRUE(Network().NativeAdVisible());
  EXPECT_FALSE(BannerVisible());
  ASSERT_NE(Network().NativeView(), nullptr);
  EXPECT_EQ(&Network().NativeView()->transform().Parent()->gameObject(), banner);  // drawn in its area
}

TEST_F(NativeAdsTest, DeactivatingEitherNativeObjectRemovesTheAdAtOnce) {
  Start();
  Run(2.0);
  for (Engine::GameObject* area : {banner, slot, sdkNative}) {
    SCOPED_TRACE(area->Name());
    Network().ClearRequests();
    area->SetActive(true);
    Run(1.0);
    ASSERT_TRUE(Network().NativeAdVisible());
    area->SetActive(false);
    // No tick lies between the deactivation and these checks, so the ad has to go within
    // SetActive(false) itself.
    EXPECT_FALSE(Network().NativeAdVisible());
    EXPECT_EQ(Network().NativeView(), nullptr);
    Run(60.0);
    EXPECT_EQ(NativeRequestTimes().size(), 1u) << "no request after the object went inactive";
  }
  // The plain slot asks every 15 seconds.
  Network().ClearRequests();
  slot->SetActive(true);
  // At 15 s apart, 31 s holds the first request and two more; a fourth would come only after 45 s.
  Run(31.0);
  const std::vector<double> times = NativeRequestTimes();
  ASSERT_EQ(times.size(), 3u);
  EXPECT_NEAR(times[1] - times[0], 15.0, 1e-9);
  EXPECT_NEAR(times[2] - times[1], 15.0, 1e-9);
}

TEST_F(NativeAdsTest, IconAdComponentDrawsOnceTheSdkIsReadyAndGoesWhenDisabled) {
  runtime.LoadSceneImmediately("Game");
  Engine::GameObject* area = &iconArea->gameObject();
  area->SetActive(true);
  runtime.Tick(STEP);
  EXPECT_EQ(area->GetComponent<Engine::UI::Image>(), nullptr) << "the placeholder image goes when it wakes";
  const auto& requests = Network().Requests();
  // Counts only icon requests, so whatever else the log holds does not matter.
  EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.operation == "ShowIconAd"; }), 0)
      << "nothing is asked of an SDK that is not initialized";
  Run(1.0);
  Engine::GameObject* view = Network().IconView(area);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(&view->transform().Parent()->gameObject(), area);
  auto* motion = view->GetComponent<Engine::Ads::IconAdMotion>();
  ASSERT_NE(motion, nullptr);
  EXPECT_EQ(motion->animation, Engine::Ads::IconAnimationType::SHAKE);
  Run(2.0);
  EXPECT_FALSE(motion->Running()) << "a finite animation plays one cycle";
  // The view is looked up again by its area, since the earlier view and motion pointers may no
  // longer be valid.
  area->SetActive(false);
  EXPECT_EQ(Network().IconView(area), nullptr);
}

}  // namespace
