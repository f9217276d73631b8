// The stand-in ad network on the manual clock: loads, fill, the full-screen cards with their
// real buttons, the banner strip, and the placement of every request.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/ads/StandInAdNetwork.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiFactory.h"

using Engine::Ads::ConsoliAds;
using Engine::Ads::ConsoliAdsBannerView;
using Engine::Ads::PlaceholderName;
using Engine::Ads::StandInAdNetwork;
using Engine::Ads::StandInAdOptions;

namespace {

constexpr PlaceholderName DEFAULT = PlaceholderName::Default;
// Every wait in these tests is a multiple of this step, so limits can be hit to the tick: 0.5 s is
// 4 ticks, 1.5 s is 12 and 5.0 s is 40.
constexpr double STEP = 0.125;  // exact in binary, so clock sums are exact

// Counts every event of the network.
struct EventLog {
  // Names are kept in order of arrival, so a test can compare positions as well as counts.
  std::vector<std::string> events;
  // The handlers hold this log's address, so it must stay where it was built. Declared after
  // events, the subscriptions are destroyed before the vector their handlers write to.
  std::vector<Engine::EventSubscription> subscriptions;
  explicit EventLog(ConsoliAds& ads) {
    // Builds the handler for one event name and checks the placement each time the event is
    // raised. Only the pointer to the name is kept, so pass string literals. The initialization
    // event carries no placement and gets its own lambda.
    auto note = [this](const char* name) {
      return [this, name](PlaceholderName p) {
        EXPECT_EQ(p, PlaceholderName::Default);
        events.push_back(name);
      };
    };
    subscriptions.emplace_back(ads.onConsoliAdsInitializationSuccess, [this] { events.push_back("init"); });
    subscriptions.emplace_back(ads.onInterstitialAdLoadedEvent, note("interstitial-loaded"));
    subscriptions.emplace_back(ads.onInterstitialAdFailToLoadEvent, note("interstitial-failed"));
    subscriptions.emplace_back(ads.onInterstitialAdShownEvent, note("interstitial-shown"));
    subscriptions.emplace_back(ads.onInterstitialAdClosedEvent, note("interstitial-closed"));
    subscriptions.emplace_back(ads.onRewardedVideoAdLoadedEvent, note("rewarded-loaded"));
    subscriptions.emplace_back(ads.onRewardedVideoAdFailToLoadEvent, note("rewarded-failed"));
    subscriptions.emplace_back(ads.onRewardedVideoAdShownEvent, note("rewarded-shown"));
    subscriptions.emplace_back(ads.onRewardedVideoAdCompletedEvent, note("rewarded-completed"));
    subscriptions.emplace_back(ads.onRewardedVideoAdClosedEvent, note("rewarded-closed"));
    subscriptions.emplace_back(ads.onBannerAdShownEvent, note("banner-shown"));
    subscriptions.emplace_back(ads.onBannerAdFailToShowEvent, note("banner-failed"));
    subscriptions.emplace_back(ads.onNativeAdShownEvent, note("native-shown"));
    subscriptions.emplace_back(ads.onNativeAdFailedToShownEvent, note("native-failed"));
  }
  // Matches the whole name. A misspelt name gives 0, which would let a check for "no such event"
  // pass unnoticed.
  int Count(const std::string& name) const { return static_cast<int>(std::count(events.begin(), events.end(), name)); }
};

// Drives the network by hand: the runtime's clock moves only when a test ticks it, through Run,
// Press or Tick. SetUp gives short, known delays and a fill rate of 1, so a load succeeds unless
// the test changes the options.
class StandInAdNetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime.RegisterScene("Test", [](Engine::Scene&) {});
    runtime.LoadSceneImmediately("Test");
    StandInAdOptions options;
    options.initializeSeconds = 0.5;
    options.loadSeconds = 1.5;
    options.rewardedSeconds = 5.0;
    options.fillRate = 1.0;
    // A fixed seed makes the partial fill rate give the same sequence of outcomes on each run.
    options.seed = 7;
    Network().SetOptions(options);
  }

  StandInAdNetwork& Network() { return StandInAdNetwork::Current(); }
  // Edits a copy and sets it back, so the other options keep their values. The plain function
  // pointer takes only lambdas without captures; tests that need a value from a case table copy
  // the options themselves.
  void Options(void (*edit)(StandInAdOptions&)) {
    StandInAdOptions options = Network().Options();
    edit(options);
    Network().SetOptions(options);
  }
  void Run(double seconds) {
    // The small tolerance keeps rounding from adding a tick. Run(0.375) ticks at t = 0, 0.125 and
    // 0.25, so three times; Run(0) does not tick; a length between steps is rounded up.
    for (double t = 0; t < seconds - 1e-9; t += STEP) runtime.Tick(STEP);
  }
  // Leaves the clock exactly at the end of the initialization delay. A failed ASSERT here returns
  // from this helper only, and the test body goes on.
  void ReadyNetwork() {
    Network().initialize(true);
    Run(0.5);
    ASSERT_TRUE(Network().isInitialized);
  }
  // A press and release at the centre of an interface element, through the runtime's input queue.
  void Press(Engine::Component* element) {
    Engine::UI::RectTransform* rect = Engine::UI::RectOf(element);
    ASSERT_NE(rect, nullptr);
    // Lays the canvases out first, so the corners read below match the current state of an element
    // that may have just been created.
    for (Engine::UI::Canvas* canvas : Engine::UI::Canvas::ActiveCanvases(runtime)) canvas->Rebuild();
    auto corners = rect->ScreenCorners();
    // Corners 0 and 2 are diagonally opposite, so their mean is the centre.
    glm::vec2 centre = (corners[0] + corners[2]) * 0.5f;
    // Screen corners have y going up while pointer events count y from the top, hence the flip: on
    // a screen 1000 high, y = 900 becomes 100.
    glm::vec2 topLeft{centre.x, static_cast<float>(runtime.ScreenHeight()) - centre.y};
    runtime.Input().Push(Engine::PointerEvent{Engine::PointerEvent::Type::Down, topLeft, 0});
    runtime.Input().Push(Engine::PointerEvent{Engine::PointerEvent::Type::Up, topLeft, 0});
    // Both events are handled in this single tick, so a press also moves the clock on by one STEP.
    // Tests that press near a time limit must count it.
    runtime.Tick(STEP);
  }

  Engine::Runtime runtime;
};

