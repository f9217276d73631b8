// The economy's pages drawn offscreen (Mesa) as a player sees them. Each case writes a PNG to
// $RINGFALL_SCREENSHOT_DIR (default: a folder under the system's temporary directory) and checks
// that the page really drew: its key colours are on screen.

#include <gtest/gtest.h>

#include "EconomyScene.h"
#include "economy/BigRewardScript.h"
#include "economy/FortuneWheelManager.h"
#include "gameplay/UIController.h"
#include "platform/render/RenderSystem.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiFactory.h"
#include "tests/support/ScreenshotFixture.h"

using EconomySceneTest::SeedFor;
using EconomySceneTest::World;

namespace {

constexpr const char* SHOT_FOLDER = "ringfall-economy-shots";

// The fixture's World is built without the full game, so these cases see the economy's panels
// alone. The case that needs the interface controller builds its own World further down.
class Screens : public TestSupport::ScreenshotTest<World> {
 protected:
  Screens() : ScreenshotTest(SHOT_FOLDER) {}

  void SetUp() override {
    ScreenshotTest::SetUp();
    // A skip in the base SetUp returns from that function alone, so this one has to stop by itself
    // before it touches the scene.
    if (IsSkipped()) return;
    world.LoadGame();
    // A stand-in for the game behind the panels: a sky-blue backdrop.
    auto* canvas = Engine::UI::CreateCanvas("Backdrop Canvas");
    // The negative order keeps the backdrop behind the panels.
    canvas->sortingOrder = -10;
    auto* sky = Engine::UI::CreateImage(&canvas->transform(), "Sky", {0.36f, 0.66f, 0.96f, 1.0f});
    Engine::UI::RectOf(sky)->Stretch();
    world.Seconds(1.6);  // the shop warm-up is over
  }
  // Gives the whole suite one colour tolerance, so the cases compare just the returned count with
  // a minimum.
  int Shot(const std::string& name, glm::vec3 color) { return ScreenshotTest::Shot(name, color, 0.08f); }
};

const glm::vec3 GREEN_BUTTON{0.27f, 0.78f, 0.35f};
const glm::vec3 HEART_RED{0.93f, 0.2f, 0.3f};

TEST_F(Screens, ChallengePageWithTheFailedNotice) {
  auto& c = world.Controller();
  c.ChallengePage->SetActive(true);
  // The notice is hidden for the first picture and shown for the second, where the heart's red is
  // what proves that it drew.
  c.ChallengeFailedPage->SetActive(false);
  EXPECT_GT(Shot("challenge", GREEN_BUTTON), 500);
  c.ChallengeFailedPage->SetActive(true);
  EXPECT_GT(Shot("challenge_failed", HEART_RED), 200);
}

TEST_F(Screens, WinPanelWithLevelCoins) {
  auto& c = world.Controller();
  c.ChallengePage->SetActive(false);
  c.GetCurrentLevel(7);
  Engine::Random::InitState(SeedFor(false));
  world.ShowWinPanel();
  c.WinLevelFunction();
  world.Seconds(1.6);
  EXPECT_GT(Shot("win_panel_coins", GREEN_BUTTON), 500);
  // Swaps the two groups by hand, so one win gives pictures of both pages without a second seed.
  c.DefaultWinCoinRewardSetupGameObject->SetActive(false);
  c.StartLuckyWheelButtonSetupGameObject->SetActive(true);
  EXPECT_GT(Shot("win_panel_wheel", {0.96f, 0.31f, 0.55f}), 500);
}

TEST_F(Screens, LuckyWheelMidTurnAndWithItsPopup) {
  auto& c = world.Controller();
  c.ChallengePage->SetActive(false);
  c.StartLuckyWheelButton();
  world.Seconds(1.0);
  EXPECT_GT(Shot("wheel_idle", GREEN_BUTTON), 500);
  FortuneWheelManager* wheel = FortuneWheelManager::ins;
  ASSERT_NE(wheel, nullptr);
  wheel->TurnWheel();
  // Set after TurnWheel so that it replaces the end angle of the turn already under way. The sum
  // is -(-360 + 1800) = -1440, four whole turns.
  wheel->finalAngle = -(-360.0f + 360.0f * 5);  // lands on the jackpot, piece 6
  world.Seconds(1.2);
  // The count is ignored here: this picture is for looking at, while the popup below is checked.
  Shot("wheel_mid_turn", GREEN_BUTTON);
  while (wheel->isStarted) world.Frames(1);
  world.Frames(1);
  EXPECT_EQ(wheel->rewardIndex, 6);
  EXPECT_GT(Shot("wheel_popup", GREEN_BUTTON), 500);
  wheel->ClaimReward();
  world.Seconds(0.3);
  Shot("wheel_claimed_confetti", GREEN_BUTTON);
}

TEST_F(Screens, BigRewardPage) {
  auto& c = world.Controller();
  c.ChallengePage->SetActive(false);
  c.ShowBigRewardButton();
  EXPECT_GE(BigRewardScript::instance->bigRewardAmount, 1500);
  EXPECT_GT(Shot("big_reward", GREEN_BUTTON), 500);
  BigRewardScript::instance->BigRewardCurrencyClaimButton();
  world.Seconds(0.8);
  Shot("big_reward_claimed_confetti", GREEN_BUTTON);
}

TEST_F(Screens, ShopAndScratchCard) {
  auto& c = world.Controller();
  c.ChallengePage->SetActive(false);
  c.OpenShopPanelHolder();
  EXPECT_GT(Shot("shop", {1.0f, 0.55f, 0.15f}), 500);
  // The shop is closed first so that it does not cover the scratch card in the next picture.
  c.CloseShopPanelHolder();
  c.StartScratchCardButton();
  // This blue is close to the backdrop's, but its red differs by 0.14 (0.22 against 0.36), more
  // than the 0.08 Shot allows, so the sky does not count as the card.
  EXPECT_GT(Shot("scratch_card", {0.22f, 0.56f, 0.98f}), 500);
}

// The reward groups inside the interface controller's own win panel of the whole game scene.
TEST(GameScreens, WinPanelOfTheGameSceneWithLevelCoins) {
  // Without the fixture, the test has to fetch the window and skip by itself when there is no
  // context.
  Engine::Window& window = TestSupport::ScreenshotWindow();
  if (!window.IsOpen()) GTEST_SKIP() << "no offscreen GL context";
  World world(true);
  Engine::SystemId render = Engine::RenderSystem::Install(world.runtime, window, false);
  world.LoadGame();
  world.Seconds(1.6);
  auto& c = world.Controller();
  c.ChallengePage->SetActive(false);
  auto* ui = world.runtime.FindObjectOfType<UIController>(true);
  ASSERT_NE(ui, nullptr);
  // Opens the panel through the interface controller, where the other cases use World's
  // replacement for it.
  ui->ShowWinPanel();
  c.GetCurrentLevel(1);
  Engine::Random::InitState(SeedFor(false));
  c.WinLevelFunction();
  world.Seconds(0.5);  // before the reward is picked: its card already stands in place
  EXPECT_TRUE(window.Screenshot((TestSupport::ScreenshotDir(SHOT_FOLDER) / "game_win_panel_waiting.png").string()));
  // With the 0.5 seconds above this makes 1.7 seconds since the win, by which time the coin group
  // has to be showing.
  world.Seconds(1.2);
  ASSERT_TRUE(c.DefaultWinCoinRewardSetupGameObject->ActiveInHierarchy());
  world.Frames(1);
  EXPECT_TRUE(window.Screenshot((TestSupport::ScreenshotDir(SHOT_FOLDER) / "game_win_panel_coins.png").string()));
  c.DefaultWinCoinRewardSetupGameObject->SetActive(false);
  c.StartLuckyWheelButtonSetupGameObject->SetActive(true);
  world.Frames(1);
  EXPECT_TRUE(window.Screenshot((TestSupport::ScreenshotDir(SHOT_FOLDER) / "game_win_panel_wheel.png").string()));
  // Removes the render system while the runtime is still up; World's destructor shuts the runtime
  // down afterwards.
  world.runtime.RemoveSystem(render);
}

}  // namespace
