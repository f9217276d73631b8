// The shop as the game scene builds it, on the manual clock, with the real preference file and,
// where coins move, the backend client logged into a local backend on loopback: prices, the
// default grant, selecting and dressing the ball, inspecting and buying (only the backend's
// confirmation buys), the effect variants and the inspect preview, and the ball's bursts.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "economy/MySoundController.h"
#include "monetization/BurstSound.h"
#include "monetization/ExplosionSlotButtonScript.h"
#include "monetization/PlayerVFXScript.h"
#include "monetization/ShopScript.h"
#include "monetization/SkinSlotButtonScript.h"
#include "platform/backend/PlayFabClient.h"
#include "platform/device/Toasts.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/ui/Button.h"
#include "platform/ui/MeshPreview.h"
#include "platform/ui/Text.h"
#include "tests/economy/rewards/EconomyScene.h"

using EconomySceneTest::World;

namespace {

Engine::PreferenceStore& Store() { return Engine::PreferenceStore::Current(); }

template <typename Slot>
std::vector<Slot*> Slots(World& world) {
  return world.runtime.FindObjectsOfType<Slot>(true);
}

SkinSlotButtonScript* SkinSlot(World& world, const std::string& id) {
  for (auto* slot : Slots<SkinSlotButtonScript>(world))
    if (slot->skin && slot->skin->skinId == id) return slot;
  return nullptr;
}

ExplosionSlotButtonScript* EffectSlot(World& world, const std::string& id) {
  for (auto* slot : Slots<ExplosionSlotButtonScript>(world))
    if (slot->explosion && slot->explosion->explosionId == id) return slot;
  return nullptr;
}

ShopScript& Shop(World& world) { return *world.runtime.FindObjectOfType<ShopScript>(true); }

bool Toasted(std::size_t since, const std::string& text) {
  const auto& history = Engine::Toasts::History();
  return std::any_of(history.begin() + static_cast<std::ptrdiff_t>(std::min(since, history.size())), history.end(),
                     [&](const std::string& shown) { return shown == text; });
}

// The ball's three tagged parts, as the game scene has them, for a scene of the shop alone.
struct Ball {
  Ball() {
    body = Engine::GameObject::Create("Body");
    body->SetTag(SkinSlotButtonScript::TAG_PLAYER_BODY);
    bodyRenderer = body->AddComponent<Engine::MeshRenderer>();
    pieces = Engine::GameObject::Create("Pieces");
    pieces->SetTag(SkinSlotButtonScript::TAG_PLAYER_MODEL_DESTRUCTED);
    for (int i = 0; i < 3; ++i) {
      Engine::GameObject* piece = Engine::GameObject::Create("Piece");
      piece->transform().SetParent(&pieces->transform(), false);
      pieceRenderers.push_back(piece->AddComponent<Engine::MeshRenderer>());
    }
    pieces->SetActive(false);  // hidden until the ball shatters
    Engine::GameObject* trailObject = Engine::GameObject::Create("Trail");
    trailObject->SetTag(SkinSlotButtonScript::TAG_PLAYER_TRAIL);
    trail = trailObject->AddComponent<Engine::ParticleSystem>();
  }
  Engine::GameObject* body = nullptr;
  Engine::MeshRenderer* bodyRenderer = nullptr;
  Engine::GameObject* pieces = nullptr;
  std::vector<Engine::MeshRenderer*> pieceRenderers;
  Engine::ParticleSystem* trail = nullptr;
};

class ShopScene : public ::testing::Test {
 protected:
  void Open() {
    world.LoadGame();
    world.Seconds(1.6);  // the shop warm-up has run every slot's first frame
    MyGameControllerScript::instance->ChallengePage->SetActive(false);
    MyGameControllerScript::instance->OpenShopPanelHolder();
    world.Frames(1);
  }
  // With the backend: logged in (which opens the game scene) and `coins` credited.
  void OpenWithCoins(int coins) {
    ASSERT_TRUE(world.ConnectBackend());
    world.Seconds(1.6);
    if (coins > 0) {
      world.api->IncrementVirtualCurrency("CO", coins, MyPlayfabAPI::SOURCE_BIG_REWARD);
      ASSERT_TRUE(world.Delivered());
      ASSERT_TRUE(world.PumpUntil([&] { return world.api->CoinsBalance() == coins; }));
    }
    MyGameControllerScript::instance->ChallengePage->SetActive(false);
    MyGameControllerScript::instance->OpenShopPanelHolder();
    world.Frames(1);
  }
  // Presses the inspect screen's unlock button and waits for the backend's answer.
  void PressUnlock(Engine::UI::Button* button) {
    button->onClick.Invoke();
    world.PumpUntil([&] { return world.api->Outbox().Empty(); });
    world.PumpUntil([&] { return world.api->Client().PendingCount() == 0; });
    world.Frames(2);
  }

