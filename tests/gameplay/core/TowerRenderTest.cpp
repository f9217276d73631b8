// The tower drawn offscreen: every normal segment of every ring shares one mesh and one
// material (each ring tinted through its property set), so the whole tower costs one instanced
// draw for the normal segments and one for the obstacles. With RINGFALL_SCREENSHOT_DIR set the
// case also writes tower-start.png and tower-mid-play.png for a designer to look at.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/modules/AutoplayDriver.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Window.h"
#include "platform/runtime/GameObject.h"
#include "tests/gameplay/core/CoreSceneFixture.h"
#include "tests/support/OffscreenWindow.h"

using namespace CoreTest;

namespace {

Engine::Window& SharedWindow() { return TestSupport::OffscreenWindow(540, 960); }

void Shot(const char* name) {
  const char* dir = std::getenv("RINGFALL_SCREENSHOT_DIR");
  if (dir && *dir) SharedWindow().Screenshot((std::filesystem::path(dir) / (std::string(name) + ".png")).string());
}

using TowerRender = CoreScene;

TEST_F(TowerRender, RingsBatchIntoOneDrawPerSegmentMaterial) {
  if (!SharedWindow().IsOpen()) GTEST_SKIP() << "no offscreen GL context here";
  std::vector<std::string> rings = Rings(40);
  for (std::size_t i = 3; i < rings.size(); i += 3) rings[i] = "110000001100";
  Engine::GameObject* host = nullptr;
  Load(Database({rings}));
  Engine::RenderSystem::Install(*runtime, SharedWindow(), false);
  runtime->SetScreenSize(540, 960);
  Steps(5);
  Shot("tower-start");
  const Engine::RenderStats start = Engine::Renderer::Of(*runtime).Stats();
  EXPECT_GE(start.instances, 19 * 12);
  // Ring segments: normal and obstacle batches, whatever else the scene draws besides.
  EXPECT_LT(start.batches, 12);

  host = Engine::GameObject::Create("Autoplay");
  auto* driver = host->AddComponent<AutoplayDriver>();
  driver->continueAfterPlay = false;
  Steps(60);
  Shot("tower-mid-play");
  EXPECT_GT(RingsBroken(), 3);
  EXPECT_LT(Engine::Renderer::Of(*runtime).Stats().batches, 14);
}

}  // namespace
