// The stand-in network's cards drawn offscreen over the demo tower and interface, as a player
// sees them. The frames are written as PNGs (to $RINGFALL_SCREENSHOT_DIR, else
// <temp>/ringfall-screenshots/) for a look by eye; the checks here make sure each card really
// covers the game and puts its controls where they belong.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ads/StandInAdNetwork.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"
#include "platform/render/demo/RenderDemo.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiFactory.h"
#include "platform/ui/demo/UiDemo.h"
#include "tests/support/OffscreenWindow.h"
#include "tests/support/ScreenshotFixture.h"

using Engine::Ads::ConsoliAdsBannerView;
using Engine::Ads::PlaceholderName;
using Engine::Ads::StandInAdNetwork;
using Engine::Ads::StandInAdOptions;

namespace {

// The tests here all draw into this one window size, 540 by 960.
Engine::Window& SharedWindow() { return TestSupport::OffscreenWindow(540, 960); }

std::filesystem::path ShotDir() { return TestSupport::ScreenshotDir("ringfall-screenshots"); }

class StandInAdScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SharedWindow().IsOpen());
    // The runtime must know the window's size before the scene is built, so that layout and the
    // pixels read back use the same coordinates.
    runtime.SetScreenSize(SharedWindow().DrawableWidth(), SharedWindow().DrawableHeight());
    runtime.RegisterScene("Demo", [](Engine::Scene& scene) {
      Engine::RenderDemo::BuildScene(scene);
      Engine::UI::Demo::BuildUiDemo();
    });
    runtime.LoadSceneImmediately("Demo");
    StandInAdOptions options;
    // Zero delays make the network answer on the next frame, so the tests advance just two frames
    // after a request.
    options.initializeSeconds = 0.0;
    options.loadSeconds = 0.0;
    options.rewardedSeconds = 5.0;
    options.seed = 1;
    StandInAdNetwork::Current().SetOptions(options);
    StandInAdNetwork::Current().initialize(true);
    // Ten frames let the initialization finish and the demo scene start before a test draws.
    runtime.Advance(10, 1.0 / 60.0);
  }
  void TearDown() override {
    // Shuts the runtime down while the fixture's members still exist.
    runtime.Shutdown();
  }
  // Draws the current state, saves it under the given name and keeps a copy in `pixels`, `width`
  // and `height`. At and Centre work from that copy, so a test must shoot before it calls either.
  glm::ivec4 Shoot(const std::string& name) {
    auto& w = SharedWindow();
    Engine::RenderSystem::DrawFrame(runtime, w.DrawableWidth(), w.DrawableHeight());
    EXPECT_TRUE(w.Screenshot((ShotDir() / name).string()));
    pixels = w.ReadPixels(width, height);
    return {};
  }
  glm::ivec4 At(int x, int yFromTop) const {
    // Rows run from the top with four bytes per pixel. In a picture 540 wide, At(4, 480) starts at
    // byte (480 * 540 + 4) * 4 = 1036816. The point must lie inside the last shot.
    const uint8_t* p = pixels.data() + (std::size_t(yFromTop) * std::size_t(width) + std::size_t(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
  // Centre of an element in pixels, y from the top.
  glm::ivec2 Centre(Engine::Component* element) const {
    auto corners = Engine::UI::RectOf(element)->ScreenCorners();
    glm::vec2 c = (corners[0] + corners[2]) * 0.5f;
    // Turns y around and allows for rows starting at 0: at height 960, a centre 900 above the
    // bottom is row 59.
    return {int(c.x), height - 1 - int(c.y)};
  }

  Engine::Runtime runtime;
  std::vector<uint8_t> pixels;
  int width = 0, height = 0;
};

TEST_F(StandInAdScreenshotTest, InterstitialCardCoversTheGame) {
  auto& network = StandInAdNetwork::Current();
  Shoot("ads-00-game.png");
  // A point at the left edge, halfway down and outside the card, sampled before the card appears
  // for comparison.
  glm::ivec4 gameCorner = At(4, height / 2);
  network.LoadInterstitial(PlaceholderName::Default);
  // The load answers on the next frame, so two frames are enough for the ad to be available.
  runtime.Advance(2, 1.0 / 60.0);
  network.ShowInterstitial(PlaceholderName::Default);
  runtime.Advance(2, 1.0 / 60.0);
  Shoot("ads-01-interstitial.png");
  // The backdrop darkens everything around the card.
  glm::ivec4 dimmed = At(4, height / 2);
  // The summed colour must fall to half or less. The 1 makes the strict comparison include the
  // half itself: 301 gives 150 + 1, so 150 still passes.
  EXPECT_LT(dimmed.r + dimmed.g + dimmed.b, (gameCorner.r + gameCorner.g + gameCorner.b) / 2 + 1);
  // The close button sits inside the screen, near the card's top-right corner.
  glm::ivec2 close = Centre(network.CloseButton());
  // These bounds place the centre in the upper right quarter of the screen.
  EXPECT_GT(close.x, width / 2);
  EXPECT_LT(close.y, height / 2);
  EXPECT_GT(close.x, 0);
  EXPECT_LT(close.x, width);
}

TEST_F(StandInAdScreenshotTest, RewardedVideoCountsDownThenOffersTheClose) {
  auto& network = StandInAdNetwork::Current();
  network.LoadRewarded(PlaceholderName::Default);
  runtime.Advance(2, 1.0 / 60.0);
  network.ShowRewardedVideo(PlaceholderName::Default);
  runtime.Advance(120, 1.0 / 60.0);  // two seconds in: three left
  EXPECT_EQ(network.RewardedSecondsLeft(), 3);
  Shoot("ads-02-rewarded-countdown.png");
  glm::ivec2 close = Centre(network.CloseButton());
  // At 540 by 960 this means right of 405 and above row 120, the top right corner.
  EXPECT_GT(close.x, width * 3 / 4);
  EXPECT_LT(close.y, height / 8);
  // 320 frames in all, about 5.3 s, which is past the end of the 5.0 s video.
  runtime.Advance(200, 1.0 / 60.0);
  EXPECT_TRUE(network.RewardedWatchedToEnd());
  Shoot("ads-03-rewarded-done.png");
  // The position was taken during the countdown, so the button must also have stayed in place when
  // the video ended. The sample lies 25 pixels left of its centre.
  glm::ivec4 button = At(close.x - 25, close.y);  // the green close button after the reward
  EXPECT_GT(button.g, button.r);
  EXPECT_GT(button.g, button.b);
}

TEST_F(StandInAdScreenshotTest, BannerIsDrawnAlongTheBottom) {
  auto& network = StandInAdNetwork::Current();
  ConsoliAdsBannerView view;
  network.ShowBanner(view, PlaceholderName::Default);
  runtime.Advance(2, 1.0 / 60.0);
  ASSERT_TRUE(network.IsBannerVisible(view));
  Shoot("ads-04-banner.png");
  // Strip height in pixels: canvas units times the scale factor, rounded down.
  int stripPixels =
      int(StandInAdNetwork::BANNER_HEIGHT * network.BannerStrip()->GetComponent<Engine::UI::Canvas>()->ScaleFactor());
  // Close to the bottom right corner, inside the strip.
  glm::ivec4 inside = At(width - 3, height - 2);
  // The strip begins at row `height - stripPixels`; four rows higher is clear of its edge even
  // after the rounding.
  glm::ivec4 above = At(width - 3, height - stripPixels - 4);
  // A tolerance of 3 per channel allows for small differences in drawing.
  EXPECT_NEAR(inside.r, 13, 3);  // the strip's teal
  EXPECT_NEAR(inside.g, 107, 3);
  EXPECT_NEAR(inside.b, 122, 3);
  EXPECT_NE(above, inside);
}

}  // namespace
