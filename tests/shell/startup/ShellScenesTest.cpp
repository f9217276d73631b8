// The authored shell scenes: their buttons and labels are wired to the scripts, and the scene
// loader's curtain covers the screen before the next scene comes in.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "app/AppModules.h"
#include "app/SceneCatalog.h"
#include "app/scenes/StartProgressBar.h"
#include "economy/MyPlayfabAPI.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"
#include "platform/runtime/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiFactory.h"
#include "services/SceneLoader.h"
#include "tests/shell/startup/ShellTestWorld.h"
#include "tests/support/OffscreenWindow.h"

namespace {

bool Toasted(const std::string& text) {
  const auto& history = Engine::Toasts::History();
  return std::find(history.begin(), history.end(), text) != history.end();
}

template <typename T>
T* Named(Engine::Runtime& runtime, const std::string& name) {
  Engine::GameObject* object = runtime.Find(name);
  return object ? object->GetComponent<T>() : nullptr;
}

class ShellScenes : public ::testing::Test {
 protected:
  ShellScenes() : servers("scenes") {
    servers.Configure(probe.Url());
    App::RegisterCatalogScenes(runtime);
    // A stand-in game scene: these tests end where the game begins.
    runtime.RegisterScene("Game", [](Engine::Scene&) { Engine::GameObject::Create("Game Marker"); });
    Engine::Toasts::Clear();
  }
  ~ShellScenes() override {
    runtime.Shutdown();
    Engine::ServiceSettings::ResetCurrent();
    Engine::Toasts::Clear();
  }
  std::string Active() { return runtime.ActiveScene().Name(); }

  ShellTest::ProbePage probe;
  ShellTest::BackendAndStore servers;
  Engine::Runtime runtime;
};

}  // namespace

TEST_F(ShellScenes, TheStartScreenSaysWhatIsHappeningAndGivesUpOnASilentNetwork) {
  probe.SetFallback(10);
  runtime.LoadSceneImmediately("StartScene");
  ShellTest::Frame(runtime);  // the loader it brought opens the start scene once more
  ASSERT_NE(Corvane::SceneLoader::instance, nullptr);
  ASSERT_EQ(Active(), "StartScene");
  auto* message = Named<Engine::UI::Text>(runtime, "Message");
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->GetText(), "Checking your connection...");
  ASSERT_GT(ShellTest::FramesUntil(
                runtime, [&] { return message->GetText() == "Trying again..."; }, 300),
            0);
  ASSERT_GT(ShellTest::FramesUntil(
                runtime, [&] { return Active() == "NoConnectionScene"; }, 300),
            0);
  EXPECT_EQ(runtime.FindObjectsOfType<Corvane::SceneLoader>().size(), 1u);
  EXPECT_EQ(runtime.FindObjectsOfType<MyPlayfabAPI>().size(), 1u);
}

TEST_F(ShellScenes, StartUpShowsOneLoadingScreenFromTheFirstFrameToTheGame) {
  App::RegisterCatalogScenes(runtime);  // the real game scene, with its warm-up cover
  StartProgressBar::ResetLastFill();
  // With RINGFALL_SCREENSHOT_DIR set, the first three frames are also drawn offscreen and saved.
  const char* dir = std::getenv("RINGFALL_SCREENSHOT_DIR");
  Engine::Window* window = nullptr;
  if (dir && *dir && TestSupport::OffscreenWindow(540, 960).IsOpen()) {
    window = &TestSupport::OffscreenWindow(540, 960);
    runtime.SetScreenSize(540, 960);
    Engine::RenderSystem::Install(runtime, *window, false);
  }
  auto shot = [&](int frame) {
    if (!window) return;
    Engine::RenderSystem::DrawFrame(runtime, window->DrawableWidth(), window->DrawableHeight());
    window->Screenshot(std::string(dir) + "/startup-frame-" + std::to_string(frame) + ".png");
  };
  runtime.LoadSceneImmediately("Init");
  shot(1);
  // The very first frame already shows the start screen, bar empty.
  Engine::UI::Image* fill = Named<Engine::UI::Image>(runtime, "Progress Fill");
  ASSERT_NE(fill, nullptr);
  ASSERT_NE(runtime.Find("Footer"), nullptr);
  EXPECT_EQ(fill->FillAmount(), 0.0f);
  // From then on, through the start scene and the game's warm-up, every frame shows that one
  // screen (the same bar, never going back; the loader's curtain between scenes) until the
  // game is on screen.
  float shown = 0.0f;
  bool coverSeen = false;
  int frames = 0;
  for (; frames < 900; ++frames) {
    ShellTest::Frame(runtime);
    if (frames < 2) shot(frames + 2);
    Engine::GameObject* cover = runtime.Find("Loading Screen");
    coverSeen = coverSeen || cover;
    if (Active() == "Game" && !cover) {
      if (coverSeen) break;
      // The game scene's first frame, before its cover is up, is under the loader's fade.
      auto* fade = Named<Engine::UI::Image>(runtime, "Fade Panel");
      ASSERT_NE(fade, nullptr) << "frame " << frames << ": the game shows before its cover";
      EXPECT_GT(fade->color.a, 0.9f) << "frame " << frames << ": the game shows before its cover";
      continue;
    }
    fill = Named<Engine::UI::Image>(runtime, "Progress Fill");
    ASSERT_NE(fill, nullptr) << "frame " << frames << " in " << Active() << " shows no loading screen";
    ASSERT_NE(runtime.Find("Footer"), nullptr) << "frame " << frames;
    EXPECT_GE(fill->FillAmount(), shown - 1e-6f) << "frame " << frames << " in " << Active();
    shown = fill->FillAmount();
  }
  ASSERT_LT(frames, 900) << "the game never came on screen";
  EXPECT_TRUE(coverSeen);
  EXPECT_GT(shown, 0.3f);
}

