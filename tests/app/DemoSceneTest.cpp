// The designer's demo scene drawn offscreen, interface included: the tower's draw-call budget,
// the dimmed look of a disabled button and a quarter radial fill, read back as pixels.

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/scenes/DemoScene.h"
#include "platform/render/Renderer.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Window.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiFactory.h"
#include "tests/support/OffscreenWindow.h"

using namespace Engine;

namespace {

constexpr int WIDTH = 270, HEIGHT = 480;

Window& SharedWindow() { return TestSupport::OffscreenWindow(WIDTH, HEIGHT); }

// Each test gets a new fixture and so its own runtime and scene, while the window comes from a
// shared helper. The screen size is set before the scene is built, and five frames pass before a
// test starts.
class DemoScene : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SharedWindow().IsOpen());
    runtime.SetScreenSize(SharedWindow().DrawableWidth(), SharedWindow().DrawableHeight());
    demo = App::DemoScene::Build();
    runtime.Advance(5);
  }
  void TearDown() override {
    runtime.Shutdown();
  }
  // Draws a new frame and sets `width` and `height` to the size of the pixels read back, four
  // bytes each.
  std::vector<uint8_t> Draw(int& width, int& height) {
    RenderSystem::DrawFrame(runtime, SharedWindow().DrawableWidth(), SharedWindow().DrawableHeight());
    return SharedWindow().ReadPixels(width, height);
  }
  // Pixel of a UI element at a fraction of its rect (0,0 bottom-left .. 1,1 top-right).
  glm::ivec3 PixelOf(const Component* element, glm::vec2 fraction) {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba = Draw(w, h);
    auto corners = UI::RectOf(element)->ScreenCorners();  // bottom-left, top-left, top-right, bottom-right
    // The minimum and maximum over all four corners give the upright box around the element,
    // whatever the corner order.
    glm::vec2 lo = glm::min(glm::min(corners[0], corners[1]), glm::min(corners[2], corners[3]));
    glm::vec2 hi = glm::max(glm::max(corners[0], corners[1]), glm::max(corners[2], corners[3]));
    glm::vec2 p = lo + (hi - lo) * fraction;
    // Screen y grows upwards but the pixel rows start at the top: in a frame 480 high, y = 100 is
    // row 379. Nothing is clamped, so the point must lie inside the frame.
    const int x = int(p.x), yTop = h - 1 - int(p.y);
    const uint8_t* px = rgba.data() + (size_t(yTop) * size_t(w) + size_t(x)) * 4;
    return {px[0], px[1], px[2]};
  }

  Runtime runtime;
  App::DemoScene::Objects demo;
};

// The spread between the strongest and weakest channel: (200, 80, 50) gives 150 and any grey gives
// 0.
int Saturation(glm::ivec3 c) { return glm::max(c.r, glm::max(c.g, c.b)) - glm::min(c.r, glm::min(c.g, c.b)); }

TEST_F(DemoScene, TowerOfTwentyRingsOfTwelveSegmentsTakesAtMostTenDrawCalls) {
  ASSERT_EQ(demo.world.segments.size(), 240u);
  int w = 0, h = 0;
  // The interface is hidden so that the first figures cover the world alone.
  demo.ui.canvas->gameObject().SetActive(false);
  Draw(w, h);
  // A copy, so the second draw below cannot change these figures.
  const RenderStats world = Renderer::Of(runtime).Stats();
  EXPECT_LE(world.drawCalls, 10);
  // Together with the draw-call limit this shows the segments were drawn in shared calls; an empty
  // world would also stay under ten.
  EXPECT_GE(world.instances, 240);
  demo.ui.canvas->gameObject().SetActive(true);
  Draw(w, h);
  const RenderStats full = Renderer::Of(runtime).Stats();
  std::printf("demo frame: %d draw calls for the world, %d with the interface; %d triangles\n", world.drawCalls,
              full.drawCalls, full.triangles);
  RecordProperty("world_draw_calls", world.drawCalls);
  RecordProperty("frame_draw_calls", full.drawCalls);
}

TEST_F(DemoScene, DisabledButtonIsVisiblyDimmedAgainstItsInteractableLook) {
  // Left part of the button face, clear of its label.
  const glm::vec2 face(0.08f, 0.5f);
  // The same point is sampled before and after the switch, so only the button's state differs.
  const glm::ivec3 disabled = PixelOf(demo.ui.disabledButton, face);
  demo.ui.disabledButton->SetInteractable(true);
  const glm::ivec3 enabled = PixelOf(demo.ui.disabledButton, face);
  EXPECT_GT(Saturation(enabled), Saturation(disabled) + 60) << "the dimmed look washes the colour out";
  const glm::ivec3 difference = glm::abs(enabled - disabled);
  EXPECT_GT(difference.r + difference.g + difference.b, 90);
}

TEST_F(DemoScene, RadialFillOfAQuarterCoversTheTopRightQuarter) {
  UI::Image* gauge = UI::CreateImage(&demo.ui.canvas->transform(), "Test Gauge", glm::vec4(1, 0, 1, 1));
  UI::RectOf(gauge)->Place({0.5f, 0.5f}, {0.0f, 0.0f}, {600.0f, 600.0f});
  gauge->fillMethod = UI::FillMethod::Radial360;
  gauge->fillOrigin = UI::FillOrigin::Top;
  // A quarter from the top, clockwise, spans twelve to three o'clock. The probes at 0.55 and 0.45
  // sit just inside and just outside its two straight edges, so a wrong origin or direction fails
  // as well as a wrong amount.
  gauge->SetFillAmount(0.25f);
  const glm::ivec3 magenta(255, 0, 255);
  struct Probe {
    glm::vec2 at;
    bool filled;
  };
  for (const Probe& probe : {Probe{{0.75f, 0.75f}, true}, Probe{{0.55f, 0.95f}, true}, Probe{{0.95f, 0.55f}, true},
                             Probe{{0.25f, 0.75f}, false}, Probe{{0.25f, 0.25f}, false}, Probe{{0.75f, 0.25f}, false},
                             Probe{{0.95f, 0.45f}, false}, Probe{{0.45f, 0.95f}, false}}) {
    // PixelOf draws a frame on each call, so fill changes show without advancing the runtime.
    const glm::ivec3 pixel = PixelOf(gauge, probe.at);
    EXPECT_EQ(pixel == magenta, probe.filled) << "at " << probe.at.x << "," << probe.at.y;
  }
  gauge->SetFillAmount(1.0f);
  // This point was unfilled at a quarter, so the earlier miss came from the fill amount and not
  // from the image's placement.
  EXPECT_EQ(PixelOf(gauge, {0.25f, 0.25f}), magenta);
}

TEST_F(DemoScene, SparklesAreSortedOverTheInterface) {
  ASSERT_NE(demo.sparkles, nullptr);
  EXPECT_EQ(demo.sparkles->gameObject().Layer(), LAYER_UI);
  EXPECT_EQ(demo.sparkles->sortingLayerName, SORTING_LAYER_UI);
  // Strictly greater, since an equal order would not settle which of the two lies on top.
  EXPECT_GT(demo.sparkles->sortingOrder, demo.ui.canvas->sortingOrder);
  runtime.Advance(30);
  EXPECT_TRUE(demo.sparkles->IsAlive());
}

}  // namespace
