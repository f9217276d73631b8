// The headless game end to end with the embedded local backend: the real scenes and start-up
// modules, the consent scene (answered for a run with nobody at the screen), the login and the
// game scene. A survey completed through the stand-in provider is credited once on the ledger
// with source "survey", paid against its signed postback of the same transaction; a Playtime
// payout is credited once with source "offerwall", the same way; and a shop video whose scene was replaced
// while it played still pays its coins, once. A last case photographs the consent panel, the
// native and icon ads in the game, the surveys page, the stand-in survey and offerwall and the
// two claim pages, offscreen, into $RINGFALL_SCREENSHOT_DIR (default
// /tmp/ringfall-providers-shots).

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/AppModules.h"
#include "app/AppOptions.h"
#include "app/AppRunner.h"
#include "app/SceneCatalog.h"
#include "economy/MyGameControllerScript.h"
#include "economy/MyPlayfabAPI.h"
#include "monetization/AdsScript.h"
#include "monetization/PlaytimeAdsScript.h"
#include "monetization/SurveyRewardScript.h"
#include "shell/MyGameSystemController.h"
#include "platform/ads/StandInAdNetwork.h"
#include "platform/device/ServiceSettings.h"
#include "platform/net/HttpService.h"
#include "platform/providers/ProviderBridge.h"
#include "platform/providers/StandInProviders.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Window.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"
#include "tests/economy/LedgerRows.h"
#include "tests/support/OffscreenWindow.h"
#include "tests/support/ScopedPreferenceStore.h"
#include "tests/support/ScreenshotFixture.h"

namespace {

using EconomyTest::Ledger;
using EconomyTest::LedgerRow;

constexpr double FRAME = 1.0 / 60.0;

class ProvidersGame {
 public:
  explicit ProvidersGame(const std::string& name, bool headless = false) {
    folder = std::filesystem::temp_directory_path() / ("ringfall-providers-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    unsetenv("RINGFALL_ADS");
    store.Use(Engine::PreferenceStore::Open(folder / App::PREFERENCES_FILE));
    // A player past the first start has accepted the data-use page, which would cover the pages
    // these tests tap and photograph.
    store->SetBool(MyGameSystemController::DATA_CONCENT_KEY, true);
    Engine::ServiceSettings::ResetCurrent();
    Engine::Random::InitState(11);
    runtime = std::make_unique<Engine::Runtime>();
    App::RegisterCatalogScenes(*runtime);
    options.noRender = !headless;
    options.headless = headless;
    options.dataDir = folder;
    ready = runtime->HasScene("Game") && runtime->HasScene(App::CONSENT_SCENE);
    if (ready) App::RunAppModules(*runtime, options);
  }
  ~ProvidersGame() {
    runtime->Shutdown();
    runtime.reset();
    store->Flush();
    store.Reset();
    Engine::ServiceSettings::ResetCurrent();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  void Frame() {
    if (Engine::HttpService::Of(*runtime).Client().PendingCount() > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    runtime->Tick(FRAME);
  }
  bool FramesUntil(const std::function<bool()>& done, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
      Frame();
      if (done()) return true;
    }
    return false;
  }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) Frame();
  }
  // Start-up into the game scene with the ads ready.
  bool StartIntoTheGame() {
    runtime->LoadSceneImmediately(App::FirstScene(*runtime, options));
    return FramesUntil(
        [&] {
          return runtime->ActiveScene().Name() == "Game" && MyPlayfabAPI::instance &&
                 MyPlayfabAPI::instance->IsLoggedIn() && Engine::Ads::StandInAdNetwork::Current().isInitialized;
        },
        3000);
  }
  std::vector<LedgerRow> LedgerNow() { return Ledger(folder / "backend", MyPlayfabAPI::instance->GetPlayfabId()); }
  // Transaction ids and rewards of the recorded postbacks, as "kind tx reward", and " paid" once
  // a credit was paid against it.
  std::vector<std::string> Postbacks() {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((folder / "backend" / "backend.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
      sqlite3_stmt* stmt = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT kind, transaction_id, reward, paid_ms IS NOT NULL FROM postbacks ORDER BY received_ms",
                             -1, &stmt, nullptr) == SQLITE_OK)
        while (sqlite3_step(stmt) == SQLITE_ROW)
          rows.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) + " " +
                         reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)) + " " +
                         std::to_string(sqlite3_column_int64(stmt, 2)) +
                         (sqlite3_column_int64(stmt, 3) ? " paid" : ""));
      sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return rows;
  }

  std::filesystem::path folder;
  TestSupport::ScopedPreferenceStore store{nullptr};
  std::unique_ptr<Engine::Runtime> runtime;
  App::AppOptions options;
  bool ready = false;
};