TEST_F(ShellScenes, TheNoConnectionScreensButtonsReconnectAndQuit) {
  runtime.LoadSceneImmediately("StartScene");
  ASSERT_GT(ShellTest::FramesUntil(
                runtime, [&] { return Active() == "Game"; }, 600),
            0);
  runtime.LoadScene("NoConnectionScene");
  ShellTest::Frames(runtime, 2);
  ASSERT_EQ(Active(), "NoConnectionScene");

  auto* reconnect = Named<Engine::UI::Button>(runtime, "Reconnect Button");
  auto* exit = Named<Engine::UI::Button>(runtime, "Exit Button");
  ASSERT_NE(reconnect, nullptr);
  ASSERT_NE(exit, nullptr);
  EXPECT_TRUE(reconnect->Interactable());
  const int before = probe.Requests();
  reconnect->onClick.Invoke();
  EXPECT_TRUE(Toasted("Connecting..."));
  ASSERT_GT(ShellTest::FramesUntil(
                runtime, [&] { return Active() == "Game"; }, 600),
            0);
  EXPECT_EQ(probe.Requests(), before + 1);

  runtime.LoadScene("NoConnectionScene");
  ShellTest::Frames(runtime, 2);
  exit = Named<Engine::UI::Button>(runtime, "Exit Button");
  ASSERT_NE(exit, nullptr);
  exit->onClick.Invoke();
  EXPECT_TRUE(runtime.QuitRequested());
}

TEST_F(ShellScenes, TheCurtainCoversTheScreenWhenTheNextSceneComesInThenClears) {
  runtime.RegisterScene("StartScene", [](Engine::Scene&) { Engine::GameObject::Create("Start Marker"); });
  runtime.LoadSceneImmediately("Init");
  ShellTest::Frame(runtime);
  ASSERT_EQ(Active(), "StartScene");
  auto* curtain = Named<Engine::UI::Image>(runtime, "Curtain");
  ASSERT_NE(curtain, nullptr);
  EXPECT_FLOAT_EQ(curtain->color.a, 0.0f);

  Corvane::SceneLoader::LoadScene(Corvane::Scenes::Game, Corvane::SceneLoader::SceneTransition::Animation);
  ASSERT_GT(ShellTest::FramesUntil(
                runtime, [&] { return Active() == "Game"; }, 120),
            0);
  // The scene under the curtain changed while it covered the screen.
  EXPECT_FLOAT_EQ(curtain->color.a, 1.0f);
  EXPECT_NEAR(Engine::UI::RectOf(curtain)->anchoredPosition.y, 0.0f, 1.0f);
  EXPECT_TRUE(curtain->raycastTarget);
  ShellTest::Frames(runtime, 40);
  EXPECT_FLOAT_EQ(curtain->color.a, 0.0f);
  EXPECT_FALSE(curtain->raycastTarget);
}

// Runs with simulated frames (--headless, --no-render) measure the network's time-outs on the
// wall clock; windowed runs, whose frames follow the wall clock, keep the runtime's real time.
TEST(NetworkClockModule, SimulatedRunsMeasureNetworkTimeOnTheWallClock) {
  struct Case {
    bool headless, noRender, wallClock;
  };
  for (Case test : {Case{true, false, true}, Case{false, true, true}, Case{false, false, false}}) {
    Engine::Runtime runtime;
    App::AppOptions options;
    options.headless = test.headless;
    options.noRender = test.noRender;
    bool ran = false;
    for (const App::AppModule& module : App::AppModules())
      if (module.name == "NetworkClock") {
        module.run(runtime, options);
        ran = true;
      }
    ASSERT_TRUE(ran);
    Engine::HttpService& network = Engine::HttpService::Of(runtime);
    double before = network.Now();
    runtime.Tick(100.0);  // a hundred simulated seconds in one frame
    double passed = network.Now() - before;
    if (test.wallClock)
      EXPECT_LT(passed, 50.0) << "the frame's simulated seconds leaked into the network's clock";
    else
      EXPECT_DOUBLE_EQ(passed, 100.0);
    runtime.Shutdown();
  }
}
