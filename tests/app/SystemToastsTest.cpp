// The player's view of the device's toasts: the start-up module puts a pill on screen for each
// message in turn, for its real-time duration, over every scene and every ad card, and never
// swallows a press. Timing runs on the manual clock; the look is checked on an offscreen frame
// that is also written as a PNG (to $RINGFALL_SCREENSHOT_DIR, else <temp>/ringfall-screenshots/)
// for a look by eye.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/AppModules.h"
#include "app/SceneCatalog.h"
#include "platform/ads/StandInAdNetwork.h"
#include "platform/device/Toasts.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/ToastOverlay.h"
#include "platform/ui/UiFactory.h"
#include "tests/support/OffscreenWindow.h"
#include "tests/support/ScreenshotFixture.h"

using Engine::ToastLength;
using Engine::Toasts;
using Engine::UI::ToastOverlay;

namespace {

// Plays the start-up module's overlay against the static toast queue on a Runtime that the tests
// advance by hand. The fixture runs the module before the first scene loads; a test then queues
// messages with Toasts::Show, steps frames and reads the overlay back. At least one frame has to
// run after Show, because the overlay picks a message up during a frame. The queue is shared by
// the whole process, so it is cleared at both ends of a test. The screenshot fixture adds the
// catalogue's scenes and samples pixels read back from the drawn frame.
constexpr double FRAME = 1.0 / 60.0;
// Used for both the runtime's screen and the window, so a screen position can serve as a pixel
// position.
constexpr int WIDTH = 540, HEIGHT = 960;

Engine::Window& SharedWindow() { return TestSupport::OffscreenWindow(WIDTH, HEIGHT); }

std::filesystem::path ShotDir() { return TestSupport::ScreenshotDir("ringfall-screenshots"); }

// FAIL() only leaves this function, so SetUp carries on after an unknown name; its own check of
// the overlay is what stops the test there.
void RunModule(const std::string& name, Engine::Runtime& runtime) {
  for (const App::AppModule& module : App::AppModules()) {
    if (module.name == name) {
      module.run(runtime, App::AppOptions{});
      return;
    }
  }
  FAIL() << "no start-up module " << name;
}

class SystemToastsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Toasts::Clear();
    runtime.SetScreenSize(WIDTH, HEIGHT);
    // Two plain scenes with a full-screen button each, to load between and to press through.
    for (const char* name : {"First", "Second"}) {
      // Runs at each load of the scene, so `button` points into the scene built last.
      runtime.RegisterScene(name, [this](Engine::Scene&) {
        Engine::UI::Canvas* canvas = Engine::UI::CreateCanvas();
        button = Engine::UI::CreateButton(&canvas->transform(), "Under", "", nullptr, glm::vec4(0.2f, 0.5f, 0.3f, 1));
        Engine::UI::RectOf(button)->Stretch();
      });
    }
    RunModule("SystemToasts", runtime);
    runtime.LoadSceneImmediately("First");
    overlay = runtime.FindObjectOfType<ToastOverlay>();
    ASSERT_NE(overlay, nullptr);
  }
  void TearDown() override {
    runtime.Shutdown();
    Toasts::Clear();
  }
  // Frames until the real clock has passed `seconds` more.
  void Wait(double seconds) { runtime.Advance(static_cast<int>(seconds / FRAME + 0.5), FRAME); }
  // Tests that draw no frame call this before they read rects or corners, which would otherwise
  // not match the current text.
  void LayOut() {
    for (Engine::UI::Canvas* canvas : Engine::UI::Canvas::ActiveCanvases(runtime)) canvas->Rebuild(WIDTH, HEIGHT);
  }

  Engine::Runtime runtime;
  ToastOverlay* overlay = nullptr;
  Engine::UI::Button* button = nullptr;
};

