// Offscreen rendering on Mesa: what reaches the pixels.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/render/GL.h"
#include "platform/render/MeshFactory.h"
#include "platform/render/Renderer.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "tests/platform/render/RenderTestWindow.h"

using namespace Engine;

namespace {

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes the framework skip the test body, so no test goes on to draw
    // without a context.
    ASSERT_TRUE(RenderTest::SharedWindow().IsOpen()) << "offscreen GL ES context unavailable";
    camera.clearColor = glm::vec4(0, 0, 0, 1);
    // The camera wants its placement in the world, while lookAt returns the opposite mapping,
    // world to camera, hence the inverse. The eye is at (0, 1, 8), looking at the origin.
    camera.cameraToWorld = glm::inverse(glm::lookAt(glm::vec3(0, 1, 8), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0)));
  }
  // Camera and light are read at the time of the call, so a test changes them first and then
  // renders. Capture has to follow this to see the new frame.
  void Render() {
    auto& w = RenderTest::SharedWindow();
    renderer.RenderFrame(camera, light, w.DrawableWidth(), w.DrawableHeight());
  }

  // A runtime of its own per test: its renderer starts empty and goes with it.
  Runtime runtime;
  // The initializer uses runtime, so runtime has to stay declared above this member.
  Renderer& renderer = Renderer::Of(runtime);
  CameraParams camera;
  LightParams light;
};

// Nine texels give k/8 from 0 to 1 inclusive, so both end texels hold the exact colours and k = 4
// holds the exact midpoint. Row 0 is the bottom of the image.
std::shared_ptr<Texture> Gradient1x9(glm::vec4 a, glm::vec4 b) {
  auto t = std::make_shared<Texture>(1, 9, TextureFilter::Bilinear, TextureWrap::Clamp);
  for (int k = 0; k <= 8; ++k) t->SetPixel(0, k, a + (b - a) * (float(k) / 8.0f));
  return t;
}

TEST_F(RendererTest, GradientBackgroundRunsSmoothlyFromFirstColourAtBottomToSecondAtTop) {
  const glm::vec4 bottom(1, 0, 0, 1), top(0, 0, 1, 1);
  renderer.SetBackground(Gradient1x9(bottom, top));
  Render();
  RenderTest::Frame f = RenderTest::Capture();
  const int x = f.width / 2;
  EXPECT_EQ(f.At(x, f.height - 1), glm::ivec4(255, 0, 0, 255)) << "bottom row is exactly the first colour";
  EXPECT_EQ(f.At(x, 0), glm::ivec4(0, 0, 255, 255)) << "top row is exactly the second colour";
  const glm::ivec4 middle = f.At(x, f.height / 2);
  EXPECT_NEAR(middle.r, 128, 3);
  EXPECT_NEAR(middle.b, 128, 3);
  // Monotonic from bottom to top, without visible bands.
  int maxStep = 0;
  // The walk goes upward from the second-lowest row, comparing each row with the one below it. Red
  // may only fall and blue only rise. With 255 levels over 320 rows the average step is below one,
  // so 3 leaves room for rounding.
  for (int y = f.height - 2; y >= 0; --y) {
    const glm::ivec4 below = f.At(x, y + 1), here = f.At(x, y);
    EXPECT_LE(here.r, below.r) << "red falls towards the top (row " << y << ")";
    EXPECT_GE(here.b, below.b) << "blue rises towards the top (row " << y << ")";
    maxStep = std::max({maxStep, below.r - here.r, here.b - below.b});
  }
  EXPECT_LE(maxStep, 3) << "a step of more than 3/255 between rows shows as a band";
}