  World world;
};

}  // namespace

TEST(ShopPrices, RiseByHalfTheBasePriceWithEachItemBoughtInTheCategory) {
  struct Case {
    int base, bought, price;
  };
  const Case cases[] = {{100, 0, 100}, {100, 1, 150}, {100, 2, 200}, {100, 3, 250}, {75, 1, 112},
                        {75, 0, 75},   {1, 1, 1},     {2147483647, 1, 2147483647}, {100, -1, 100}};
  for (const Case& c : cases)
    EXPECT_EQ(ShopScript::RisingPrice(c.base, c.bought), c.price) << c.base << " with " << c.bought << " bought";
}

TEST_F(ShopScene, TheDefaultSkinAndEffectAreGrantedOnAFreshStoreAndAnotherSelectionLastsAcrossRestarts) {
  Open();
  SkinSlotButtonScript* sunny = SkinSlot(world, "ball_sunny");
  ASSERT_NE(sunny, nullptr);
  EXPECT_TRUE(Store().GetBool("ball_sunnyDefaultSkinAppliedKey"));
  EXPECT_TRUE(Store().GetBool("ball_sunnyUnlockSkinKey"));
  EXPECT_EQ(Store().GetString("SelectSkinKey"), "ball_sunny");
  EXPECT_EQ(sunny->SkinStatusText->text, "Selected");
  EXPECT_TRUE(sunny->equippedMark->ActiveSelf());
  EXPECT_EQ(Store().GetString("SelectExplosionKey"), "fx_dust");
  EXPECT_TRUE(Store().GetBool("fx_dustDefaultExplosionAppliedKey"));
  // Every other slot refreshed: exactly one shows as selected on each page.
  for (auto* slot : Slots<SkinSlotButtonScript>(world))
    EXPECT_EQ(slot->SkinStatusText->text, slot == sunny ? "Selected" : "Locked") << slot->skin->skinId;

  // Another owned skin selected; the next scene keeps it (the default is not granted again).
  Store().SetBool("ball_skyUnlockSkinKey", true);
  Store().Flush();
  world.LoadGame();
  world.Seconds(1.6);
  MyGameControllerScript::instance->OpenShopPanelHolder();
  world.Frames(1);
  SkinSlotButtonScript* sky = SkinSlot(world, "ball_sky");
  EXPECT_EQ(sky->SkinStatusText->text, "Unlocked");
  sky->ButonClicked();
  EXPECT_EQ(Store().GetString("SelectSkinKey"), "ball_sky");
  world.LoadGame();
  world.Seconds(1.6);
  EXPECT_EQ(Store().GetString("SelectSkinKey"), "ball_sky");
  EXPECT_EQ(SkinSlot(world, "ball_sky")->SkinStatusText->text, "Selected");
  EXPECT_EQ(SkinSlot(world, "ball_sunny")->SkinStatusText->text, "Unlocked");
}

TEST_F(ShopScene, SelectingDressesTheBallAndTappingTheSelectedSkinDressesItAgain) {
  Store().SetBool("ball_lavaUnlockSkinKey", true);
  Store().Flush();
  world.LoadGame();
  Ball ball;  // in the game scene, hidden pieces and all
  world.Seconds(1.6);
  SkinSlotButtonScript* lava = SkinSlot(world, "ball_lava");
  ASSERT_NE(lava, nullptr);
  lava->ButonClicked();
  EXPECT_EQ(ball.bodyRenderer->GetMesh(), lava->skin->skinMesh);
  EXPECT_EQ(ball.bodyRenderer->GetMaterial(), lava->skin->skinMaterial);
  for (auto* piece : ball.pieceRenderers) EXPECT_EQ(piece->GetMaterial(), lava->skin->skinMaterial);
  EXPECT_TRUE(ball.trail->Settings().colorOverLifetimeEnabled);
  EXPECT_EQ(ball.trail->Settings().colorOverLifetime.Evaluate(0.0f), lava->skin->skinTrailGradientColor.Evaluate(0.0f));

  // Something else put another look on the ball; a tap on the selected skin puts it back.
  ball.bodyRenderer->SetMaterial(nullptr);
  lava->ButonClicked();
  EXPECT_EQ(ball.bodyRenderer->GetMaterial(), lava->skin->skinMaterial);
  EXPECT_EQ(Store().GetString("SelectSkinKey"), "ball_lava");
  EXPECT_EQ(lava->SkinStatusText->text, "Selected");
  EXPECT_EQ(SkinSlot(world, "ball_sunny")->SkinStatusText->text, "Unlocked");
}