TEST(ToastFade, RisesAndFallsAtTheEnds) {
  struct Case {
    double elapsed, duration;
    float alpha;
  };
  // The expected alpha is the lower of two ramps, 0.2 s up from the start and 0.3 s down to the
  // end, held within 0 and 1. At 1.9 of 2.0 s, 0.1 s is left, giving 0.1 / 0.3 = 1/3. At 0.1 of
  // 0.3 s the rise gives 0.5 and the fall 0.67, so 0.5 wins.
  const Case cases[] = {
      {-0.01, 3.5, 0.0f}, {0.0, 3.5, 0.0f},  {0.1, 3.5, 0.5f},  {0.2, 3.5, 1.0f}, {1.7, 3.5, 1.0f},
      {3.2, 3.5, 1.0f},   {3.35, 3.5, 0.5f}, {3.5, 3.5, 0.0f},  {9.0, 3.5, 0.0f}, {1.9, 2.0, 1.0f / 3.0f},
      // Shorter than both fades: never fully on, never above what the nearer end allows.
      {0.1, 0.3, 0.5f},   {0.25, 0.3, 1.0f / 6.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(ToastOverlay::FadeAlpha(c.elapsed, c.duration), c.alpha, 1e-4)
        << "elapsed " << c.elapsed << " of " << c.duration;
  }
}

TEST_F(SystemToastsTest, LongToastShowsForItsDurationThenLeaves) {
  runtime.Advance(3, FRAME);
  EXPECT_FALSE(overlay->IsShowing());
  EXPECT_FALSE(overlay->Root()->ActiveSelf());

  Toasts::Show("Connecting...", ToastLength::Long);
  const double shownAt = runtime.RealTime() + FRAME;  // the next frame picks it up
  runtime.Advance(1, FRAME);
  ASSERT_TRUE(overlay->IsShowing());
  EXPECT_EQ(overlay->ShownText(), "Connecting...");
  EXPECT_EQ(overlay->Message()->GetText(), "Connecting...");
  EXPECT_TRUE(overlay->Root()->ActiveSelf());
  EXPECT_LT(overlay->Alpha(), 0.1f);  // fading in

  Wait(0.5);
  EXPECT_FLOAT_EQ(overlay->Alpha(), 1.0f);
  // On screen until the long duration is up, fading out over its last moments, then gone.
  float lastAlpha = 1.0f;
  // The 10 s limit ends the loop if the toast never leaves.
  while (overlay->IsShowing() && runtime.RealTime() - shownAt < 10.0) {
    // Read before the frame advances, so after the loop it holds the alpha of the last frame on
    // which the toast was still showing: small, but above zero.
    lastAlpha = overlay->Alpha();
    runtime.Advance(1, FRAME);
  }
  // The end can only be noticed on a frame, hence one frame of tolerance.
  EXPECT_NEAR(runtime.RealTime() - shownAt, Toasts::LONG_SECONDS, FRAME + 1e-9);
  EXPECT_GT(lastAlpha, 0.0f);
  EXPECT_LT(lastAlpha, 0.2f);
  EXPECT_FALSE(overlay->Root()->ActiveSelf());
}

TEST_F(SystemToastsTest, LaterToastsWaitTheirTurn) {
  Toasts::Show("Connecting...", ToastLength::Long);
  Toasts::Show("No Connection", ToastLength::Short);
  Toasts::Show("+30 coins", ToastLength::Long);
  struct Step {
    double at;  // seconds since the first frame
    const char* text;  // null: nothing on screen
  };
  // Samples 0.1 s either side of each change: the first message ends at 3.5 s, the short one 2 s
  // later at 5.5 s, and the last 3.5 s after that at 9 s.
  const Step steps[] = {
      {0.1, "Connecting..."}, {3.4, "Connecting..."}, {3.6, "No Connection"},
      {5.4, "No Connection"}, {5.6, "+30 coins"},     {8.9, "+30 coins"},
      {9.1, nullptr},
  };
  runtime.Advance(1, FRAME);
  const double start = runtime.RealTime();
  for (const Step& step : steps) {
    // Waits for the difference from the clock as it stands, so the rounding in Wait does not add
    // up over the steps.
    Wait(step.at - (runtime.RealTime() - start));
    SCOPED_TRACE(step.at);
    if (step.text) {
      ASSERT_TRUE(overlay->IsShowing());
      EXPECT_EQ(overlay->ShownText(), step.text);
    } else {
      EXPECT_FALSE(overlay->IsShowing());
    }
  }
}

TEST_F(SystemToastsTest, KeepsRealTimeWhileTheGameIsPausedAndAcrossSceneLoads) {
  // Stops game time, which the last check finds still at zero, while the toast has to run out on
  // real time.
  runtime.SetTimeScale(0.0f);
  Toasts::Show("No Connection", ToastLength::Long);
  runtime.Advance(1, FRAME);
  Wait(1.0);
  EXPECT_TRUE(overlay->IsShowing());
  runtime.LoadScene("Second");
  runtime.Advance(2, FRAME);
  ASSERT_EQ(runtime.FindObjectOfType<ToastOverlay>(), overlay);  // the same overlay, not a new one
  EXPECT_TRUE(overlay->IsShowing());
  EXPECT_EQ(overlay->ShownText(), "No Connection");
  // One second and the two frames of the scene load are already spent, so this ends just past the
  // full duration.
  Wait(Toasts::LONG_SECONDS - 1.0);
  EXPECT_FALSE(overlay->IsShowing());
  EXPECT_DOUBLE_EQ(runtime.GameTime(), 0.0);
}

TEST_F(SystemToastsTest, PressesGoThroughThePill) {
  int clicks = 0;
  button->onClick.Subscribe([&clicks] { ++clicks; });
  Toasts::Show("Connecting...", ToastLength::Long);
  Wait(0.5);
  LayOut();
  auto corners = Engine::UI::RectOf(overlay->Pill())->ScreenCorners();
  glm::vec2 centre = (corners[0] + corners[2]) * 0.5f;
  // ScreenCorners counts y up from the bottom and pointer positions count down from the top, so a
  // centre at y 100 becomes 860.
  glm::vec2 topLeft(centre.x, static_cast<float>(HEIGHT) - centre.y);
  // The button fills the screen beneath the pill, so getting its image back means that the pill
  // was not hit.
  EXPECT_EQ(Engine::UI::EventSystem::Of(runtime).RaycastAll(topLeft), button->GetComponent<Engine::UI::Image>());
  Engine::UI::EventSystem::Of(runtime).DispatchPointer({Engine::PointerEvent::Type::Down, topLeft, 0});
  Engine::UI::EventSystem::Of(runtime).DispatchPointer({Engine::PointerEvent::Type::Up, topLeft, 0});
  EXPECT_EQ(clicks, 1);
}

TEST_F(SystemToastsTest, PillFitsItsTextAndTheScreen) {
  const std::string shortText = "No Connection";
  const std::string longText =
      "Your coins are safe: they will be sent to your account as soon as the connection is back.";
  float shortWidth = 0.0f, shortHeight = 0.0f;
  for (const std::string& text : {shortText, longText}) {
    SCOPED_TRACE(text);
    // Without this the long text would queue behind the short one, which outlasts the half-second
    // wait.
    Toasts::Clear();
    Toasts::Show(text, ToastLength::Long);
    Wait(0.5);
    LayOut();
    // This size is in canvas units, like the overlay's constants; the corners below are in screen
    // pixels.
    const Engine::UI::Rect& rect = Engine::UI::RectOf(overlay->Pill())->LocalRect();
    const glm::vec2 size(rect.width, rect.height);
    EXPECT_LE(size.x, ToastOverlay::MAX_TEXT_WIDTH + 2 * ToastOverlay::PADDING_X);
    EXPECT_GE(size.y, ToastOverlay::MIN_HEIGHT);
    // Within the screen, above the bottom banner's strip.
    for (glm::vec2 corner : Engine::UI::RectOf(overlay->Pill())->ScreenCorners()) {
      EXPECT_GE(corner.x, 0.0f);
      EXPECT_LE(corner.x, static_cast<float>(WIDTH));
      // The banner's height is given for a 1080-wide canvas, so it is halved on this 540-wide
      // screen.
      EXPECT_GT(corner.y, Engine::Ads::StandInAdNetwork::BANNER_HEIGHT * WIDTH / 1080.0f);
      EXPECT_LE(corner.y, static_cast<float>(HEIGHT));
    }
    // The short text must come first in the list, as its size is the baseline for the long one.
    if (text == shortText) {
      shortWidth = size.x;
      shortHeight = size.y;
    } else {
      EXPECT_GT(size.x, shortWidth);
      EXPECT_GT(size.y, shortHeight);  // wrapped onto more lines
    }
  }
}

class SystemToastsScreenshotTest : public SystemToastsTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SharedWindow().IsOpen());
    SystemToastsTest::SetUp();
    App::RegisterCatalogScenes(runtime);
  }
  void TearDown() override {
    SystemToastsTest::TearDown();
  }
  // Fills `pixels`, `width` and `height`, so it must run before At or BrightShare, and again after
  // any change on screen.
  void Shoot(const std::string& name) {
    auto& w = SharedWindow();
    Engine::RenderSystem::DrawFrame(runtime, w.DrawableWidth(), w.DrawableHeight());
    EXPECT_TRUE(w.Screenshot((ShotDir() / name).string()));
    pixels = w.ReadPixels(width, height);
  }
  // Takes y from the bottom and flips it to the top-down rows of the buffer: y 0 of 960 is row
  // 959. There is no range check, so the point must lie on the screen.
  glm::ivec3 At(glm::vec2 screenYUp) const {
    const int x = static_cast<int>(screenYUp.x), y = height - 1 - static_cast<int>(screenYUp.y);
    const uint8_t* p = pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    return {p[0], p[1], p[2]};
  }
  // Share of pixels in the pill's inner band that are near white (the text's glyphs).
  float BrightShare() const {
    auto corners = Engine::UI::RectOf(overlay->Message())->ScreenCorners();
    int bright = 0, all = 0;
    for (int y = static_cast<int>(corners[0].y) + 2; y < static_cast<int>(corners[2].y) - 2; ++y) {
      for (int x = static_cast<int>(corners[0].x) + 2; x < static_cast<int>(corners[2].x) - 2; ++x) {
        glm::ivec3 c = At({x, y});
        ++all;
        if (c.r > 200 && c.g > 200 && c.b > 200) ++bright;
      }
    }
    return all ? static_cast<float>(bright) / static_cast<float>(all) : 0.0f;
  }
  // (0, 0) is the pill's bottom-left corner and (1, 1) its top-right, so {0.04, 0.5} is just
  // inside the left edge at mid-height, beside the text.
  glm::vec2 PillPoint(glm::vec2 fraction) const {
    auto corners = Engine::UI::RectOf(overlay->Pill())->ScreenCorners();
    return corners[0] + (corners[2] - corners[0]) * fraction;
  }

  std::vector<uint8_t> pixels;
  int width = 0, height = 0;
};