TEST_F(StandInAdNetworkTest, InitializesOnceAfterItsDelay) {
  // Subscribed before initialize, so the event is caught. Tests that create their log after
  // ReadyNetwork do not see it.
  EventLog log(Network());
  EXPECT_EQ(ConsoliAds::Instance(), &Network());
  Network().initialize(true);
  Network().initialize(true);
  // Three ticks, one short of the 0.5 s delay; the next Run supplies the fourth.
  Run(0.375);
  EXPECT_FALSE(Network().isInitialized);
  Run(0.125);
  EXPECT_TRUE(Network().isInitialized);
  // A call after success must not start a second initialization. The second that follows is twice
  // the delay, long enough for a repeated event to show up.
  Network().initialize(true);
  Run(1.0);
  EXPECT_EQ(log.Count("init"), 1);
}

TEST_F(StandInAdNetworkTest, LoadsCompleteAfterTheirDelayAndDuplicatesAreIgnored) {
  ReadyNetwork();
  EventLog log(Network());
  Network().LoadInterstitial(DEFAULT);
  Network().LoadRewarded(DEFAULT);
  // Eleven of the twelve ticks a load takes. The duplicate request then comes one tick before the
  // end, so if it restarted the delay, the ad would not be available after the next tick.
  Run(1.375);
  Network().LoadInterstitial(DEFAULT);  // already loading: no second load, no later outcome
  EXPECT_FALSE(Network().IsInterstitialAvailable(DEFAULT));
  EXPECT_FALSE(Network().IsRewardedVideoAvailable(DEFAULT));
  Run(0.125);
  EXPECT_TRUE(Network().IsInterstitialAvailable(DEFAULT));
  EXPECT_TRUE(Network().IsRewardedVideoAvailable(DEFAULT));
  Network().LoadInterstitial(DEFAULT);  // loaded: nothing happens
  // Twice the load delay, so an outcome from either duplicate request would have arrived before
  // the counts are read.
  Run(3.0);
  EXPECT_EQ(log.Count("interstitial-loaded"), 1);
  EXPECT_EQ(log.Count("rewarded-loaded"), 1);
  EXPECT_EQ(log.Count("interstitial-failed"), 0);
}

