// A won level as the player sees it, in the headless game end to end (the real scenes, the
// embedded backend, the stand-in ad network, the autoplay finger): the ball lands on the finish
// platform with a splash, the win panel shows one reward card from its first frame, the x3
// video is followed by the collection on its own, and the coins fly into the balance pill, which
// counts up as they arrive. The moments are also written as screenshots to
// $RINGFALL_SCREENSHOT_DIR (default /tmp/ringfall-flow-shots).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/scenes/CoinFlight.h"
#include "app/scenes/WinPanel.h"
#include "economy/CurrencyManager.h"
#include "economy/MyGameControllerScript.h"
#include "gameplay/PlayerController.h"
#include "gameplay/UIController.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/RenderSystem.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "platform/ui/Text.h"
#include "tests/economy/flow/HeadlessGame.h"

namespace {

using FlowTest::HeadlessGame;
using FlowTest::SharedWindow;
using FlowTest::ShotDir;

TEST(WinMoment, FromTheLandingToTheCoinsInThePill) {
  if (!SharedWindow().IsOpen()) GTEST_SKIP() << "no offscreen GL context";
  Engine::Log::SetEchoToStderr(false);
  HeadlessGame game("win", 4, true);  // the seed whose win routine offers the level's coins
  if (!game.ready) GTEST_SKIP() << "the game scenes or the autoplay module are not in this build";
  Engine::Window& window = SharedWindow();
  game.runtime->SetScreenSize(window.DrawableWidth(), window.DrawableHeight());
  AutoplayDriver& driver = *game.driver;
  driver.slipChance = 0.0;
  driver.multiplyChance = 1.0;
  const std::filesystem::path dir = ShotDir();
  auto shot = [&](const std::string& name) {
    Engine::RenderSystem::DrawFrame(*game.runtime, window.DrawableWidth(), window.DrawableHeight());
    return window.Screenshot((dir / (name + ".png")).string());
  };

  // Frames counted from each moment; a shot at some of them.
  int sinceWin = -1, sincePanel = -1, sinceTriple = -1, sinceCollect = -1;
  std::vector<std::string> taken;
  auto at = [&](int since, int offset, const std::string& name) {
    if (since == offset && shot(name)) taken.push_back(name);
  };
  auto count = [](int& since, bool now) {
    if (since >= 0) ++since;
    else if (now) since = 0;
  };
  // What the moments showed.
  float restOverPlatform = -1.0f;
  int splashSparks = 0;
  bool bannerUp = false;
  std::vector<int> shownAmounts, balanceAtLandings;
  int landedBefore = 0, collectFrameAfterTriple = -1, coinsLanded = 0;
  CoinFlight* flight = nullptr;
  game.Start();
  game.FramesUntil(
      [&] {
        PlayerController* ball = PlayerController::instance;
        auto* controller = MyGameControllerScript::instance.Get();
        auto* ui = game.runtime->FindObjectOfType<UIController>();
        count(sinceWin, ball && ball->HasWon());
        count(sincePanel, ui && ui->winPanel && ui->winPanel->ActiveInHierarchy());
        count(sinceTriple, controller && controller->doMultiplyCoins);
        const bool collecting = controller && controller->CollectionsStarted() > 0;
        if (sinceTriple >= 0 && collecting && collectFrameAfterTriple < 0) collectFrameAfterTriple = sinceTriple;
        count(sinceCollect, collecting);
        if (sinceWin == 6) {
          Engine::GameObject* platform = game.runtime->Find("FinishPlatform");
          if (platform)
            restOverPlatform = ball->transform().Position().y - platform->transform().Position().y;
          if (Engine::GameObject* splash = game.runtime->Find("FinishSplash"))
            splashSparks = splash->GetComponent<Engine::ParticleSystem>()->ParticleCount();
          Engine::GameObject* banner = game.runtime->Find("FinishBanner");
          bannerUp = banner && banner->ActiveInHierarchy();
        }
        if (controller && controller->DefaultWinCoinRewardSetupGameObject &&
            controller->DefaultWinCoinRewardSetupGameObject->ActiveInHierarchy() && !collecting)
          if (Engine::Transform* shown = controller->DefaultWinCoinRewardSetupGameObject->transform().Find("Reward Pill"))
            if (Engine::Transform* label = shown->Find("Shown Amount"))
              shownAmounts.push_back(std::stoi(label->gameObject().GetComponent<Engine::UI::Text>()->GetText()));
        flight = game.runtime->FindObjectOfType<CoinFlight>();
        if (flight && flight->Landed() > landedBefore) {
          auto* display = game.runtime->FindObjectOfType<CurrencyManager>();
          balanceAtLandings.push_back(std::stoi(display->coinCurrencyText->GetText()));
        }
        if (flight) {
          landedBefore = flight->Landed();
          coinsLanded = std::max(coinsLanded, flight->Landed());
        }
        at(sinceWin, 8, "win-finish-splash");
        at(sinceWin, 40, "win-finish-banner");
        at(sincePanel, 0, "win-card-first-frame");
        at(sincePanel, 120, "win-card-reward");
        at(sinceTriple, 40, "win-card-after-x3");
        at(sinceCollect, 40, "win-coins-flying");
        at(sinceCollect, 80, "win-coins-landing");
        // The coins fly once the backend has applied the credit, and that answer (behind the
        // win's replay on the server) takes real time that a loaded machine stretches over
        // many frames: wait for the last landing rather than a fixed count of frames.
        return sinceCollect > 150 && (coinsLanded >= CoinFlight::COINS || sinceCollect > 60 * 30);
      },
      60 * 200);
  ASSERT_GE(sinceCollect, 0) << "the level's coins were never collected";

  // The ball's last drop ended on the finish platform, as on a ring, with the splash and the
  // banner at once.
  EXPECT_NEAR(restOverPlatform, 0.5f + 0.45f - 0.5f, 0.02f);  // the resting height over a ring
  EXPECT_GT(splashSparks, 20);
  EXPECT_TRUE(bannerUp);
  // The amount counted up to the offer, from nothing.
  ASSERT_FALSE(shownAmounts.empty());
  EXPECT_LT(shownAmounts.front(), shownAmounts.back());
  EXPECT_TRUE(std::is_sorted(shownAmounts.begin(), shownAmounts.end()));
  // After the x3 video the collection went on by itself, once, with no second tap.
  ASSERT_GE(collectFrameAfterTriple, 0);
  EXPECT_LE(collectFrameAfterTriple, static_cast<int>((TripleMoment::COLLECT_AFTER_SECONDS + 0.1f) * 60.0f));
  EXPECT_EQ(driver.Taps().count("Collect Button"), 0u);
  EXPECT_EQ(MyGameControllerScript::instance->CollectionsStarted(), 1);
  // Every coin landed in the pill, and the balance rose while they did.
  EXPECT_EQ(coinsLanded, CoinFlight::COINS);
  ASSERT_GE(balanceAtLandings.size(), 2u);
  EXPECT_LT(balanceAtLandings.front(), balanceAtLandings.back());
  for (const char* name : {"win-finish-splash", "win-card-first-frame", "win-card-after-x3", "win-coins-landing"})
    EXPECT_NE(std::find(taken.begin(), taken.end(), name), taken.end()) << name;
  Engine::Log::SetEchoToStderr(true);
}

}  // namespace