TEST_F(ShopScene, OnlyTheBackendsConfirmationBuysAndTheButtonTakesOnePress) {
  OpenWithCoins(250);
  SkinSlotButtonScript* mint = SkinSlot(world, "ball_mint");
  SkinSlotButtonScript* coral = SkinSlot(world, "ball_coral");
  ASSERT_TRUE(mint && coral);
  // Inspect A, close, inspect B, press unlock: B is bought, never A.
  mint->ButonClicked();
  EXPECT_TRUE(mint->InspectSkinScreen->ActiveSelf());
  EXPECT_EQ(mint->SkinNameText->text, "Mint");
  EXPECT_EQ(mint->SkinUnlockCoinCostText->text, "100");
  mint->CloseInspectSkinScreen();
  coral->ButonClicked();
  EXPECT_EQ(Store().GetString("ClickedSkinSlotIdKey"), "ball_coral");
  const std::size_t toasts = Engine::Toasts::History().size();
  coral->SkinUnlockButton->onClick.Invoke();
  coral->SkinUnlockButton->onClick.Invoke();  // a second press before the answer: taken no further
  EXPECT_EQ(world.api->Outbox().Size(), 1u);
  EXPECT_FALSE(coral->SkinUnlockButton->Interactable());
  EXPECT_FALSE(coral->Owned()) << "nothing is unlocked before the backend answers";
  EXPECT_EQ(Store().GetString("SelectSkinKey"), "ball_sunny");
  EXPECT_FALSE(Toasted(toasts, "Purchase Successful"));
  PressUnlock(coral->SkinUnlockButton);  // not interactable: only waits for the answer
  EXPECT_TRUE(coral->Owned());
  EXPECT_FALSE(mint->Owned());
  EXPECT_EQ(Store().GetString("SelectSkinKey"), "ball_coral");
  EXPECT_EQ(Store().GetInt("classicCategorySkinKey"), 1);
  EXPECT_EQ(coral->SkinStatusText->text, "Selected");
  EXPECT_EQ(coral->SkinUnlockStatusText->text, "Unlocked");
  EXPECT_EQ(coral->SkinUnlockStatusText->color, ShopSlot::UNLOCKED_GREEN);
  EXPECT_TRUE(Toasted(toasts, "Purchase Successful"));
  EXPECT_EQ(world.api->CoinsBalance(), 150);
  // The next classic skin costs half its base price more; another category does not.
  EXPECT_EQ(mint->GetSkinCost(), 150);
  EXPECT_EQ(SkinSlot(world, "ball_lava")->GetSkinCost(), 250);
  EXPECT_EQ(EffectSlot(world, "fx_sparks")->GetExplosionCost(), 100);

  // Exactly the balance buys; the ledger is debited once per purchase.
  mint->ButonClicked();
  EXPECT_EQ(mint->SkinUnlockCoinCostText->text, "150");
  PressUnlock(mint->SkinUnlockButton);
  EXPECT_TRUE(mint->Owned());
  EXPECT_EQ(world.api->CoinsBalance(), 0);
  const auto ledger = world.LedgerOfPlayer();
  ASSERT_EQ(ledger.size(), 3u);
  EXPECT_EQ(ledger[1].delta, -100);
  EXPECT_EQ(ledger[2].delta, -150);
}