TEST(ProvidersEndToEnd, ASurveyAndAnOfferwallPayoutAreCreditedOnceEachWithTheirSources) {
  Engine::Log::SetEchoToStderr(false);
  ProvidersGame game("survey");
  if (!game.ready) GTEST_SKIP() << "the game scenes are not in this build";
  ASSERT_TRUE(game.StartIntoTheGame());
  auto* surveys = game.runtime->FindObjectOfType<SurveyRewardScript>();
  auto* playtime = game.runtime->FindObjectOfType<PlaytimeAdsScript>();
  ASSERT_NE(surveys, nullptr);
  ASSERT_NE(playtime, nullptr);
  auto& bridge = Engine::Providers::ProviderBridge::Of(*game.runtime);
  ASSERT_TRUE(bridge.UserConsent().has_value()) << "the consent answer reached the providers";

  // The survey, as the player takes it: the page, the quick survey, three answers, the close.
  surveys->ShowSurveyRewardPage();
  surveys->ShowPollfishSurveyModePageButton();
  surveys->PollfishStartQuickSurveyButton();
  auto& provider = bridge.StandInSurveys();
  using Stage = Engine::Providers::StandInSurveyProvider::Stage;
  ASSERT_TRUE(game.FramesUntil([&] { return provider.CurrentStage() == Stage::Question; }, 120));
  for (int i = 0; i < Engine::Providers::StandInSurveyProvider::QUESTION_COUNT; ++i) provider.Answer(0);
  provider.Close();
  ASSERT_EQ(provider.Transactions().size(), 1u);
  const std::vector<LedgerRow> survey{{"CO", 120, "survey"}};
  game.FramesUntil([&] { return game.LedgerNow() == survey && game.Postbacks().size() == 1; }, 600);
  EXPECT_EQ(game.LedgerNow(), survey);
  // Paid against the provider's own postback of that transaction.
  EXPECT_EQ(game.Postbacks(), (std::vector<std::string>{"survey " + provider.Transactions()[0] + " 120 paid"}));

  // The offerwall: two games played, the wall closed, the payout two seconds later.
  auto& wall = bridge.StandInPlaytime();
  ASSERT_TRUE(wall.Initialized());
  playtime->ShowPlaytimeOfferwall();
  wall.Play(0);
  wall.Play(2);
  wall.Close();
  const std::vector<LedgerRow> both{{"CO", 120, "survey"}, {"CO", 190, "offerwall"}};
  game.FramesUntil([&] { return game.LedgerNow() == both && game.Postbacks().size() == 2; }, 900);
  EXPECT_EQ(game.LedgerNow(), both);
  EXPECT_TRUE(playtime->Claim_Playtime_Reward_Currency_Page->ActiveSelf());
  ASSERT_EQ(wall.Transactions().size(), 1u);
  EXPECT_EQ(game.Postbacks().back(), "offerwall " + wall.Transactions()[0] + " 190 paid");

  // Nothing is paid twice: more time passes, another payout finds nothing new.
  playtime->HideClaimPlaytimeRewardCurrencyPage();
  playtime->AdjoeInitialisationSuccess();
  game.Frames(300);
  EXPECT_EQ(game.LedgerNow(), both);
  EXPECT_FALSE(playtime->Claim_Playtime_Reward_Currency_Page->ActiveSelf());
  EXPECT_EQ(MyPlayfabAPI::instance->CoinsBalance(), 310);
  Engine::Log::SetEchoToStderr(true);
}

TEST(ProvidersEndToEnd, AShopVideoThatEndsAfterItsSceneWasReplacedStillPaysOnce) {
  Engine::Log::SetEchoToStderr(false);
  ProvidersGame game("shopvideo");
  if (!game.ready) GTEST_SKIP() << "the game scenes are not in this build";
  ASSERT_TRUE(game.StartIntoTheGame());
  auto& network = Engine::Ads::StandInAdNetwork::Current();
  ASSERT_TRUE(game.FramesUntil([&] { return network.IsRewardedVideoAvailable(Engine::Ads::PlaceholderName::Default); },
                               600));
  const int reward = Engine::PreferenceStore::Current().GetInt("ShopCoinRewardForWatchAdAmountKey", 0);
  ASSERT_GT(reward, 0) << "the starting gift set the shop's video reward";

  // The shop's video starts, and the scene is replaced under it (as the win panel's reload
  // does four seconds after a collect).
  ASSERT_NE(MyGameControllerScript::instance, nullptr);
  MyGameControllerScript::instance->SetInShopRewardedAdButtonClicked();
  ASSERT_EQ(network.ShowingCard(), Engine::Ads::StandInAdNetwork::Card::RewardedVideo);
  game.runtime->LoadScene("Game");
  game.Frames(2);
  ASSERT_NE(MyGameControllerScript::instance, nullptr);
  EXPECT_FALSE(MyGameControllerScript::instance->isInShopRewardedAdButtonClicked);

  game.FramesUntil([&] { return network.RewardedWatchedToEnd(); }, 600);
  network.CloseCard();
  const std::vector<LedgerRow> paid{{"CO", reward, "shopvideo"}};
  game.FramesUntil([&] { return game.LedgerNow() == paid; }, 600);
  game.Frames(120);
  EXPECT_EQ(game.LedgerNow(), paid);
  Engine::Log::SetEchoToStderr(true);
}

