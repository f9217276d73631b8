#pragma once
// The economy's panels of the game scene as the app builds them (the "Game" scene extensions of
// app/scenes), on the manual clock, with a real preference file and, where credits matter, the
// backend client logged into a local backend on loopback.

#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/SceneCatalog.h"
#include "economy/MyGameControllerScript.h"
#include "economy/MyPlayfabAPI.h"
#include "platform/device/ServiceSettings.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"
#include "tests/economy/LedgerRows.h"
#include "tests/server/BackendTestSupport.h"
#include "tests/support/ScopedPreferenceStore.h"

namespace EconomySceneTest {

using EconomyTest::Ledger;
using EconomyTest::LedgerRow;

// One row of the backend's coin ledger.

constexpr int ECONOMY_PANELS_ORDER = 10;

class World {
 public:
  // With `fullGame` the game scene is the app's whole one (tower, interface and every part);
  // otherwise only the economy's part of it (its extension of order 10): the tower and the
  // connection watch (which probes the internet) are other suites' business.
  explicit World(bool fullGame = false) {
    store.Use(Engine::PreferenceStore::Open(dir.Path() / "prefs.sqlite"));
    Engine::Random::InitState(11);
    if (fullGame) {
      App::RegisterCatalogScenes(runtime);
    } else {
      runtime.RegisterScene("Game", [](Engine::Scene& scene) {
        for (const App::SceneExtension& extension : App::SceneExtensions())
          if (extension.sceneName == "Game" && extension.order == ECONOMY_PANELS_ORDER) extension.build(scene);
      });
    }
    runtime.RegisterScene("Empty", [](Engine::Scene&) {});
    runtime.LoadSceneImmediately("Empty");
  }
  ~World() {
    runtime.Shutdown();
    Engine::ServiceSettings::ResetCurrent();
  }

  void LoadGame() {
    runtime.LoadSceneImmediately("Game");
    Frames(1);
  }
  void Frames(int n) { runtime.Advance(n, 1.0 / 60.0); }
  void Seconds(double seconds) { Frames(static_cast<int>(seconds * 60.0 + 0.5)); }
  MyGameControllerScript& Controller() { return *MyGameControllerScript::instance; }
  // Shows the win panel that holds the reward groups, as the interface controller does on a win
  // (the economy's part of the scene has none of its own): a group counts as shown only when
  // its panel is.
  void ShowWinPanel() {
    Controller().DefaultWinCoinRewardSetupGameObject->transform().Parent()->Parent()->gameObject().SetActive(true);
  }

  // Starts a local backend with the shipped title, and the backend client logged into it; the
  // login loads the game scene.
  bool ConnectBackend(const nlohmann::json& title = ServerTest::TitleWithoutWinProofs()) {
    backend = std::make_unique<ServerTest::RunningBackend>(title);
    Engine::ServiceSettings settings;
    settings.titleId = backend->TitleId();
    settings.playFabBaseUrl = "http://127.0.0.1:" + std::to_string(backend->Port());
    Engine::ServiceSettings::SetCurrent(settings);
    auto* holder = Engine::GameObject::Create("MyPlayfabAPI");
    api = holder->AddComponent<MyPlayfabAPI>();
    Frames(1);
    api->Login();
    // Logged in, and the game scene it loaded past its first frame.
    return PumpUntil([&] {
      return api->IsLoggedIn() && MyGameControllerScript::instance && MyGameControllerScript::instance->HasStarted();
    });
  }
  // Runs frames (letting the backend's threads answer) until `done` or a generous cap.
  template <typename Done>
  bool PumpUntil(Done done, int maxFrames = 3000) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      Frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  // Waits until every credit left the outbox (answered by the backend).
  bool Delivered() {
    return PumpUntil([&] { return api->Outbox().Empty(); });
  }
  std::vector<LedgerRow> LedgerOfPlayer() { return Ledger(backend->DataDir(), api->GetPlayfabId()); }

  ServerTest::TempDir dir;
  TestSupport::ScopedPreferenceStore store{nullptr};
  // Declared before the runtime so that it stops after the runtime's HTTP client has closed its
  // connections (a server waits for open keep-alive connections when it stops).
  std::unique_ptr<ServerTest::RunningBackend> backend;
  Engine::Runtime runtime;
  MyPlayfabAPI* api = nullptr;
};

// A seed whose first whole-number draw from 1 to 10 picks the wanted page (wheel: below 5).
inline std::uint64_t SeedFor(bool wheel) {
  for (std::uint64_t seed = 1;; ++seed) {
    Engine::Random::InitState(seed);
    if ((Engine::Random::Range(1, 11) < 5) == wheel) return seed;
  }
}

}  // namespace EconomySceneTest