TEST_F(StandInAdNetworkTest, FillRateDecidesEachLoad) {
  ReadyNetwork();
  struct Case {
    double fillRate;
    int minFilled, maxFilled;
  };
  // Rates 0 and 1 must be exact. For 0.5 the expected count is 50 with a standard deviation of 5,
  // so 30 to 70 allows four deviations each way.
  const Case cases[] = {{0.0, 0, 0}, {1.0, 100, 100}, {0.5, 30, 70}};
  Options([](StandInAdOptions& o) { o.loadSeconds = 0.0; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fillRate);
    StandInAdOptions options = Network().Options();
    options.fillRate = c.fillRate;
    Network().SetOptions(options);
    EventLog log(Network());
    for (int i = 0; i < 100; ++i) {
      Network().LoadRewarded(DEFAULT);
      runtime.Tick(STEP);  // "at once" still answers on the next frame, never inside the call
      if (Network().IsRewardedVideoAvailable(DEFAULT)) {
        // Uses up the loaded ad and clears the card, so the next pass makes a real load. Otherwise
        // the request would be ignored as a duplicate and the outcomes would not add up to 100.
        Network().ShowRewardedVideo(DEFAULT);
        Network().CloseCard();
      }
    }
    int filled = log.Count("rewarded-loaded");
    // Each request must end in exactly one outcome, loaded or failed.
    EXPECT_EQ(filled + log.Count("rewarded-failed"), 100);
    EXPECT_GE(filled, c.minFilled);
    EXPECT_LE(filled, c.maxFilled);
  }
}

TEST_F(StandInAdNetworkTest, LoadsBeforeInitializationFailOnTheNextFrame) {
  EventLog log(Network());
  Network().LoadInterstitial(DEFAULT);
  // The failure is not raised inside the call, so a handler that answers a failure with another
  // load does not recurse.
  EXPECT_EQ(log.Count("interstitial-failed"), 0);
  runtime.Tick(STEP);
  EXPECT_EQ(log.Count("interstitial-failed"), 1);
  EXPECT_FALSE(Network().IsInterstitialAvailable(DEFAULT));
}

TEST_F(StandInAdNetworkTest, InterstitialCardClosesWithItsButtonAndBlocksTheGameBeneath) {
  ReadyNetwork();
  // The game's input zone, on an ordinary canvas.
  Engine::UI::Canvas* gameCanvas = Engine::UI::CreateCanvas("Game Canvas");
  gameCanvas->drawWithRenderer = false;
  auto* zone = Engine::UI::CreateInputZone(&gameCanvas->transform(), "Input Zone");
  int zonePresses = 0;
  zone->onPointerDown.Subscribe([&](const Engine::UI::PointerEventData&) { ++zonePresses; });

  EventLog log(Network());
  Network().ShowInterstitial(DEFAULT);  // nothing loaded: nothing shows
  EXPECT_EQ(Network().ShowingCard(), StandInAdNetwork::Card::None);
  Network().LoadInterstitial(DEFAULT);
  Run(1.5);
  Network().ShowInterstitial(DEFAULT);
  EXPECT_EQ(Network().ShowingCard(), StandInAdNetwork::Card::Interstitial);
  EXPECT_EQ(log.Count("interstitial-shown"), 1);
  EXPECT_FALSE(Network().IsInterstitialAvailable(DEFAULT));  // shown ads are used up

  // A press on the card's backdrop reaches neither the game nor the close button.
  runtime.Input().Push(Engine::PointerEvent{Engine::PointerEvent::Type::Down, {20.0f, 900.0f}, 0});
  runtime.Input().Push(Engine::PointerEvent{Engine::PointerEvent::Type::Up, {20.0f, 900.0f}, 0});
  // Ten seconds without a close: with these options the card has no time limit of its own, and the
  // backdrop press must not have closed it.
  Run(10.0);
  EXPECT_EQ(zonePresses, 0);
  EXPECT_EQ(Network().ShowingCard(), StandInAdNetwork::Card::Interstitial);

  ASSERT_NE(Network().CloseButton(), nullptr);
  Press(Network().CloseButton());
  EXPECT_EQ(Network().ShowingCard(), StandInAdNetwork::Card::None);
  EXPECT_EQ(log.Count("interstitial-closed"), 1);
  // The button goes with its card, so fetch it anew for each card rather than keeping the pointer.
  EXPECT_EQ(Network().CloseButton(), nullptr);

  // The same point as the backdrop press, so only the missing card explains the different result.
  // The zone counts presses on pointer down, so no release is needed.
  runtime.Input().Push(Engine::PointerEvent{Engine::PointerEvent::Type::Down, {20.0f, 900.0f}, 0});
  runtime.Tick(STEP);
  EXPECT_EQ(zonePresses, 1);  // the game is reachable again
}