TEST_F(RendererTest, RingsSharingOneMaterialShowTheirOwnOverrideColours) {
  auto material = std::make_shared<Material>("Platform", glm::vec4(1), ShadingModel::Unlit);
  MeshFactory::RingSegmentShape shape;
  shape.sweepAngle = 30.0f;
  shape.innerRadius = 0.5f;
  shape.outerRadius = 2.0f;
  auto segment = MeshFactory::RingSegment(shape);

  struct Ring {
    std::shared_ptr<PropertyBlock> block = std::make_shared<PropertyBlock>();
    // The renderer is handed raw addresses. Holding each drawable by unique_ptr keeps its address
    // fixed when the vector grows or the pointer is moved into it.
    std::vector<std::unique_ptr<MeshDrawable>> segments;
  };
  Ring rings[2];
  const glm::vec4 colours[2] = {{1, 0.5f, 0, 1}, {0, 0.75f, 1, 1}};
  for (int r = 0; r < 2; ++r) {
    rings[r].block->SetColor(PropertyBlock::COLOR, colours[r]);
    // Twelve copies of the 30-degree segment, each turned 30 degrees further, close the full
    // circle.
    for (int s = 0; s < 12; ++s) {
      auto d = std::make_unique<MeshDrawable>();
      d->mesh = segment;
      d->material = material;
      d->propertyBlock = rings[r].block;  // one block for the whole ring
      d->model = glm::translate(glm::mat4(1), glm::vec3(0, r == 0 ? 1.0f : -1.0f, 0)) *
                 glm::rotate(glm::mat4(1), glm::radians(30.0f * float(s)), glm::vec3(0, 1, 0));
      renderer.Register(d.get());
      rings[r].segments.push_back(std::move(d));
    }
  }
  Render();
  // All 24 segments go out together, so the two colours must travel with the instances and cannot
  // come from the shared material.
  EXPECT_EQ(renderer.Stats().batches, 1) << "one material and one mesh: one instanced draw";
  RenderTest::Frame f = RenderTest::Capture();
  for (int r = 0; r < 2; ++r) {
    // z = 1.6 lies between the radii 0.5 and 2.0, on the side of the ring that faces the camera.
    const glm::ivec2 p = RenderTest::Project(renderer, glm::vec3(0, r == 0 ? 1.0f : -1.0f, 1.6f));
    const glm::ivec4 c = f.At(p.x, p.y);
    // A tolerance of 2 covers rounding in the conversion to bytes: 0.5 * 255 is 127.5, which the
    // cast cuts to 127.
    EXPECT_NEAR(c.r, int(colours[r].r * 255), 2) << "ring " << r;
    EXPECT_NEAR(c.g, int(colours[r].g * 255), 2) << "ring " << r;
    EXPECT_NEAR(c.b, int(colours[r].b * 255), 2) << "ring " << r;
  }
  // Changing the shared block re-tints every segment of that ring at the next frame.
  rings[1].block->SetColor(PropertyBlock::COLOR, glm::vec4(0, 1, 0, 1));
  Render();
  f = RenderTest::Capture();
  // The product is (-1.2, -1, 1.2), about 1.7 from the axis and so on the ring. It is 45 degrees
  // round from the point sampled before, more than one segment's width, so a different segment is
  // checked.
  const glm::ivec2 p = RenderTest::Project(renderer, glm::vec3(-1.2f, -1.0f, -1.2f) * glm::vec3(1, 1, -1));
  EXPECT_EQ(glm::ivec3(f.At(p.x, p.y)), glm::ivec3(0, 255, 0));
}

TEST_F(RendererTest, LitTowerReadsAs3DWithDarkerSideAwayFromTheLight) {
  auto material = std::make_shared<Material>("Pillar", glm::vec4(0.9f, 0.9f, 0.9f, 1));
  MeshDrawable pillar;
  pillar.mesh = MeshFactory::Cylinder(1.5f, 4.0f, 32);
  pillar.material = material;
  renderer.Register(&pillar);
  light.direction = glm::normalize(glm::vec3(-1, -0.3f, 0));  // from the right
  Render();
  RenderTest::Frame f = RenderTest::Capture();
  // Both sample points are about 1.49 from the axis, just inside the 1.5 radius. They mirror each
  // other in x, so the brightness difference comes from the light and not from the view.
  const glm::ivec2 lit = RenderTest::Project(renderer, glm::vec3(1.0f, 0, 1.1f));
  const glm::ivec2 shade = RenderTest::Project(renderer, glm::vec3(-1.0f, 0, 1.1f));
  EXPECT_GT(f.At(lit.x, lit.y).r, f.At(shade.x, shade.y).r + 30);
  EXPECT_GT(f.At(shade.x, shade.y).r, 40) << "half-lambert and ambient keep the far side coloured";
}

// A draw that covers the whole screen with one colour; sorted by the overlay's order.
class FullScreenDot : public CustomDrawable {
 public:
  glm::vec4 color{1};
  // Must be set before the first frame that draws this object, since Draw uses it without a check.
  Renderer* renderer = nullptr;
  void Draw(const FrameInfo& frame) override {
    // The third column of the inverse view matrix is the camera's backward axis in world space.
    // Subtracting it puts the centre 2 units in front of the camera, wherever the camera stands.
    const glm::vec3 center = frame.cameraPosition - glm::normalize(glm::vec3(glm::inverse(frame.view)[2])) * 2.0f;
    // A size of 40 at a distance of 2 reaches far beyond the edges of the view.
    renderer->DrawBillboards({{center, 40.0f, color, 0.0f}}, Texture::White().get(), BlendMode::Alpha, frame);
  }
};

TEST_F(RendererTest, EffectSortedOverTheInterfaceDrawsOverTheOverlayPass) {
  // The returned function keeps its own copy of the colour, because it runs later, during
  // rendering, when the parameter is gone. Clearing the colour buffer fills the whole target, so
  // the overlay hides whatever was drawn before it.
  auto scissorFill = [](glm::vec4 c) {
    return [c](const FrameInfo&) {
      glClearColor(c.r, c.g, c.b, c.a);
      glClear(GL_COLOR_BUFFER_BIT);
    };
  };
  FullScreenDot effect;
  effect.color = glm::vec4(0, 1, 0, 1);
  effect.renderer = &renderer;
  effect.layer = LAYER_UI;
  effect.sortingLayerName = SORTING_LAYER_UI;
  renderer.Register(&effect);
  const OverlayPassHandle canvas = renderer.AddOverlayPass(0, scissorFill(glm::vec4(0, 0, 1, 1)));

  struct Case {
    int order;
    glm::ivec3 expected;
  };
  // The overlay pass has order 0. Order 3 draws the green effect after it and -1 before it, where
  // the blue fill then covers it.
  for (const Case& c : {Case{3, {0, 255, 0}}, Case{-1, {0, 0, 255}}}) {
    effect.sortingOrder = c.order;
    Render();
    RenderTest::Frame f = RenderTest::Capture();
    EXPECT_EQ(glm::ivec3(f.At(f.width / 2, f.height / 2)), c.expected) << "sorting order " << c.order;
  }
  // A removed pass no longer draws.
  renderer.RemoveOverlayPass(canvas);
  effect.sortingOrder = -1;
  // With this same order the blue pass has just hidden the effect, so green here shows that the
  // pass is really gone.
  Render();
  EXPECT_EQ(glm::ivec3(RenderTest::Capture().At(10, 10)), glm::ivec3(0, 255, 0));
}

