// Texture uploads on Mesa: after the first whole upload, a change uploads only its rectangle,
// and what reaches the screen is every pixel the texture holds.

#include <gtest/gtest.h>

#include "platform/render/Renderer.h"
#include "platform/render/Texture.h"
#include "platform/runtime/Runtime.h"
#include "tests/platform/render/RenderTestWindow.h"

using namespace Engine;

namespace {

// The screen as the texture's own rows (bottom-up), for comparing with Pixels().
std::vector<uint8_t> ScreenInTextureOrder() {
  RenderTest::Frame f = RenderTest::Capture();
  std::vector<uint8_t> rows(f.rgba.size());
  const size_t stride = size_t(f.width) * 4;
  for (int y = 0; y < f.height; ++y)
    std::copy_n(f.rgba.data() + size_t(f.height - 1 - y) * stride, stride, rows.data() + size_t(y) * stride);
  return rows;
}

TEST(Texture, ChangesAfterTheFirstUploadReachTheScreenAsARectangle) {
  Window& window = RenderTest::SharedWindow();
  ASSERT_TRUE(window.IsOpen()) << "offscreen GL ES context unavailable";
  Runtime runtime;
  Renderer& renderer = Renderer::Of(runtime);
  const int w = window.DrawableWidth(), h = window.DrawableHeight();
  // Screen-sized and unfiltered, so the background shows each texel on its own pixel.
  auto texture = std::make_shared<Texture>(w, h, TextureFilter::Nearest, TextureWrap::Clamp, glm::vec4(0.2f, 0.4f, 0.6f, 1.0f));
  EXPECT_EQ(texture->Pixels()[0], 51);
  EXPECT_EQ(texture->Pixels()[size_t(w) * h * 4 - 2], 153);
  renderer.SetBackground(texture);
  renderer.RenderFrame(CameraParams{}, LightParams{}, w, h);
  EXPECT_EQ(ScreenInTextureOrder(), texture->Pixels());

  struct Change {
    int y, x, count;
    uint8_t value;
  };
  // Inside, cut at the left and right edges, and one row alone.
  for (const Change c : {Change{10, 5, 20, 200}, Change{11, -4, 9, 90}, Change{40, w - 3, 10, 30}, Change{h - 1, 0, w, 255}}) {
    std::vector<uint8_t> row(size_t(c.count) * 4, c.value);
    for (size_t i = 3; i < row.size(); i += 4) row[i] = 255;
    texture->SetRow(c.y, c.x, c.count, row.data());
  }
  texture->SetPixel(7, 60, glm::vec4(1, 0, 0, 1));
  EXPECT_EQ(texture->ChangedRect(), glm::ivec4(0, 10, w, h - 10)) << "the union of the changes";
  renderer.RenderFrame(CameraParams{}, LightParams{}, w, h);
  EXPECT_EQ(texture->ChangedRect(), glm::ivec4(0)) << "uploaded at the bind";
  EXPECT_EQ(ScreenInTextureOrder(), texture->Pixels());

  // A small change far from the first goes up alone and leaves the rest as it was.
  const uint8_t green[8] = {0, 255, 0, 255, 0, 255, 0, 255};
  texture->SetRow(100, 50, 2, green);
  EXPECT_EQ(texture->ChangedRect(), glm::ivec4(50, 100, 2, 1));
  renderer.RenderFrame(CameraParams{}, LightParams{}, w, h);
  EXPECT_EQ(ScreenInTextureOrder(), texture->Pixels());
}

}  // namespace
