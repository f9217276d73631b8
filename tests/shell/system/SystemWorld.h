#pragma once
// A game scene of the app system controller's own: the controller with plain screens, the
// backend client (not signed in: its credits wait in the outbox, where a test reads them), an
// in-memory preference store, a manual local clock and a recorder of opened links. The
// runtime runs on the manual clock, frame by frame.

#include <functional>
#include <string>
#include <vector>

#include "economy/MyPlayfabAPI.h"
#include "platform/device/Device.h"
#include "platform/device/ServiceSettings.h"
#include "platform/runtime/Content.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/LocalClock.h"
#include "platform/runtime/Runtime.h"
#include "shell/MyGameSystemController.h"
#include "tests/support/ScopedPreferenceStore.h"

namespace SystemTest {

constexpr double FRAME = 1.0 / 60.0;

struct SystemWorld {
  TestSupport::ScopedPreferenceStore prefs;
  Engine::Runtime runtime;
  double now = 1'700'000'000.0;  // the device's clock, seconds
  std::vector<std::string> opened;
  MyPlayfabAPI* api = nullptr;
  MyGameSystemController* system = nullptr;

  // `configure` runs on the controller before the scene wakes (authored values).
  explicit SystemWorld(std::function<void(MyGameSystemController&)> configure = {}) {
    Engine::ServiceSettings settings =
        Engine::ServiceSettings::Load(Engine::Content::Path(Engine::ServiceSettings::FILE_NAME));
    settings.appVersion = "1.0.0";
    Engine::ServiceSettings::SetCurrent(settings);
    Engine::LocalClock::Of(runtime).SetClock([this] { return now; });
    Engine::Device::SetExternalOpener([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
    runtime.RegisterScene("Start", [this](Engine::Scene&) {
      api = Engine::GameObject::Create("MyPlayfabAPI")->AddComponent<MyPlayfabAPI>();
    });
    runtime.RegisterScene("Game", [this, configure](Engine::Scene&) {
      system = Engine::GameObject::Create("MyGameSystemController")->AddComponent<MyGameSystemController>();
      system->DataConcentScreen = Screen("DataConcentScreen");
      system->AppUpdateScreen = Screen("AppUpdateScreen");
      system->NormalRatingScreen = Screen("NormalRatingScreen");
      system->IncentivizeRatingScreen = Screen("IncentivizeRatingScreen");
      system->FailedToGetIncentivizeRatingCoinsPage = Screen("FailedToGetIncentivizeRatingCoinsPage");
      system->FailedToGetIncentivizeRatingCoinsPage->SetActive(false);
      if (configure) configure(*system);
    });
    runtime.LoadSceneImmediately("Start");
    runtime.Advance(1, FRAME);
    LoadGame();
  }
  ~SystemWorld() {
    Engine::Device::SetExternalOpener({});
    runtime.Shutdown();
    Engine::ServiceSettings::ResetCurrent();
  }

  // A new load of the game scene (every level is one).
  void LoadGame() {
    runtime.LoadSceneImmediately("Game");
    runtime.Advance(1, FRAME);
  }

  static Engine::GameObject* Screen(const std::string& name) { return Engine::GameObject::Create(name); }

  bool Shown(Engine::GameObject* screen) const { return screen && screen->ActiveSelf(); }

  // The player leaves for the store for `seconds` and comes back (the app does not tick while
  // it is away, as on a phone).
  void AwayFor(double seconds) {
    runtime.SendApplicationFocus(false);
    runtime.SendApplicationPause(true);
    now += seconds;
    runtime.SendApplicationPause(false);
    runtime.SendApplicationFocus(true);
  }

  void Seconds(double seconds) {
    runtime.Advance(static_cast<int>(seconds / FRAME + 0.5), FRAME);
    now += seconds;
  }

  // Credits waiting in the backend client's outbox, as "CO 500 rating" lines.
  std::vector<std::string> Credits() const {
    std::vector<std::string> lines;
    for (const CoinCredit& credit : api->Outbox().Entries())
      lines.push_back(credit.currency + " " + std::to_string(credit.amount) +
                      (credit.source.empty() ? "" : " " + credit.source));
    return lines;
  }
};

}  // namespace SystemTest
