// The survey and offerwall pages' scripts over the provider bridge and its stand-in providers,
// on the manual clock: the survey information's parsing and the running total on the claim
// page, the game standing still while a survey is open, the second provider's reward, the
// Playtime payout, and that nothing reaches a provider before the data-use answer is known.
// Credits are followed through what the economy logs for them (a scene without a backend
// client says which coins of which source it could not send); the real ledger is the
// end-to-end test's.

#include <gtest/gtest.h>

#include <string>

#include "gameplay/AudioController.h"
#include "monetization/AdsScript.h"
#include "monetization/PlaytimeAdsScript.h"
#include "monetization/SurveyRewardScript.h"
#include "platform/ads/StandInAdNetwork.h"
#include "platform/providers/ProviderBridge.h"
#include "platform/providers/StandInProviders.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiFactory.h"
#include "services/AdsData.h"
#include "services/GDPRController.h"
#include "tests/support/ScopedPreferenceStore.h"

namespace Events = Engine::Providers::Events;
using Engine::Providers::ProviderBridge;

namespace {

constexpr double STEP = 0.125;

class SurveyRewardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime.RegisterScene("Game", [this](Engine::Scene&) {
      Engine::UI::Canvas* canvas = Engine::UI::CreateCanvas("Canvas");
      auto page = [&](const char* name) { return Engine::UI::CreateUiObject(name, &canvas->transform()); };
      Engine::GameObject* holder = Engine::GameObject::Create("Surveys");
      surveys = holder->AddComponent<SurveyRewardScript>();
      surveys->Survey_Reward_page = page("Surveys Page");
      surveys->Claim_Survey_Reward_Currency_Page = page("Claim Page");
      surveys->Survey_Not_Available_Page = page("Not Available Page");
      surveys->Survey_Reward_Please_Wait_Page = page("Please Wait Page");
      surveys->Pollfish_Survey_Mode_Page = page("Mode Page");
      surveys->SurveyRewardCurrencyAmountText = Engine::UI::CreateText(&canvas->transform(), "Amount", "", 40, {});
      playtime = holder->AddComponent<PlaytimeAdsScript>();
      playtime->adjoeSDKHash = "0123456789abcdef0123456789abcdef";
      playtime->Claim_Playtime_Reward_Currency_Page = page("Playtime Claim Page");
      playtime->PlaytimeRewardCurrencyAmountText = Engine::UI::CreateText(&canvas->transform(), "Playtime", "", 40, {});
    });
    runtime.LoadSceneImmediately("Game");
    runtime.Tick(STEP);
  }
  // Shutting down here ends the scene while the store and the fixture's other members still exist;
  // they are destroyed only after TearDown.
  void TearDown() override { runtime.Shutdown(); }

  void Run(double seconds) {
    // Ticks whole steps until at least the given time has passed: 0.25 gives 2 ticks, 1.875 gives
    // 15, and 0.3 would round up to 3. The small margin keeps a rounding error in the sum from
    // adding a tick.
    for (double t = 0; t < seconds - 1e-9; t += STEP) runtime.Tick(STEP);
  }
  std::string Amount() const { return surveys->SurveyRewardCurrencyAmountText->text; }
  bool ClaimShown() const { return surveys->Claim_Survey_Reward_Currency_Page->ActiveSelf(); }
  ProviderBridge& Bridge() { return ProviderBridge::Of(runtime); }
  // What the economy said it could not send for a credit of `coins` from `source`.
  static std::string Credit(int coins, const char* source) {
    // Has to match the economy's log text exactly: 120 coins from "survey" give "120 CO (survey)
    // not credited".
    return std::to_string(coins) + " CO (" + source + ") not credited";
  }

  TestSupport::ScopedPreferenceStore store;
  Engine::Runtime runtime;
  SurveyRewardScript* surveys = nullptr;
  PlaytimeAdsScript* playtime = nullptr;
};

TEST(SurveyRewardValue, ParsesDecimalIntegersOnly) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  };
  // Blanks around the number and one leading sign are accepted; blanks inside it, fractions,
  // trailing letters and values too large for an int are not. A negative number parses, so
  // refusing to pay it is left to the code that handles the completion.
  for (const Case& test : {Case{"120", true, 120}, Case{" 42 ", true, 42}, Case{"+7", true, 7}, Case{"-5", true, -5},
                           Case{"12a", false, 0}, Case{"", false, 0}, Case{" ", false, 0}, Case{"1 2", false, 0},
                           Case{"+", false, 0}, Case{"4.5", false, 0}, Case{"99999999999", false, 0}}) {
    SCOPED_TRACE(test.text);
    int value = 0;
    EXPECT_EQ(SurveyRewardScript::ParseRewardValue(test.text, value), test.ok);
    if (test.ok) {
      EXPECT_EQ(value, test.value);
    }
  }
}

