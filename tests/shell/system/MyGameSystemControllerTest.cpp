// The app system controller on the manual clock: the rating decision, the store visit and its
// thresholds, the update check, the data-use consent, the links and the native banner's moves.

#include <gtest/gtest.h>

#include "platform/runtime/Log.h"
#include "platform/ui/RectTransform.h"
#include "tests/shell/system/SystemWorld.h"

using SystemTest::SystemWorld;

namespace {

// Each test builds a SystemWorld around a MyGameSystemController, calls the controller's button
// handlers and callbacks, then reads back which screens are up, which links were opened and which
// credits were recorded. Table tests build a new world for each row, so one row's screens and
// credits cannot carry into the next. Remote values and switches go in through the callback given
// to the SystemWorld constructor. Time away from the app and game seconds are driven by separate
// calls, so a store visit can be long while the delayed check after it is still pending.
enum class Prompt { None, Normal, Incentivized };

// Gives a failed row a readable word instead of an enum number. The texts are compared with
// EXPECT_STREQ, which looks at the characters and not at the pointers.
const char* Name(Prompt prompt) {
  return prompt == Prompt::None ? "none" : prompt == Prompt::Normal ? "normal" : "incentivized";
}

}  // namespace

TEST(RatingDecision, TheLevelTableTheRatedMarkerAndTheIncentivizedSwitches) {
  struct Case {
    int rs, level;
    bool incentivize, force;
    Prompt expected;
  };
  // The rows pair up around each boundary. At level 7, a count of 99 still prompts and 100 does
  // not. With no forcing, level 7 gives the normal prompt, 8 gives none and 10 gives the
  // incentivized one. Forcing turns level 7's normal prompt into the incentivized one only while
  // incentivize is also on, and it creates no prompt at levels 0 or 45, which stay at none.
  const Case cases[] = {
      {100, 7, true, false, Prompt::None},        {99, 7, true, false, Prompt::Normal},
      {100, 40, false, false, Prompt::None},      {0, 8, true, false, Prompt::None},
      {0, 40, true, false, Prompt::Incentivized}, {0, 45, true, true, Prompt::None},
      {0, 10, true, false, Prompt::Incentivized}, {0, 7, true, true, Prompt::Incentivized},
      {0, 7, false, true, Prompt::Normal},        {0, 40, false, true, Prompt::Normal},
      {0, 35, false, false, Prompt::Normal},      {0, 0, true, true, Prompt::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "RS " << c.rs << ", level " << c.level << ", incentivize " << c.incentivize
                                    << ", force " << c.force);
    SystemWorld world([&](MyGameSystemController& system) {
      system.IncentivizeRating = c.incentivize;
      system.ForceIncentivizeRating = c.force;
    });
    // The level and the rating count must both be in place before the inventory event below,
    // because that event triggers the decision that reads them.
    world.system->GetCurrentLevelForShowRatingScreen(c.level);
    world.api->ratingScreenCount = c.rs;
    // The backend client's inventory answer is what asks for the decision.
    world.api->onUserInventoryLoaded.Invoke();
    Prompt shown = world.Shown(world.system->NormalRatingScreen)        ? Prompt::Normal
                   : world.Shown(world.system->IncentivizeRatingScreen) ? Prompt::Incentivized
                                                                        : Prompt::None;
    EXPECT_STREQ(Name(shown), Name(c.expected));
    // With both screens up, the choice above would report Normal and a Normal row would still
    // pass, so the overlap needs its own check.
    EXPECT_FALSE(world.Shown(world.system->NormalRatingScreen) && world.Shown(world.system->IncentivizeRatingScreen));
  }
}