TEST(ProvidersEndToEnd, ThePagesAndAdsAsThePlayerSeesThemAreScreenshot) {
  Engine::Window& window = TestSupport::OffscreenWindow(540, 960);
  if (!window.IsOpen()) GTEST_SKIP() << "no offscreen GL context";
  Engine::Log::SetEchoToStderr(false);
  ProvidersGame game("shots", true);
  if (!game.ready) GTEST_SKIP() << "the game scenes are not in this build";
  game.runtime->SetScreenSize(window.DrawableWidth(), window.DrawableHeight());
  const std::filesystem::path dir = TestSupport::ScreenshotDir("ringfall-providers-shots");
  auto shot = [&](const std::string& name) {
    Engine::RenderSystem::DrawFrame(*game.runtime, window.DrawableWidth(), window.DrawableHeight());
    return window.Screenshot((dir / (name + ".png")).string());
  };

  game.runtime->LoadSceneImmediately(App::FirstScene(*game.runtime, game.options));
  game.Frames(3);
  ASSERT_EQ(game.runtime->ActiveScene().Name(), App::CONSENT_SCENE);
  EXPECT_TRUE(shot("consent-panel"));
  ASSERT_TRUE(game.FramesUntil(
      [&] {
        return game.runtime->ActiveScene().Name() == "Game" && MyPlayfabAPI::instance &&
               MyPlayfabAPI::instance->IsLoggedIn();
      },
      3000));
  // The ads come in; the first run's challenge page is closed as the player does.
  auto& network = Engine::Ads::StandInAdNetwork::Current();
  Engine::GameObject* iconArea = game.runtime->Find("Icon Ad");
  ASSERT_TRUE(game.FramesUntil([&] { return network.NativeAdVisible() && iconArea && network.IconView(iconArea); },
                               1200));
  game.Frames(90);  // the icon's pulse has settled
  if (auto* controller = MyGameControllerScript::instance.Get(); controller && controller->ChallengePage)
    controller->ChallengePage->SetActive(false);
  game.Frames(2);
  EXPECT_TRUE(shot("game-native-and-icon-ads"));

  auto* surveys = game.runtime->FindObjectOfType<SurveyRewardScript>();
  auto* playtime = game.runtime->FindObjectOfType<PlaytimeAdsScript>();
  ASSERT_TRUE(surveys && playtime);
  surveys->ShowSurveyRewardPage();
  game.Frames(60);
  EXPECT_TRUE(shot("survey-page"));
  surveys->ShowPollfishSurveyModePageButton();
  game.Frames(2);
  EXPECT_TRUE(shot("survey-pollfish-mode"));
  surveys->PollfishStartQuickSurveyButton();
  auto& provider = Engine::Providers::ProviderBridge::Of(*game.runtime).StandInSurveys();
  ASSERT_TRUE(game.FramesUntil(
      [&] { return provider.CurrentStage() == Engine::Providers::StandInSurveyProvider::Stage::Question; }, 120));
  game.Frames(2);
  EXPECT_TRUE(shot("stand-in-survey"));
  for (int i = 0; i < Engine::Providers::StandInSurveyProvider::QUESTION_COUNT; ++i) provider.Answer(1);
  provider.Close();
  game.Frames(30);
  EXPECT_TRUE(shot("survey-claim-page"));
  surveys->HideClaimSurveyRewardCurrencyPage();

  auto& wall = Engine::Providers::ProviderBridge::Of(*game.runtime).StandInPlaytime();
  playtime->ShowPlaytimeOfferwall();
  wall.Play(1);
  game.Frames(2);
  EXPECT_TRUE(shot("stand-in-offerwall"));
  wall.Close();
  ASSERT_TRUE(game.FramesUntil([&] { return playtime->Claim_Playtime_Reward_Currency_Page->ActiveSelf(); }, 300));
  game.Frames(30);
  EXPECT_TRUE(shot("offerwall-claim-page"));
  Engine::Log::SetEchoToStderr(true);
}

}  // namespace