TEST_F(SurveyRewardTest, CompletionsShowTheirRunningTotalUntilTheSurveyCloses) {
  Engine::LogCapture log;
  // The payload is comma-separated: CPA, IR, LOI, survey class, reward name and reward value, in
  // the order of the log line checked below. A seventh field, the transaction id, may follow.
  Bridge().Deliver(Events::SURVEY_COMPLETED, "90,80,3,Pollfish/Basic,Coins,120");
  EXPECT_TRUE(ClaimShown());
  EXPECT_EQ(Amount(), "+ 120");
  EXPECT_TRUE(log.Contains("You've earned 120 Coins"));
  EXPECT_TRUE(log.Contains(Credit(120, "survey")));
  EXPECT_TRUE(log.Contains("PollfishEventListener: Survey was completed - SurveyInfo with CPA: 90 and IR: 80 and "
                           "LOI: 3 and SurveyClass: Pollfish/Basic and RewardName: Coins and RewardValue: 120"));

  Bridge().Deliver(Events::SURVEY_COMPLETED, "90,80,3,Pollfish/Basic,Coins,30,tx-2");
  // The page adds up completions until the survey closes: 120 + 30 = 150.
  EXPECT_EQ(Amount(), "+ 150");
  EXPECT_EQ(surveys->LastTransactionId(), "tx-2");
  Bridge().Deliver(Events::SURVEY_CLOSED);
  Bridge().Deliver(Events::SURVEY_COMPLETED, "90,80,3,Pollfish/Basic,Coins,30");
  // The close ended the running total, so this completion counts from zero and shows 30, not 180.
  EXPECT_EQ(Amount(), "+ 30");
  // Credits go out per completion and not as the total on the page: the two completions of 30 give
  // two credits of 30, and none of 150.
  EXPECT_EQ(log.Count(Credit(30, "survey")), 2);

  // What credits nothing and changes no page.
  surveys->HideClaimSurveyRewardCurrencyPage();
  // The earlier credits must leave the log, or the checks after the loop would find them.
  log.Clear();
  // The cases are a missing reward field, a reward that is no number, an empty payload, zero and a
  // negative reward. The last two parse, so they show that a reward must also be above zero.
  for (const char* bad : {"90,80,3,Pollfish/Basic,Coins", "90,80,3,Pollfish/Basic,Coins,lots", "", "1,2,3,4,Coins,0",
                          "1,2,3,4,Coins,-40"}) {
    SCOPED_TRACE(bad);
    Bridge().Deliver(Events::SURVEY_COMPLETED, bad);
    EXPECT_FALSE(ClaimShown());
    EXPECT_EQ(Amount(), "+ 30");
  }
  EXPECT_FALSE(log.Contains("CO (survey)"));
  EXPECT_FALSE(log.Contains("You've earned"));
}

TEST_F(SurveyRewardTest, AnOpenSurveyStopsTheGameAndSilencesTheMusicAndItsCloseBringsThemBack) {
  Corvane::AudioController::SetMusicVolume(0.6f);
  // Half speed is set on purpose: the close is expected to set the scale to 1, not to bring back
  // the 0.5 from before. The music volume, in contrast, returns to its earlier value.
  runtime.SetTimeScale(0.5f);
  surveys->Survey_Reward_Please_Wait_Page->SetActive(true);
  Bridge().Deliver(Events::SURVEY_OPENED);
  EXPECT_FALSE(surveys->Survey_Reward_Please_Wait_Page->ActiveSelf());
  EXPECT_EQ(runtime.TimeScale(), 0.0f);
  EXPECT_EQ(Corvane::AudioController::GetMusicVolume(), 0.0f);
  Bridge().Deliver(Events::SURVEY_CLOSED);
  EXPECT_EQ(runtime.TimeScale(), 1.0f);
  EXPECT_FLOAT_EQ(Corvane::AudioController::GetMusicVolume(), 0.6f) << "the player's own music volume comes back";
}