TEST_F(StandInAdNetworkTest, RewardedCompletesOnlyWhenTheCountdownRanToItsEnd) {
  ReadyNetwork();
  struct Case {
    const char* name;
    double closeAfter;  // seconds after the video appeared; negative: not closed by hand
    bool completed;
  };
  // The video lasts 5.0 s, or 40 ticks. 4.875 s is 39 ticks, the last moment at which closing must
  // still forfeit the reward.
  const Case cases[] = {{"closed at once", 0.0, false},
                        {"closed a frame before the end", 4.875, false},
                        {"watched to the end", 5.0, true},
                        {"watched, closed later", 9.0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventLog log(Network());
    Network().LoadRewarded(DEFAULT);
    Run(1.5);
    ASSERT_TRUE(Network().IsRewardedVideoAvailable(DEFAULT));
    Network().ShowRewardedVideo(DEFAULT);
    EXPECT_EQ(log.Count("rewarded-shown"), 1);
    EXPECT_EQ(Network().RewardedSecondsLeft(), 5);
    Run(c.closeAfter);
    EXPECT_EQ(Network().RewardedWatchedToEnd(), c.completed);
    // In the 4.875 case this press is handled in the tick that brings the clock to 5.0, and no
    // completion is expected: the close has to take effect before the countdown reaches its end.
    Press(Network().CloseButton());
    EXPECT_EQ(Network().ShowingCard(), StandInAdNetwork::Card::None);
    // Longer than the whole video, so a countdown still running after an early close would raise
    // its completed event here and be counted.
    Run(6.0);
    EXPECT_EQ(log.Count("rewarded-completed"), c.completed ? 1 : 0);
    EXPECT_EQ(log.Count("rewarded-closed"), 1);
  }
}

// With its server side installed, a watched video is reported (with the verification options it
// was shown with) and completes once the report is answered, or after REPORT_WAIT_SECONDS
// without an answer; a card closed meanwhile leaves the screen at once and raises its closed
// event after the completed one.
TEST_F(StandInAdNetworkTest, AWatchedVideoIsReportedAndCompletesAfterTheAnswerAndBeforeItCloses) {
  ReadyNetwork();
  struct Case {
    const char* name;
    double answerAfter;  // seconds after the video's end; negative: never
    // Has to stay below REPORT_WAIT_SECONDS + 1, where the loop below ends, or the card is never
    // closed and the closed count fails.
    double closeAfter;   // seconds after the video's end
    // Seconds after the video's end at which completion is due: the time of the answer, or the
    // full wait when none comes.
    double completesAfter;
  };
  const Case cases[] = {
      {"answered at once", 0.0, 5.0, 0.0},
      {"answered late", 1.0, 5.0, 1.0},
      {"never answered", -1.0, 5.0, StandInAdNetwork::REPORT_WAIT_SECONDS},
      {"closed before the answer", 2.0, 0.5, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<StandInAdNetwork::RewardReport> reports;
    std::function<void()> answer;
    Network().SetRewardReporter([&](const StandInAdNetwork::RewardReport& report, std::function<void()> answered) {
      reports.push_back(report);
      // The test plays the server: it keeps the callback and calls it when the case says the
      // answer arrives.
      answer = std::move(answered);
    });
    EventLog log(Network());
    Network().LoadRewarded(DEFAULT);
    Run(1.5);
    // The suffix is the first letter of the case name, so the third case sends "reward-n". Set
    // before the show, since the report must carry the options the video was shown with.
    Network().SetServerSideVerificationOptions({"PLAYER1", std::string("reward-") + c.name[0]});
    Network().ShowRewardedVideo(DEFAULT);
    Run(5.0);
    // Run to its end, reported, not yet watched: the card waits for the answer.
    EXPECT_TRUE(Network().RewardReportPending());
    EXPECT_FALSE(Network().RewardedWatchedToEnd());
    EXPECT_EQ(Network().ShowingCard(), StandInAdNetwork::Card::RewardedVideo);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].verification.userId, "PLAYER1");
    EXPECT_EQ(reports[0].verification.customData, std::string("reward-") + c.name[0]);
    double elapsed = 0.0, completedAt = -1.0;
    // Starts at the video's end and runs a second past the longest wait, so the timeout case
    // completes inside the loop too.
    while (elapsed < StandInAdNetwork::REPORT_WAIT_SECONDS + 1.0) {
      // The exchange empties the variable before the call, so the answer is given once although
      // the condition stays true on later passes.
      if (c.answerAfter >= 0 && elapsed >= c.answerAfter && answer) std::exchange(answer, {})();
      if (elapsed >= c.closeAfter && Network().ShowingCard() != StandInAdNetwork::Card::None) {
        Network().CloseCard();
        EXPECT_EQ(Network().ShowingCard(), StandInAdNetwork::Card::None);
      }
      // Read before this pass's tick, so an event raised in a tick is noted one STEP later. -1
      // means not completed yet, and would fail the check below.
      if (completedAt < 0 && log.Count("rewarded-completed") == 1) completedAt = elapsed;
      Run(STEP);
      elapsed += STEP;
    }
    // The answer is seen on the frame after it came.
    EXPECT_NEAR(completedAt, c.completesAfter + (c.completesAfter == c.answerAfter ? STEP : 0.0), STEP + 1e-9);
    EXPECT_EQ(log.Count("rewarded-completed"), 1);
    EXPECT_EQ(log.Count("rewarded-closed"), 1);
    // Both counts were just checked to be 1, so each search has a single match and comparing the
    // iterators compares order of arrival.
    const auto completed = std::find(log.events.begin(), log.events.end(), "rewarded-completed");
    const auto closed = std::find(log.events.begin(), log.events.end(), "rewarded-closed");
    EXPECT_LT(completed, closed) << "a watched video completes before it closes";
  }
  // The last reporter refers to variables of the finished loop body, so it must be removed before
  // anything could call it.
  Network().SetRewardReporter({});
}