TEST(StoreVisit, ThresholdsAtExactlyTenAndTwentySecondsAndJustBelow) {
  struct Case {
    bool incentivized;
    double away;
    bool rated;
  };
  // The limits are inclusive: 10.0 and 20.0 seconds count as rated, 9.9 and 19.9 do not. The 19.9
  // row would clear the normal limit, so it also proves that the incentivized prompt uses its own.
  const Case cases[] = {
      {false, 10.0, true}, {false, 9.9, false}, {true, 20.0, true}, {true, 19.9, false}, {true, 21.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.incentivized ? "incentivized" : "normal") << ", away " << c.away << " s");
    SystemWorld world;
    MyGameSystemController& system = *world.system;
    Engine::GameObject* prompt = c.incentivized ? system.IncentivizeRatingScreen : system.NormalRatingScreen;
    prompt->SetActive(true);
    Engine::LogCapture log;
    c.incentivized ? system.IncentivizeRatingRateNowButton() : system.NormalRatingRateNowButton();
    ASSERT_EQ(world.opened.size(), 1u);
    EXPECT_NE(world.opened[0].find("play.google.com/store/apps/details?id=com.corvane.ringfall"), std::string::npos);
    world.runtime.Advance(1, SystemTest::FRAME);
    world.AwayFor(c.away);
    EXPECT_NEAR(c.incentivized ? system.IncentivizeRatingMinimizedSeconds() : system.NormalRatingMinimizedSeconds(),
                c.away, 1e-6);
    // The check comes one second of game time after the click, not before.
    world.Seconds(0.9);
    EXPECT_TRUE(world.Shown(prompt));
    EXPECT_TRUE(world.Credits().empty());
    // Together with the 0.9 seconds above this passes the one-second mark, so the check has run by
    // the time the results are read.
    world.Seconds(0.2);

    std::vector<std::string> expected;
    // A visit that was too short must credit nothing, so the list stays empty. "RS 100" matches
    // the count at which the decision table stops prompting; the incentivized prompt adds the
    // coins after it, and the comparison fixes that order.
    if (c.rated)
      expected =
          c.incentivized ? std::vector<std::string>{"RS 100", "CO 500 rating"} : std::vector<std::string>{"RS 100"};
    EXPECT_EQ(world.Credits(), expected);
    EXPECT_EQ(world.Shown(prompt), !c.rated);
    // Only a failed incentivized visit opens this page; a failed normal visit just leaves its
    // prompt up.
    EXPECT_EQ(world.Shown(system.FailedToGetIncentivizeRatingCoinsPage), c.incentivized && !c.rated);
    EXPECT_FALSE(system.MeasuringNormalRating());
    EXPECT_FALSE(system.MeasuringIncentivizeRating());
    // Both totals return to exactly zero whether the visit counted or not, so time from one visit
    // cannot add to the next.
    EXPECT_EQ(system.NormalRatingMinimizedSeconds(), 0.0);
    EXPECT_EQ(system.IncentivizeRatingMinimizedSeconds(), 0.0);
    // The coins are not shown as credited: the backend has not applied them (not signed in).
    world.Seconds(2.0);
    EXPECT_FALSE(log.Contains(MyGameSystemController::CreditedToast()));
  }
}

TEST(StoreVisit, FocusWithoutARecordedPauseMeasuresFromTheEarliestDate) {
  SystemWorld world;
  MyGameSystemController& system = *world.system;
  system.IncentivizeRatingScreen->SetActive(true);
  system.IncentivizeRatingRateNowButton();
  world.runtime.SendApplicationFocus(true);  // no pause since the click
  // 1e10 seconds is over 300 years, far past the 20-second limit, so a focus with no pause before
  // it counts as a full visit and earns both credits below.
  EXPECT_GT(system.IncentivizeRatingMinimizedSeconds(), 1e10);
  world.Seconds(1.1);
  EXPECT_EQ(world.Credits(), (std::vector<std::string>{"RS 100", "CO 500 rating"}));
  EXPECT_FALSE(world.Shown(system.IncentivizeRatingScreen));
}

TEST(StoreVisit, PausesAndFocusesOutsideAMeasurementChangeNothingAndUnpausingDoesNotMeasure) {
  SystemWorld world;
  MyGameSystemController& system = *world.system;
  world.AwayFor(30.0);  // before any click: nothing is measured
  system.NormalRatingScreen->SetActive(true);
  system.NormalRatingRateNowButton();
  world.runtime.SendApplicationPause(true);
  world.now += 15.0;
  world.runtime.SendApplicationPause(false);
  world.runtime.SendApplicationFocus(false);
  // The 15 seconds away would pass the 10-second limit, but neither the unpause nor the lost focus
  // records them. The earlier 30 seconds must not show up here either.
  EXPECT_EQ(system.NormalRatingMinimizedSeconds(), 0.0);
  world.Seconds(1.1);  // no focus came back: a failed rating
  EXPECT_TRUE(world.Credits().empty());
  EXPECT_TRUE(world.Shown(system.NormalRatingScreen));
}