TEST_F(ShopScene, TooFewCoinsOrARefusalOfTheBackendStoresNothing) {
  OpenWithCoins(99);
  SkinSlotButtonScript* sky = SkinSlot(world, "ball_sky");
  // One coin less than the price: refused at once, the button off until the screen opens again.
  sky->ButonClicked();
  std::size_t toasts = Engine::Toasts::History().size();
  sky->SkinUnlockButton->onClick.Invoke();
  EXPECT_TRUE(Toasted(toasts, "Insufficient Coins"));
  EXPECT_FALSE(sky->SkinUnlockButton->Interactable());
  EXPECT_TRUE(world.api->Outbox().Empty());
  sky->CloseInspectSkinScreen();
  sky->ButonClicked();
  EXPECT_TRUE(sky->SkinUnlockButton->Interactable());

  // A stale balance: the game believes it has enough, the backend knows better.
  world.api->SetCoinsBalance(500);
  toasts = Engine::Toasts::History().size();
  PressUnlock(sky->SkinUnlockButton);
  EXPECT_TRUE(Toasted(toasts, "Insufficient Coins"));
  EXPECT_FALSE(Toasted(toasts, "Purchase Successful"));
  EXPECT_FALSE(sky->Owned());
  EXPECT_FALSE(Store().HasKey("ball_skyUnlockSkinKey"));
  EXPECT_EQ(Store().GetString("SelectSkinKey"), "ball_sunny");
  EXPECT_EQ(Store().GetInt("classicCategorySkinKey"), 0);
  EXPECT_EQ(sky->SkinStatusText->text, "Locked");
  EXPECT_EQ(sky->SkinUnlockStatusText->text, "Locked");
  EXPECT_EQ(world.api->CoinsBalance(), 99) << "the backend's balance replaced the stale one";
  EXPECT_EQ(world.LedgerOfPlayer().size(), 1u);
}

TEST_F(ShopScene, APurchaseAnsweredAfterTheShopForgotItStillUnlocksOnceAndTheInventoryRestoresOwnership) {
  OpenWithCoins(300);
  // As after a restart: the purchase waited in the outbox, no slot pressed for it in this run.
  world.api->PurchaseItem(ShopScript::SHOP_CATALOG_VERSION, "fx_sparks", 100);
  ASSERT_TRUE(world.Delivered());
  world.Frames(2);
  ExplosionSlotButtonScript* sparks = EffectSlot(world, "fx_sparks");
  EXPECT_TRUE(sparks->Owned());
  EXPECT_EQ(Store().GetString("SelectExplosionKey"), "fx_sparks");
  EXPECT_EQ(Store().GetInt("basicCategoryExplosionKey"), 1);

  // The cache of owned items is lost (a reinstall keeps the account): the inventory brings it back.
  Store().DeleteKey("fx_sparksUnlockExplosionKey");
  Store().SetInt("basicCategoryExplosionKey", 0);
  Store().Flush();
  world.api->GetUserInventoryData();
  world.PumpUntil([&] { return Store().GetBool("fx_sparksUnlockExplosionKey"); });
  EXPECT_TRUE(sparks->Owned());
  EXPECT_EQ(Store().GetInt("basicCategoryExplosionKey"), 1);
  EXPECT_EQ(EffectSlot(world, "fx_bubbles")->GetExplosionCost(), 150);
}

TEST_F(ShopScene, EveryVariantOfTheSelectedEffectIsUsedOverManyRefreshes) {
  Store().SetBool("fx_confettiUnlockExplosionKey", true);
  Store().SetString("SelectExplosionKey", "fx_confetti");
  Store().SetBool("fx_dustDefaultExplosionAppliedKey", true);  // the default was granted long ago
  Store().Flush();
  Open();
  ExplosionSlotButtonScript* confetti = EffectSlot(world, "fx_confetti");
  ASSERT_EQ(confetti->explosion->explosionVariant.size(), 3u);
  auto* effects = world.runtime.FindObjectOfType<PlayerVFXScript>(true);
  ASSERT_NE(effects, nullptr);
  std::set<const Engine::Prefab*> seen;
  for (int i = 0; i < 60; ++i) {
    Shop(world).OnExplosionSlotButtonClickedCallback.Invoke();
    seen.insert(effects->DestructPlatformVFX.get());
  }
  std::set<const Engine::Prefab*> variants;
  for (const auto& variant : confetti->explosion->explosionVariant) variants.insert(variant.get());
  EXPECT_EQ(seen, variants);
}

