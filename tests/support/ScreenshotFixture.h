#pragma once
// The fixture of the tests that draw a test world's pages offscreen (Mesa) as a player sees
// them: the process's offscreen window with the render system installed on the world's runtime
// for the case, and shots written as PNG files to $RINGFALL_SCREENSHOT_DIR (default: a folder
// of the case's own under the system's temporary directory), each answering how many of its
// pixels are close to a colour, so a case checks that what it shows really drew. Cases skip
// on a machine without GL.
//
// `World` is the test's scene helper: it has a `runtime` and steps it with `Frames(n)`.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include <glm/glm.hpp>

#include "platform/render/RenderSystem.h"
#include "platform/render/Window.h"
#include "tests/support/OffscreenWindow.h"

namespace TestSupport {

inline Engine::Window& ScreenshotWindow() { return OffscreenWindow(540, 960); }

// $RINGFALL_SCREENSHOT_DIR, else `fallbackFolder` under the temporary directory; made if missing.
inline std::filesystem::path ScreenshotDir(const std::string& fallbackFolder) {
  const char* env = std::getenv("RINGFALL_SCREENSHOT_DIR");
  std::filesystem::path dir = env && *env ? env : std::filesystem::temp_directory_path() / fallbackFolder;
  std::filesystem::create_directories(dir);
  return dir;
}

// How many pixels of the window's last frame lie within `within` of `color` (RGB, 0 to 1).
inline int PixelsNear(Engine::Window& window, glm::vec3 color, float within) {
  int width = 0, height = 0;
  auto rgba = window.ReadPixels(width, height);
  int close = 0;
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    glm::vec3 px(rgba[i] / 255.0f, rgba[i + 1] / 255.0f, rgba[i + 2] / 255.0f);
    if (glm::length(px - color) < within) ++close;
  }
  return close;
}

template <class World>
class ScreenshotTest : public ::testing::Test {
 protected:
  // `worldArgs` build the world.
  template <class... WorldArgs>
  explicit ScreenshotTest(std::string fallbackFolder, WorldArgs&&... worldArgs)
      : world(std::forward<WorldArgs>(worldArgs)...), fallbackFolder(std::move(fallbackFolder)) {}

  // A derived SetUp calls this first and returns when IsSkipped().
  void SetUp() override {
    if (!ScreenshotWindow().IsOpen()) GTEST_SKIP() << "no offscreen GL context";
    render = Engine::RenderSystem::Install(world.runtime, ScreenshotWindow(), false);
  }
  void TearDown() override {
    if (render) world.runtime.RemoveSystem(render);
  }

  // Draws one more frame, writes it as `name`.png and returns how many of its pixels are close
  // to `color`.
  int Shot(const std::string& name, glm::vec3 color, float within = 0.1f) {
    world.Frames(1);
    EXPECT_TRUE(ScreenshotWindow().Screenshot((ScreenshotDir(fallbackFolder) / (name + ".png")).string()));
    return PixelsNear(ScreenshotWindow(), color, within);
  }

  World world;
  Engine::SystemId render = 0;

 private:
  std::string fallbackFolder;
};

}  // namespace TestSupport