TEST_F(StandInAdNetworkTest, RewardedCountdownRunsOnRealTimeWhileTheGameIsPaused) {
  ReadyNetwork();
  EventLog log(Network());
  Network().LoadRewarded(DEFAULT);
  Run(1.5);
  // Paused only after the load, so this test covers the countdown alone.
  runtime.SetTimeScale(0.0f);
  double gameTime = runtime.GameTime();
  Network().ShowRewardedVideo(DEFAULT);
  Run(2.0);
  EXPECT_EQ(Network().RewardedSecondsLeft(), 3);
  // Brings the total to 4.875 s, one tick before the end. With no reporter set, completion is due
  // in the very tick that reaches 5.0.
  Run(2.875);
  EXPECT_EQ(log.Count("rewarded-completed"), 0);
  runtime.Tick(STEP);
  EXPECT_EQ(log.Count("rewarded-completed"), 1);
  // An exact comparison is fine, because at time scale 0 game time must not move at all.
  EXPECT_EQ(runtime.GameTime(), gameTime);
}

TEST_F(StandInAdNetworkTest, SimulatedUsersCloseTheCards) {
  ReadyNetwork();
  struct Case {
    StandInAdOptions::User user;
    double userSeconds;
    double closedAt;  // seconds after the video appeared
    bool completed;
  };
  // With a 5.0 s video, WatchesToEnd closes userSeconds after the end: 5.0 + 1.0 = 6.0.
  // ClosesEarly closes after userSeconds, but a value as long as 30.0 is cut to 2.5, half of the
  // video.
  const Case cases[] = {{StandInAdOptions::User::WatchesToEnd, 1.0, 6.0, true},
                        {StandInAdOptions::User::ClosesEarly, 1.0, 1.0, false},
                        {StandInAdOptions::User::ClosesEarly, 30.0, 2.5, false}};  // still before the end
  for (const Case& c : cases) {
    SCOPED_TRACE(c.closedAt);
    StandInAdOptions options = Network().Options();
    options.user = c.user;
    options.userSeconds = c.userSeconds;
    Network().SetOptions(options);
    EventLog log(Network());
    Network().LoadRewarded(DEFAULT);
    Run(1.5);
    Network().ShowRewardedVideo(DEFAULT);
    // Stops one tick short, so the pair of checks pins the close to a single frame.
    Run(c.closedAt - STEP);
    EXPECT_EQ(Network().ShowingCard(), StandInAdNetwork::Card::RewardedVideo);
    runtime.Tick(STEP);
    EXPECT_EQ(Network().ShowingCard(), StandInAdNetwork::Card::None);
    EXPECT_EQ(log.Count("rewarded-completed"), c.completed ? 1 : 0);

    Network().LoadInterstitial(DEFAULT);
    Run(1.5);
    Network().ShowInterstitial(DEFAULT);
    // An interstitial has no end to stay ahead of, so userSeconds is not cut: with 30.0 the card
    // must still be up after 2.5 s, while with 1.0 it is gone after 1.0 s.
    Run(c.userSeconds > 5.0 ? 2.5 : c.userSeconds);
    EXPECT_EQ(Network().ShowingCard(),
              c.userSeconds > 5.0 ? StandInAdNetwork::Card::Interstitial : StandInAdNetwork::Card::None);
    // Clears the card left by the 30.0 case. In the other cases no card is showing and the call
    // must do no harm.
    Network().CloseCard();
  }
}