TEST_F(SystemToastsScreenshotTest, PillOverTheGameAndOverAnAdCard) {
  runtime.LoadScene("Demo");
  runtime.Advance(5, FRAME);
  Toasts::Show("No Connection", ToastLength::Long);
  Wait(0.5);
  Shoot("toast-00-over-demo.png");
  // A dark pill with white text, near the bottom centre.
  glm::ivec3 body = At(PillPoint({0.04f, 0.5f}));
  EXPECT_LT(body.r + body.g + body.b, 3 * 70);
  EXPECT_GT(BrightShare(), 0.03f);
  EXPECT_NEAR(PillPoint({0.5f, 0.5f}).x, WIDTH / 2.0f, 2.0f);
  EXPECT_LT(PillPoint({0.5f, 0.5f}).y, HEIGHT / 3.0f);

  // An interstitial card above everything of the game: the toast is still on top of it.
  auto& ads = Engine::Ads::StandInAdNetwork::Current();
  Engine::Ads::StandInAdOptions options;
  // With no delay for start-up or loading, two frames are enough between the ad calls below.
  options.initializeSeconds = 0.0;
  options.loadSeconds = 0.0;
  options.seed = 1;
  ads.SetOptions(options);
  ads.initialize(true);
  runtime.Advance(2, FRAME);
  ads.LoadInterstitial(Engine::Ads::PlaceholderName::Default);
  runtime.Advance(2, FRAME);
  ads.ShowInterstitial(Engine::Ads::PlaceholderName::Default);
  runtime.Advance(2, FRAME);
  // Makes sure that the card is up, or the shot would only show the pill over the game again.
  ASSERT_NE(ads.CloseButton(), nullptr);
  Shoot("toast-01-over-interstitial.png");
  body = At(PillPoint({0.04f, 0.5f}));
  EXPECT_LT(body.r + body.g + body.b, 3 * 70);
  EXPECT_GT(BrightShare(), 0.03f);

  // Once its time is up, the card shows through again where the pill was.
  Wait(Toasts::LONG_SECONDS);
  EXPECT_FALSE(overlay->IsShowing());
  Shoot("toast-02-after.png");
  // The hidden pill's corners are still read, so this samples the spot where its body was dark
  // before.
  body = At(PillPoint({0.04f, 0.5f}));  // the card's white body
  EXPECT_GT(body.r + body.g + body.b, 3 * 200);
}

TEST_F(SystemToastsScreenshotTest, LongMessageWrapsInsideThePill) {
  runtime.LoadScene("Demo");
  runtime.Advance(5, FRAME);
  Toasts::Show("Your coins are safe: they will be sent to your account as soon as the connection is back.",
               ToastLength::Long);
  Wait(0.5);
  Shoot("toast-03-long-message.png");
  EXPECT_GT(BrightShare(), 0.03f);
  glm::ivec3 body = At(PillPoint({0.03f, 0.5f}));
  EXPECT_LT(body.r + body.g + body.b, 3 * 70);
}

}  // namespace