TEST_F(SurveyRewardTest, TheSecondProviderPaysItsOwnAmountAndTheOtherAnswersTellThePlayer) {
  Engine::LogCapture log;
  Bridge().Deliver(Events::SURVEY_COMPLETED, "1,2,3,4,Coins,120");
  Bridge().Deliver(Events::ON_REWARD, "75");
  // The amount replaces what the page showed: 75 after a completion of 120, not 195.
  EXPECT_EQ(Amount(), "+ 75");
  EXPECT_TRUE(log.Contains("You've earned 75 Coins"));
  EXPECT_TRUE(log.Contains(Credit(75, "survey")));
  Bridge().Deliver(Events::ON_REWARD, "seventy");
  EXPECT_EQ(Amount(), "+ 75");
  Bridge().Deliver(Events::ON_REWARD_CENTER_OPENED);
  Bridge().Deliver(Events::SURVEY_AVAILABLE, "true");
  EXPECT_TRUE(log.Contains("TheoremReach OnRewardCenterOpened!"));
  EXPECT_TRUE(log.Contains("TheoremReach TheoremReachSurveyAvailable: true"));

  struct Case {
    const char* event;
    const char* toast;
    bool notAvailablePage;
  };
  // Each of these answers takes the wait page away and shows a toast, but only
  // SURVEY_NOT_AVAILABLE opens the page of its own.
  for (const Case& test : {Case{Events::SURVEY_NOT_AVAILABLE, "Survey Not Available, Try Again Later", true},
                           Case{Events::USER_NOT_ELIGIBLE, "You're Not Eligible", false},
                           Case{Events::USER_REJECTED_SURVEY, "You're Rejected The Survey", false}}) {
    SCOPED_TRACE(test.event);
    surveys->Survey_Reward_Please_Wait_Page->SetActive(true);
    // Hides the page an earlier case may have opened, so that each case sees only its own effect.
    surveys->HideSurveyNotAvailablePage();
    Bridge().Deliver(test.event);
    EXPECT_FALSE(surveys->Survey_Reward_Please_Wait_Page->ActiveSelf());
    EXPECT_EQ(surveys->Survey_Not_Available_Page->ActiveSelf(), test.notAvailablePage);
    EXPECT_TRUE(log.Contains(std::string("[Toast] ") + test.toast));
  }
}

TEST_F(SurveyRewardTest, TheStandInPollfishSurveyRunsFromItsButtonToItsClose) {
  Engine::LogCapture log;
  auto& provider = Bridge().StandInSurveys();
  surveys->PollfishStartQuickSurveyButton();
  EXPECT_TRUE(surveys->rewardMode);
  EXPECT_TRUE(surveys->Survey_Reward_Please_Wait_Page->ActiveSelf());
  Run(0.5);
  ASSERT_EQ(provider.CurrentStage(), Engine::Providers::StandInSurveyProvider::Stage::Question);
  EXPECT_FALSE(surveys->Survey_Reward_Please_Wait_Page->ActiveSelf());
  EXPECT_EQ(runtime.TimeScale(), 0.0f);
  for (int i = 0; i < Engine::Providers::StandInSurveyProvider::QUESTION_COUNT; ++i) {
    Engine::UI::Button* answer = provider.Screen().FindButton(i == 1 ? "Puzzle" : i == 0 ? "Every day" : "A friend");
    ASSERT_NE(answer, nullptr) << "question " << i;
    answer->onClick.Invoke();
  }
  // The reward arrives with the last answer, before the survey is closed.
  EXPECT_EQ(Amount(), "+ 120");
  EXPECT_EQ(log.Count(Credit(120, "survey")), 1);
  ASSERT_EQ(provider.Transactions().size(), 1u);
  EXPECT_EQ(surveys->LastTransactionId(), provider.Transactions()[0]);
  EXPECT_TRUE(log.Contains("No postback address or secret set"));
  provider.Screen().FindButton("Close")->onClick.Invoke();
  EXPECT_EQ(runtime.TimeScale(), 1.0f);
  EXPECT_FALSE(provider.Screen().IsOpen());
  // Eight more ticks after the close give a late second credit the chance to show itself.
  Run(1.0);
  EXPECT_EQ(log.Count(Credit(120, "survey")), 1) << "one completion pays once";
}