TEST_F(StandInAdNetworkTest, BannerIsAStripAlongTheBottom) {
  ReadyNetwork();
  EventLog log(Network());
  ConsoliAdsBannerView view;
  Network().ShowBanner(view, DEFAULT);
  Run(1.375);
  EXPECT_FALSE(Network().IsBannerVisible(view));
  Run(0.125);
  ASSERT_TRUE(Network().IsBannerVisible(view));
  EXPECT_EQ(log.Count("banner-shown"), 1);

  Engine::GameObject* strip = Network().BannerStrip();
  ASSERT_NE(strip, nullptr);
  EXPECT_TRUE(strip->ActiveInHierarchy());
  auto* canvas = strip->GetComponent<Engine::UI::Canvas>();
  ASSERT_NE(canvas, nullptr);
  canvas->Rebuild(runtime.ScreenWidth(), runtime.ScreenHeight());
  // The strip object carries the canvas; its first child is the rectangle actually placed along
  // the edge, so that one is measured.
  auto* rect = strip->transform().Children().front()->gameObject().GetComponent<Engine::UI::RectTransform>();
  auto corners = rect->ScreenCorners();
  EXPECT_NEAR(corners[0].x, 0.0f, 0.5f);
  EXPECT_NEAR(corners[0].y, 0.0f, 0.5f);  // y up: the bottom edge of the screen
  EXPECT_NEAR(corners[2].x, static_cast<float>(runtime.ScreenWidth()), 0.5f);
  // BANNER_HEIGHT is in canvas units, and the scale factor turns it into screen pixels.
  EXPECT_NEAR(corners[2].y, StandInAdNetwork::BANNER_HEIGHT * canvas->ScaleFactor(), 0.5f);

  Network().ShowBanner(view, DEFAULT);  // already up: no second show
  Run(2.0);
  EXPECT_EQ(log.Count("banner-shown"), 1);

  Network().HideBanner(view);
  EXPECT_FALSE(Network().IsBannerVisible(view));
  EXPECT_FALSE(strip->ActiveInHierarchy());

  // Hidden while it was still loading: it never appears.
  Network().ShowBanner(view, DEFAULT);
  Run(0.5);
  Network().HideBanner(view);
  // Goes to 2.5 s after the request, well past the 1.5 s at which the cancelled banner would have
  // appeared.
  Run(2.0);
  EXPECT_FALSE(Network().IsBannerVisible(view));
  EXPECT_EQ(log.Count("banner-shown"), 1);

  // No fill: the failed event, no strip.
  Options([](StandInAdOptions& o) { o.fillRate = 0.0; });
  Network().ShowBanner(view, DEFAULT);
  Run(1.5);
  EXPECT_EQ(log.Count("banner-failed"), 1);
  EXPECT_FALSE(Network().IsBannerVisible(view));
  EXPECT_EQ(Network().BannerStrip(), nullptr);
}

