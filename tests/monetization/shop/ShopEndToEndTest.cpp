// The shop end to end, as the headless game runs it with its embedded local backend: the player
// earns coins, buys a skin and a smash effect through the shop's buttons, and reinstalls the game
// (a new preference store; the device and the backend stay). The new install finds both items
// owned once the backend has answered, its selection back on the defaults, and the backend's
// ledger debited once for each.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "app/AppModules.h"
#include "app/AppOptions.h"
#include "app/AppRunner.h"
#include "app/SceneCatalog.h"
#include "economy/MyGameControllerScript.h"
#include "economy/MyPlayfabAPI.h"
#include "monetization/ExplosionSlotButtonScript.h"
#include "monetization/SkinSlotButtonScript.h"
#include "platform/device/Device.h"
#include "platform/device/DeviceIdentity.h"
#include "platform/device/ServiceSettings.h"
#include "platform/net/HttpService.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"
#include "platform/ui/Button.h"
#include "tests/economy/LedgerRows.h"
#include "tests/support/ScopedPreferenceStore.h"

namespace {

using EconomyTest::Ledger;
using EconomyTest::LedgerRow;

constexpr double FRAME = 1.0 / 60.0;

// One install of the game in `folder`: its preference store, its runtime and start-up modules.
class Install {
 public:
  explicit Install(const std::filesystem::path& folder) {
    store.Use(Engine::PreferenceStore::Open(folder / App::PREFERENCES_FILE));
    // As the app starts: the device's id from its own file (a reinstall keeps the device).
    const Engine::DeviceIdentity::Result identity = Engine::DeviceIdentity::Establish(folder, store.get());
    EXPECT_TRUE(identity.ok) << identity.problem;
    Engine::Device::SetAndroidId(identity.id);
    Engine::ServiceSettings::ResetCurrent();
    Engine::Random::InitState(7);
    runtime = std::make_unique<Engine::Runtime>();
    App::RegisterCatalogScenes(*runtime);
    options.noRender = true;
    options.dataDir = folder;
    App::RunAppModules(*runtime, options);
    runtime->LoadSceneImmediately(App::FirstScene(*runtime, options));
  }
  ~Install() {
    runtime->Shutdown();
    runtime.reset();
    store->Flush();
    store.Reset();
    Engine::ServiceSettings::ResetCurrent();
    Engine::Device::SetAndroidId({});
  }
  void Frame() {
    if (Engine::HttpService::Of(*runtime).Client().PendingCount() > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    runtime->Tick(FRAME);
  }
  bool FramesUntil(const std::function<bool()>& done, int maxFrames = 3000) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      Frame();
    }
    return done();
  }
  // Logged in, the game scene up and its shop warm-up over.
  bool InGame() {
    if (!FramesUntil([] {
          return MyPlayfabAPI::instance && MyPlayfabAPI::instance->IsLoggedIn() && MyGameControllerScript::instance &&
                 MyGameControllerScript::instance->HasStarted();
        }))
      return false;
    for (int i = 0; i < 120; ++i) Frame();
    return true;
  }
  template <typename Slot>
  Slot* Find(const std::string& id) {
    for (Slot* slot : runtime->FindObjectsOfType<Slot>(true)) {
      if constexpr (std::is_same_v<Slot, SkinSlotButtonScript>) {
        if (slot->skin->skinId == id) return slot;
      } else {
        if (slot->explosion->explosionId == id) return slot;
      }
    }
    return nullptr;
  }
  Engine::PreferenceStore& Store() { return *store; }

  TestSupport::ScopedPreferenceStore store{nullptr};
  std::unique_ptr<Engine::Runtime> runtime;
  App::AppOptions options;
};

bool Press(Engine::UI::Button* button) {
  if (!button || !button->Interactable()) return false;
  button->onClick.Invoke();
  return true;
}

}  // namespace

TEST(ShopEndToEnd, BoughtItemsStayWithTheAccountThroughAReinstallAndAreChargedOnce) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("ringfall-shop-e2e-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  unsetenv("RINGFALL_ADS");
  std::string playFabId;
  {
    Install game(folder);
    ASSERT_TRUE(game.InGame());
    MyPlayfabAPI& api = *MyPlayfabAPI::instance;
    playFabId = api.GetPlayfabId();
    // Coins earned as the rating reward pays them (once, needing no verified level win),
    // through the same outbox as every credit.
    api.IncrementVirtualCurrency("CO", 500, MyPlayfabAPI::SOURCE_RATING);
    ASSERT_TRUE(game.FramesUntil([&] { return api.Outbox().Empty() && api.CoinsBalance() == 500; }));

    MyGameControllerScript::instance->ChallengePage->SetActive(false);
    MyGameControllerScript::instance->OpenShopPanelHolder();
    game.Frame();
    SkinSlotButtonScript* nebula = game.Find<SkinSlotButtonScript>("ball_nebula");
    ASSERT_NE(nebula, nullptr);
    nebula->ButonClicked();  // locked: its inspect screen
    ASSERT_TRUE(Press(nebula->SkinUnlockButton));
    ASSERT_TRUE(game.FramesUntil([&] { return nebula->Owned(); }));
    ExplosionSlotButtonScript* flame = game.Find<ExplosionSlotButtonScript>("fx_flame");
    ASSERT_NE(flame, nullptr);
    flame->ButonClicked();
    ASSERT_TRUE(Press(flame->ExplosionUnlockButton));
    ASSERT_TRUE(game.FramesUntil([&] { return flame->Owned(); }));
    EXPECT_EQ(game.Store().GetString("SelectSkinKey"), "ball_nebula");
    EXPECT_EQ(game.Store().GetString("SelectExplosionKey"), "fx_flame");
    EXPECT_TRUE(game.FramesUntil([&] { return api.CoinsBalance() == 50; })) << api.CoinsBalance();
  }
  const std::vector<LedgerRow> expected{{"CO", 500, "rating"}, {"CO", -250, "purchase"}, {"CO", -200, "purchase"}};
  EXPECT_EQ(Ledger(folder / "backend", playFabId), expected);

  // A reinstall: the preference store is gone, the device (and so the account) is the same.
  std::filesystem::remove(folder / App::PREFERENCES_FILE);
  {
    Install game(folder);
    ASSERT_TRUE(game.InGame());
    EXPECT_EQ(MyPlayfabAPI::instance->GetPlayfabId(), playFabId);
    ASSERT_TRUE(game.FramesUntil([&] { return MyPlayfabAPI::instance->InventoryItemsKnown(); }));
    game.Frame();
    EXPECT_TRUE(game.Find<SkinSlotButtonScript>("ball_nebula")->Owned());
    EXPECT_TRUE(game.Find<ExplosionSlotButtonScript>("fx_flame")->Owned());
    EXPECT_FALSE(game.Find<SkinSlotButtonScript>("ball_frost")->Owned());
    EXPECT_EQ(game.Store().GetString("SelectSkinKey"), "ball_sunny");
    EXPECT_EQ(game.Store().GetString("SelectExplosionKey"), "fx_dust");
    // The next cosmic skin costs what the backend will charge: one of its category is owned.
    EXPECT_EQ(game.Find<SkinSlotButtonScript>("ball_frost")->GetSkinCost(), 375);
    EXPECT_EQ(MyPlayfabAPI::instance->CoinsBalance(), 50);
  }
  EXPECT_EQ(Ledger(folder / "backend", playFabId), expected) << "nothing charged again";
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}