TEST_F(SurveyRewardTest, PlaytimePaysWhatWasPlayedOnceTwoSecondsAfterTheWallCloses) {
  Engine::LogCapture log;
  auto& wall = Bridge().StandInPlaytime();
  Run(0.5);
  ASSERT_TRUE(wall.Initialized());
  EXPECT_TRUE(playtime->PayoutRunning());
  Run(2.0);  // the first payout after initialisation: nothing was played yet
  EXPECT_FALSE(playtime->Claim_Playtime_Reward_Currency_Page->ActiveSelf());

  playtime->ShowPlaytimeOfferwall();
  ASSERT_TRUE(wall.WallOpen());
  wall.Play(1);
  // The second call adds nothing, so the minutes stay at 20 and the payout below is 90 coins for
  // one offer.
  wall.Play(1);  // an offer is played once
  EXPECT_EQ(wall.MinutesPlayed(), 20);
  wall.Close();
  // The two runs bracket the delay: after 15 ticks (1.875 s) nothing may be shown, after 2 more
  // (2.125 s) the payout must be there.
  Run(1.875);
  EXPECT_FALSE(playtime->Claim_Playtime_Reward_Currency_Page->ActiveSelf());
  Run(0.25);
  EXPECT_TRUE(playtime->Claim_Playtime_Reward_Currency_Page->ActiveSelf());
  EXPECT_EQ(playtime->PlaytimeRewardCurrencyAmountText->text, "+ 90");
  EXPECT_EQ(log.Count(Credit(90, "offerwall")), 1);
  // The payout used up the balance, which is what keeps a later one from paying the same coins
  // again.
  EXPECT_EQ(wall.UnpaidCoins(), 0);

  // A payout that is not a number of coins credits nothing.
  log.Clear();
  playtime->HideClaimPlaytimeRewardCurrencyPage();
  // The coins come first in this payload and the transaction id second.
  Bridge().Deliver(Events::ADJOE_PAYOUT_SUCCESS, "many,tx");
  EXPECT_FALSE(playtime->Claim_Playtime_Reward_Currency_Page->ActiveSelf());
  EXPECT_FALSE(log.Contains("CO (offerwall)"));
}

// Nothing reaches a provider or the ad network before the player answered the consent panel.
TEST(ProviderConsent, ProvidersAndAdsWaitForTheDataUseAnswer) {
  TestSupport::ScopedPreferenceStore store;
  Engine::Runtime runtime;
  auto settings = std::make_shared<Corvane::AdsData>();
  settings->enableGDPR = true;
  runtime.RegisterScene("Game", [&](Engine::Scene&) {
    Engine::GameObject::Create("Ads")->AddComponent<AdsScript>()->adsSettings = settings;
  });
  runtime.LoadSceneImmediately("Game");
  Engine::LogCapture log;
  auto& bridge = ProviderBridge::Of(runtime);
  // The bridge itself refuses while there is no answer, so even a direct start that bypasses the
  // survey script gets nowhere.
  EXPECT_FALSE(bridge.StartPollfish({}));
  EXPECT_TRUE(log.Contains("[Providers] Pollfish start refused"));
  // Ten seconds of ticks, twice what the ads get to start in once the answer is stored, so the
  // wait cannot pass merely by being short.
  for (int i = 0; i < 80; ++i) runtime.Tick(STEP);
  // Asking for ads outright must not reach the network either; the request list below stays empty.
  AdsScript::instance->ShowRewarded();
  AdsScript::instance->ShowInterstitial();
  AdsScript::instance->ShowBanner();
  auto& network = Engine::Ads::StandInAdNetwork::Current();
  EXPECT_TRUE(network.Requests().empty());
  EXPECT_FALSE(network.isInitialized);
  EXPECT_FALSE(bridge.UserConsent().has_value());

  // Writing the key directly stands for the panel's answer. A stored 0 is still an answer, so the
  // wait ends.
  Engine::PreferenceStore::Current().SetInt(Corvane::GDPRController::GDPR_KEY, 0);  // the panel's refusal
  for (int i = 0; i < 40; ++i) runtime.Tick(STEP);
  EXPECT_TRUE(network.isInitialized);
  ASSERT_TRUE(bridge.UserConsent().has_value());
  // A refusal is passed on as a value of false and does not block the ads: the network starts and
  // receives requests.
  EXPECT_FALSE(*bridge.UserConsent());
  EXPECT_FALSE(network.Requests().empty());
  runtime.Shutdown();
}

}  // namespace