TEST_F(StandInAdNetworkTest, CardsAndBannerSurviveSceneChanges) {
  runtime.RegisterScene("Other", [](Engine::Scene&) {});
  ReadyNetwork();
  ConsoliAdsBannerView view;
  Network().ShowBanner(view, DEFAULT);
  Network().LoadRewarded(DEFAULT);
  Run(1.5);
  Network().ShowRewardedVideo(DEFAULT);
  // The change is requested while the video is running. One second later the 5.0 s countdown is
  // still going, so the card can only be missing if the scene change removed it.
  runtime.LoadScene("Other");
  Run(1.0);
  // Without a real scene change the checks below would prove nothing, so the test stops here if it
  // did not happen.
  ASSERT_EQ(runtime.ActiveScene().Name(), "Other");
  EXPECT_EQ(Network().ShowingCard(), StandInAdNetwork::Card::RewardedVideo);
  EXPECT_NE(Network().CloseButton(), nullptr);
  EXPECT_TRUE(Network().IsBannerVisible(view));
  EXPECT_NE(Network().BannerStrip(), nullptr);
}

TEST_F(StandInAdNetworkTest, NativeAdsFailUnlessAskedToFill) {
  ReadyNetwork();
  EventLog log(Network());
  // The fill rate is 1.0 here and the request still fails: native ads follow nativeFills instead.
  Network().ShowNativeAd(nullptr, DEFAULT);
  runtime.Tick(STEP);
  EXPECT_EQ(log.Count("native-failed"), 1);
  Options([](StandInAdOptions& o) { o.nativeFills = true; });
  Network().ShowNativeAd(nullptr, DEFAULT);
  runtime.Tick(STEP);
  EXPECT_EQ(log.Count("native-shown"), 1);
  EXPECT_TRUE(Network().NativeAdVisible());
  Network().HideNative();
  EXPECT_FALSE(Network().NativeAdVisible());
}

TEST_F(StandInAdNetworkTest, EveryRequestIsRecordedWithItsPlacement) {
  ReadyNetwork();
  ConsoliAdsBannerView view;
  Network().LoadInterstitial(DEFAULT);
  Network().LoadRewarded(DEFAULT);
  Network().ShowBanner(view, DEFAULT);
  Run(1.5);
  Network().ShowInterstitial(DEFAULT);
  // Clears the interstitial, so the rewarded video is not requested while another card is up.
  Network().CloseCard();
  Network().ShowRewardedVideo(DEFAULT);
  // Two loads and three shows make five requests. The minimum keeps the loop below from passing on
  // an empty or short list, while further recorded operations are allowed.
  ASSERT_GE(Network().Requests().size(), 5u);
  for (const auto& request : Network().Requests()) {
    SCOPED_TRACE(request.operation);
    EXPECT_EQ(request.placement, PlaceholderName::Default);
    EXPECT_EQ(Engine::Ads::ToString(request.placement), "Default");
  }
  // Pins the numeric value, so adding or reordering enumerators ahead of Default is noticed.
  EXPECT_EQ(static_cast<int>(PlaceholderName::Default), 27);
}

}  // namespace