TEST_F(RendererTest, LayersOutsideTheCullingMaskAreNotDrawn) {
  auto material = std::make_shared<Material>("M", glm::vec4(1, 1, 1, 1), ShadingModel::Unlit);
  MeshDrawable d;
  d.mesh = MeshFactory::Sphere(2.0f);
  d.material = material;
  d.layer = 8;
  renderer.Register(&d);
  // Clears bit 8, the drawable's layer, and leaves the other 31 layers visible.
  camera.cullingMask = ~(1u << 8);
  Render();
  EXPECT_EQ(renderer.Stats().drawCalls, 0);
  // (90, 160) is the middle of the 180 by 320 window, where the sphere at the origin would appear.
  // Black is the clear colour, so the pixels agree with the draw count.
  EXPECT_EQ(RenderTest::Capture().At(90, 160), glm::ivec4(0, 0, 0, 255));
  camera.cullingMask = 0xFFFFFFFFu;
  Render();
  EXPECT_EQ(renderer.Stats().drawCalls, 1);
  EXPECT_EQ(RenderTest::Capture().At(90, 160), glm::ivec4(255, 255, 255, 255));
}

TEST_F(RendererTest, MissingTextureFileLogsOnceAndDrawsPlainWhite) {
  // The capture has to exist before the load, or the message would be missed.
  LogCapture capture;
  const std::string path = "/nonexistent/ringfall/particle.png";
  auto texture = Texture::FromFile(path);
  ASSERT_NE(texture, nullptr);
  EXPECT_TRUE(texture->IsFallback());
  EXPECT_EQ(capture.Count(path), 1);
  // Together with the count above, this rules out a second message that does not mention the path.
  EXPECT_EQ(capture.Entries().size(), 1u);

  auto material = std::make_shared<Material>("M", glm::vec4(1, 1, 1, 1), ShadingModel::Unlit);
  material->texture = texture;
  MeshDrawable d;
  d.mesh = MeshFactory::Sphere(2.0f);
  d.material = material;
  renderer.Register(&d);
  Render();
  Render();  // drawing again must not log again
  // A white texture times a white material stays white, so the fallback leaves the material's own
  // colour unchanged.
  EXPECT_EQ(RenderTest::Capture().At(90, 160), glm::ivec4(255, 255, 255, 255));
  EXPECT_EQ(capture.Count(path), 1);
}

TEST_F(RendererTest, UnreadableTextureFileLogsAndFallsBack) {
  // The process id keeps test processes running at the same time from sharing a file.
  const auto path = std::filesystem::temp_directory_path() / ("ringfall-bad-" + std::to_string(getpid()) + ".png");
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // The file exists and opens, so the failure comes from decoding its content and not from a
  // missing path as in the test before.
  fputs("not a png at all", f);
  fclose(f);
  LogCapture capture;
  auto texture = Texture::FromFile(path.string());
  EXPECT_TRUE(texture->IsFallback());
  EXPECT_EQ(capture.Count(path.string()), 1);
  std::filesystem::remove(path);
}

TEST_F(RendererTest, ScreenshotWritesTheFrameAsPngTopDown) {
  // Different colours at the two ends make the orientation visible: a flipped image would swap red
  // and blue.
  renderer.SetBackground(Gradient1x9(glm::vec4(1, 0, 0, 1), glm::vec4(0, 0, 1, 1)));
  Render();
  const auto path = std::filesystem::temp_directory_path() / ("ringfall-shot-" + std::to_string(getpid()) + ".png");
  ASSERT_TRUE(RenderTest::SharedWindow().Screenshot(path.string()));
  auto loaded = Texture::FromFile(path.string());
  // A fallback texture would also answer the size and pixel queries below, so a failed load has to
  // stop the test here.
  ASSERT_FALSE(loaded->IsFallback());
  EXPECT_EQ(loaded->Width(), RenderTest::SharedWindow().DrawableWidth());
  // Loaded textures are in GL order (row 0 = bottom): the bottom is red, the top blue.
  EXPECT_GT(loaded->GetPixel(0, 0).r, 0.99f);
  EXPECT_GT(loaded->GetPixel(0, loaded->Height() - 1).b, 0.99f);
  std::filesystem::remove(path);
}

}  // namespace