TEST(UpdateCheck, OnlyAnOutdatedVersionWithForcedUpdateShowsThePageAndOnlyOnA200) {
  struct Case {
    std::string latest;
    bool force;
    int response;
    bool shown;
  };
  // The last row shows that "1.0" is not treated as equal to "1.0.0": it opens the page, while
  // "1.0.0" in the first row does not.
  const Case cases[] = {
      {"1.0.0", true, 200, false}, {"1.1.0", false, 200, false}, {"1.1.0", true, 200, true},
      {"1.1.0", true, 500, false}, {"1.1.0", true, 0, false},    {"1.0", true, 200, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "latest " << c.latest << ", force " << c.force << ", response " << c.response);
    SystemWorld world([&](MyGameSystemController& system) {
      system.AppLatestVersion = c.latest;
      system.AppForceUpdate = c.force;
    });
    // The version and force values alone must not open the page; it waits for the completion
    // callback.
    EXPECT_FALSE(world.Shown(world.system->AppUpdateScreen));
    world.system->RemoteSettingsUpdateCompleted(c.response == 200, false, c.response);
    EXPECT_EQ(world.Shown(world.system->AppUpdateScreen), c.shown);
  }
}

TEST(DataUse, TheScreenShowsUntilAcceptedAndNeverAgainOnLaterLoads) {
  SystemWorld world;
  EXPECT_TRUE(world.Shown(world.system->DataConcentScreen));
  world.LoadGame();
  // Loading again without accepting brings the screen back, so merely having shown it does not
  // count as consent.
  EXPECT_TRUE(world.Shown(world.system->DataConcentScreen));
  world.system->AcceptDataConcentScreenContinueButton();
  EXPECT_FALSE(world.Shown(world.system->DataConcentScreen));
  EXPECT_TRUE(world.prefs->GetBool(MyGameSystemController::DATA_CONCENT_KEY));
  for (int load = 0; load < 2; ++load) {
    world.LoadGame();
    EXPECT_FALSE(world.Shown(world.system->DataConcentScreen));
  }
}

TEST(Links, RemoteLinksAndPackageNamesFallBackToTheBuiltInPagesWhenMissingOrUnsafe) {
  struct Case {
    std::string link;
    std::string package;
    std::string privacyOpened;  // empty: the built-in page
    std::string storeOpened;    // the package whose store page opens
  };
  const std::string play = "https://play.google.com/store/apps/details?id=";
  // An empty privacyOpened stands for the built-in page. A javascript: link, a link with a space,
  // a package name without a dot and one containing "&" all fall back; the "&" would otherwise add
  // a second id parameter to the store address.
  const Case cases[] = {
      {"", "", "", "com.corvane.ringfall"},
      {"https://example.org/p", "com.corvane.ringfall2", "https://example.org/p", "com.corvane.ringfall2"},
      {"javascript:alert(1)", "com.x&id=evil", "", "com.corvane.ringfall"},
      {"https://a b", "nodots", "", "com.corvane.ringfall"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link + " / " + c.package);
    SystemWorld world([&](MyGameSystemController& system) {
      system.AppPrivacyPolicyLink = c.link;
      system.AppPackageName = c.package;
    });
    const std::string builtIn = Engine::ServiceSettings::Current().privacyPolicyUrl;
    // Guards the fallback rows: an empty built-in link would leave them nothing meaningful to
    // compare with.
    ASSERT_FALSE(builtIn.empty());
    world.system->PrivacyPolicyTextButton();
    world.system->AppUpdateButton();
    // Comparing the whole list checks the order too, and that each of the two buttons opened
    // exactly one page.
    EXPECT_EQ(world.opened,
              (std::vector<std::string>{c.privacyOpened.empty() ? builtIn : c.privacyOpened, play + c.storeOpened}));
  }
  SystemWorld world;
  world.system->TermsOfServiceTextButton();
  EXPECT_EQ(world.opened, std::vector<std::string>{Engine::ServiceSettings::Current().termsUrl});
}

TEST(NativeAd, TheTaggedBannerMovesOutOfTheWayAndBack) {
  SystemWorld world;
  Engine::GameObject* banner = Engine::GameObject::Create("Native Banner");
  // The controller is never handed the banner, so the tag has to be set before it is asked to move
  // it.
  banner->SetTag(MyGameSystemController::NATIVE_AD_TAG);
  auto* rect = banner->AddComponent<Engine::UI::RectTransform>();
  world.system->ChangeNativeAdPosition();
  EXPECT_EQ(rect->anchoredPosition, MyGameSystemController::NATIVE_AD_HIDDEN_POSITION);
  world.system->RestoreNativeAdPosition();
  EXPECT_EQ(rect->anchoredPosition, MyGameSystemController::NATIVE_AD_SHOWN_POSITION);
}