TEST_F(ShopScene, TheEffectPreviewLoopsOverTheInterfaceAndNoCopyOutlivesItsScreen) {
  Open();
  ExplosionSlotButtonScript* fireworks = EffectSlot(world, "fx_fireworks");
  ASSERT_NE(fireworks, nullptr);
  std::set<std::string> previews;  // the variants shown, by name
  for (int i = 0; i < 12; ++i) {
    fireworks->ButonClicked();  // locked: opens the inspect screen
    ASSERT_TRUE(fireworks->InspectExplosionScreen->ActiveSelf());
    Engine::GameObject* copy = fireworks->spawnExplosionObject;
    ASSERT_NE(copy, nullptr);
    previews.insert(copy->Name());
    EXPECT_EQ(fireworks->ExplosionInspectorObject->transform().ChildCount(), 1);
    EXPECT_EQ(copy->Layer(), ExplosionSlotButtonScript::PREVIEW_LAYER);
    std::vector<Engine::ParticleSystem*> systems = copy->GetComponentsInChildren<Engine::ParticleSystem>(true);
    ASSERT_GE(systems.size(), 2u);
    for (auto* system : systems) {
      EXPECT_TRUE(system->Settings().looping);
      EXPECT_EQ(system->sortingLayerName, "UI");
      EXPECT_GT(system->sortingOrder, 10) << "over the shop's canvas";
      EXPECT_EQ(system->gameObject().Layer(), ExplosionSlotButtonScript::PREVIEW_LAYER);
    }
    world.Seconds(1.5);
    EXPECT_GT(systems[0]->ParticleCount(), 0) << "still playing after its first burst";
    fireworks->CloseInspectExplosionScreen();
    world.Frames(1);
    EXPECT_EQ(fireworks->ExplosionInspectorObject->transform().ChildCount(), 0);
  }
  EXPECT_FALSE(fireworks->InspectExplosionScreen->ActiveSelf());
  EXPECT_EQ(world.runtime.FindObjectsOfType<BurstSound>(true).size(), 0u);
  EXPECT_GE(previews.size(), 2u) << "the preview's variant is drawn anew at each opening";
}

TEST_F(ShopScene, BurstsAreGoneAfterOneAndTwoSecondsAndQuietWhileGameSoundIsOff) {
  Open();
  auto* effects = world.runtime.FindObjectOfType<PlayerVFXScript>(true);
  ASSERT_NE(effects, nullptr);
  Store().SetBool("fx_fireworksUnlockExplosionKey", true);
  EffectSlot(world, "fx_fireworks")->ButonClicked();  // selected: its variants make sounds
  struct Case {
    bool gameSoundOff;
    bool ring;
    double lifetime;
  };
  const Case cases[] = {{false, true, 1.0}, {true, true, 1.0}, {false, false, 2.0}, {true, false, 2.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ring ? "ring" : "ball") + (c.gameSoundOff ? ", sound off" : ", sound on"));
    MySoundController::SetGameSoundStatus(c.gameSoundOff);
    const std::size_t before = world.runtime.FindObjectsOfType<BurstSound>(true).size();
    ASSERT_EQ(before, 0u);
    if (c.ring)
      effects->PlayDestructPlatformVFX();
    else
      effects->PlayDestructPlayerVFX();
    std::vector<BurstSound*> sounds = world.runtime.FindObjectsOfType<BurstSound>(true);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0]->Muted(), c.gameSoundOff);
    Engine::GameObject* burst = &sounds[0]->gameObject();
    const Engine::Ref<Engine::GameObject> alive(burst);
    world.Frames(1);
    EXPECT_TRUE(sounds[0]->Played());
    // Frame by frame: there up to its lifetime, gone right after.
    const int frames = static_cast<int>(c.lifetime * 60.0);
    world.Frames(frames - 3);
    EXPECT_TRUE(alive) << "gone early";
    world.Frames(4);
    EXPECT_FALSE(alive) << "still there after " << c.lifetime << " s";
  }
  MySoundController::SetGameSoundStatus(false);
}

TEST_F(ShopScene, PreviewsTurnAtFiftyDegreesASecondAndTheTabsSwapTheirPages) {
  Open();
  SkinSlotButtonScript* mint = SkinSlot(world, "ball_mint");
  Engine::UI::MeshPreview* preview = mint->Preview();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->mesh, mint->skin->skinMesh);
  const glm::quat before = preview->orientation;
  world.Seconds(1.0);  // 50 physics steps
  const float turned = glm::degrees(glm::angle(glm::inverse(before) * preview->orientation));
  EXPECT_NEAR(turned, 50.0f, 1.5f);

  auto& controller = *MyGameControllerScript::instance;
  Engine::Transform* pages = controller.SkinsShopPanel->transform().Parent();
  ASSERT_EQ(pages->ChildCount(), 2);
  EXPECT_EQ(pages->GetChild(1), &controller.SkinsShopPanel->transform()) << "skins in front at first";
  auto* effectsTab = world.runtime.Find("Effects Tab")->GetComponent<Engine::UI::Button>();
  effectsTab->onClick.Invoke();
  EXPECT_EQ(pages->GetChild(1), &controller.ExplosionsShopPanel->transform());
  world.runtime.Find("Skins Tab")->GetComponent<Engine::UI::Button>()->onClick.Invoke();
  EXPECT_EQ(pages->GetChild(1), &controller.SkinsShopPanel->transform());
}
