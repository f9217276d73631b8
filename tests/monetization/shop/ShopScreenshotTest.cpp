// The shop drawn offscreen (Mesa) as a player sees it, in the whole game scene: both tabs, the
// inspect screen of a smash effect with its looping preview, and the ball in a bought skin
// mid-smash with a bought effect. Each case writes a PNG to $RINGFALL_SCREENSHOT_DIR (default: a
// folder under the system's temporary directory) and checks that what it shows really drew.

#include <gtest/gtest.h>

#include "gameplay/GameController.h"
#include "gameplay/PlayerController.h"
#include "monetization/ExplosionSlotButtonScript.h"
#include "monetization/SkinSlotButtonScript.h"
#include "platform/ui/Button.h"
#include "tests/economy/rewards/EconomyScene.h"
#include "tests/support/ScreenshotFixture.h"

using EconomySceneTest::World;

namespace {

class ShopScreens : public TestSupport::ScreenshotTest<World> {
 protected:
  ShopScreens() : ScreenshotTest("ringfall-shop-shots", true) {}

  void Own(const char* key) { Engine::PreferenceStore::Current().SetBool(key, true); }
  void Load() {
    Own("IsAcceptedDataConcentScreenKey");  // the data-use screen was answered long ago
    Engine::PreferenceStore::Current().Flush();
    world.LoadGame();
    world.Seconds(1.6);
    MyGameControllerScript::instance->ChallengePage->SetActive(false);
  }
};

}  // namespace

TEST_F(ShopScreens, BothTabsAndAnEffectsInspectScreenWithItsLoopingPreview) {
  Own("ball_frostUnlockSkinKey");
  Own("fx_sparksUnlockExplosionKey");
  Load();
  auto& controller = *MyGameControllerScript::instance;
  controller.OpenShopPanelHolder();
  world.Seconds(0.5);
  // The selected slot's green and the locked slots' prices in gold.
  EXPECT_GT(Shot("shop_skins", {0.24f, 0.52f, 0.30f}), 2000);
  world.runtime.Find("Effects Tab")->GetComponent<Engine::UI::Button>()->onClick.Invoke();
  world.Frames(2);
  EXPECT_GT(Shot("shop_effects", {0.24f, 0.52f, 0.30f}), 2000);

  ExplosionSlotButtonScript* fireworks = nullptr;
  for (auto* slot : world.runtime.FindObjectsOfType<ExplosionSlotButtonScript>(true))
    if (slot->explosion->explosionId == "fx_fireworks") fireworks = slot;
  ASSERT_NE(fireworks, nullptr);
  fireworks->ButonClicked();
  const int dark = Shot("shop_effect_inspect_start", {0.07f, 0.04f, 0.20f}, 0.05f);
  world.Seconds(0.15);  // mid-burst: sparks over the disc
  const int darkMidBurst = Shot("shop_effect_inspect", {0.07f, 0.04f, 0.20f}, 0.05f);
  EXPECT_LT(darkMidBurst, dark) << "the burst covers part of the preview's dark disc";
  world.Seconds(1.4);  // looping: bursting again
  Shot("shop_effect_inspect_again", {1.0f, 1.0f, 1.0f});
  fireworks->CloseInspectExplosionScreen();

  SkinSlotButtonScript* nebula = nullptr;
  for (auto* slot : world.runtime.FindObjectsOfType<SkinSlotButtonScript>(true))
    if (slot->skin->skinId == "ball_nebula") nebula = slot;
  world.runtime.Find("Skins Tab")->GetComponent<Engine::UI::Button>()->onClick.Invoke();
  nebula->ButonClicked();
  world.Seconds(0.4);
  EXPECT_GT(Shot("shop_skin_inspect", {1.0f, 0.0f, 0.0f}, 0.25f), 100) << "its red \"Locked\"";
}

TEST_F(ShopScreens, TheBallInABoughtSkinMidSmashWithABoughtEffect) {
  Own("ball_lavaUnlockSkinKey");
  Own("fx_fireworksUnlockExplosionKey");
  Own("ball_sunnyDefaultSkinAppliedKey");
  Own("fx_dustDefaultExplosionAppliedKey");
  Engine::PreferenceStore::Current().SetString("SelectSkinKey", "ball_lava");
  Engine::PreferenceStore::Current().SetString("SelectExplosionKey", "fx_fireworks");
  Load();
  PlayerController* player = PlayerController::instance.Get();
  ASSERT_NE(player, nullptr);
  // A press: the ball drops ring by ring until it has smashed a few.
  player->MouseDown();
  ASSERT_TRUE(world.PumpUntil([] { return GameController::Score() >= 3; }, 600));
  player->MouseUp();
  world.Frames(6);  // the last burst in full bloom
  EXPECT_GT(Shot("ball_lava_fireworks_mid_smash", {1.0f, 0.36f, 0.10f}, 0.25f), 200) << "the lava ball";
}
