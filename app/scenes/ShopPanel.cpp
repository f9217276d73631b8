#include "app/scenes/ShopPanel.h"

// Sections: helpers · the slots · the inspect screens · the tabs · the effect player · the builder.

#include <memory>
#include <string>
#include <vector>

#include "app/ui/Builders.h"
#include "app/ui/TabsController.h"
#include "economy/MyGameControllerScript.h"
#include "economy/MySoundController.h"
#include "gameplay/PlayerController.h"
#include "monetization/ExplosionSlotButtonScript.h"
#include "monetization/PlayerVFXScript.h"
#include "monetization/ShopContent.h"
#include "monetization/ShopScript.h"
#include "monetization/SkinInspectorObjectScript.h"
#include "monetization/SkinSlotButtonScript.h"
#include "platform/render/Camera.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/MeshPreview.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiFactory.h"

namespace App::Shop {
namespace {

using Engine::GameObject;
using Engine::Transform;
using namespace Engine::UI;
using Kit::Label;

// ---- helpers ---------------------------------------------------------------------------------------

constexpr glm::vec2 SLOT_SIZE{290.0f, 300.0f};
constexpr float SLOT_GAP = 20.0f;
constexpr int COLUMNS = 3;
constexpr glm::vec2 PAGE_SIZE{1000.0f, 990.0f};
constexpr float PAGE_TOP = -606.0f;  // from the top of the screen
// The inspect card, and the disc on it where the preview turns or the effect plays.
constexpr glm::vec2 INSPECT_CARD_CENTRE{0.0f, 80.0f};
constexpr glm::vec2 INSPECT_CARD_SIZE{860.0f, 1080.0f};
constexpr float PREVIEW_DISC_Y = 150.0f;  // on the card, from its centre
constexpr float PREVIEW_DISC_SIZE = 460.0f;
// The effect preview plays this far in front of the game's camera, where the disc is seen.
constexpr float EFFECT_PREVIEW_DISTANCE = 7.0f;
// Over the broken ring, where the ball's underside was.
constexpr glm::vec3 RING_BURST_OFFSET{0.0f, 0.1f, 0.0f};

// Every button of the shop clicks (the switch that mutes game sounds applies).
Button* Clicking(Button* button) {
  button->onClick.Subscribe([] {
    if (MySoundController::instance) MySoundController::instance->PlayButtonClickSoundFX();
  });
  return button;
}

glm::vec2 SlotPosition(std::size_t index) {
  const std::size_t whole = index / COLUMNS;  // the row, counted in whole rows
  const float column = static_cast<float>(index % COLUMNS) - 1.0f;
  const auto row = static_cast<float>(whole);
  return {column * (SLOT_SIZE.x + SLOT_GAP), -30.0f - row * (SLOT_SIZE.y + SLOT_GAP)};  // the slot's top edge
}

void SlotColors(ShopSlot& slot) {
  const Kit::Palette& c = Kit::Colors();
  slot.lockedColor = Kit::Lighter(c.night, 0.12f);
  slot.unlockedColor = glm::mix(Kit::Lighter(c.night, 0.12f), c.blue, 0.45f);
  slot.SelectedColor = glm::mix(Kit::Lighter(c.night, 0.12f), c.green, 0.6f);
}

// The slot's lower line: its price with a coin while locked, "EQUIPPED" while selected.
void SlotFooter(ShopSlot& slot, Transform* root) {
  const Kit::Palette& c = Kit::Colors();
  Text* price = Label(root, "Price", "0", 38, c.gold);
  price->horizontalAlign = HorizontalAlign::Left;
  RectOf(price)->Place({0.5f, 0.0f}, {24.0f, 14.0f}, {130, 46});
  Kit::Icon(&price->transform(), "Coin", Kit::IconId::Coin, {-48.0f, 0.0f}, 40, {0.0f, 0.5f});
  slot.slotPriceText = price;
  Image* equipped = Kit::Pill(root, "Equipped", c.green, {0.5f, 0.0f}, {0.0f, 14.0f}, {210, 48});
  Text* word = Label(&equipped->transform(), "Label", "shop.equipped", 28, c.white);
  RectOf(word)->Stretch();
  slot.equippedMark = &equipped->gameObject();
  equipped->gameObject().SetActive(false);
}

Text* SlotStatus(Transform* root) {
  Text* status = Label(root, "Status", "", 28, Kit::Colors().softText, false);  // the slot words it
  RectOf(status)->Place({0.5f, 1.0f}, {0.0f, -16.0f}, {260, 40});
  return status;
}

Text* SlotName(Transform* root, const std::string& name) {
  Text* label = Label(root, "Name", name, 40, Kit::Colors().white);
  RectOf(label)->Place({0.5f, 0.0f}, {0.0f, 62.0f}, {270, 50});
  return label;
}

// A slot is a button with no label: its first child is whatever it shows first.
Button* SlotButton(Transform* page, const std::string& name, std::size_t index) {
  Button* button = Clicking(Kit::PrimaryButton(page, name, "", Kit::Colors().white, {0.5f, 1.0f},
                                               SlotPosition(index), SLOT_SIZE));
  return button;
}

// ---- the inspect screens ------------------------------------------------------------------------------

struct InspectScreen {
  GameObject* screen = nullptr;
  Transform* card = nullptr;
  Text* name = nullptr;
  Text* status = nullptr;
  Button* unlock = nullptr;
  Text* cost = nullptr;
  Button* close = nullptr;
  Image* disc = nullptr;
};

InspectScreen BuildInspectScreen(Transform* root, const std::string& name) {
  const Kit::Palette& c = Kit::Colors();
  InspectScreen parts;
  parts.screen = Kit::Page(root, name);
  Image* card = Kit::Card(&parts.screen->transform(), "Card", INSPECT_CARD_CENTRE, INSPECT_CARD_SIZE);
  parts.card = &card->transform();
  parts.name = Label(parts.card, "Name", "", 72, c.ink);
  RectOf(parts.name)->Place({0.5f, 1.0f}, {0.0f, -80.0f}, {780, 100});
  parts.disc = Kit::Deco(parts.card, "Preview Disc", c.night, Kit::Shape().circle);
  RectOf(parts.disc)->Place({0.5f, 0.5f}, {0.0f, PREVIEW_DISC_Y}, {PREVIEW_DISC_SIZE, PREVIEW_DISC_SIZE});
  parts.status = Label(parts.card, "Unlock Status", "", 50, ShopSlot::LOCKED_RED);
  RectOf(parts.status)->Place({0.5f, 0.5f}, {0.0f, -125.0f}, {700, 70});
  Kit::CoinPillParts price = Kit::CoinPill(parts.card, "Price", "Unlock Coin Cost", "0", Kit::CoinPillLook::OnCard,
                                           {0.5f, 0.5f}, {0.0f, -222.0f}, {360, 100});
  parts.cost = price.value;
  parts.unlock = Clicking(Kit::PrimaryButton(parts.card, "Unlock Button", "shop.unlock", c.green, {0.5f, 0.0f},
                                             {0.0f, 56.0f}, {480, 140}, 60));
  // Where the shop's own close button is, covering it.
  parts.close = Clicking(Kit::CloseButton(&parts.screen->transform(), "Close Button", "common.close", {0.5f, 0.0f},
                                          {0.0f, 150.0f}, {440, 140}));
  parts.screen->SetActive(false);
  return parts;
}

// ---- the tabs ------------------------------------------------------------------------------------------

struct Tab {
  Button* button = nullptr;
  GameObject* page = nullptr;
};

void ShowTabs(const std::vector<Tab>& tabs, const Tab& front) {
  for (const Tab& tab : tabs) {
    const bool chosen = tab.page == front.page;
    if (auto* image = tab.button->gameObject().GetComponent<Image>())
      image->color = chosen ? Kit::Colors().orange : Kit::WithAlpha(Kit::Colors().white, 0.14f);
  }
}

GameObject* BuildPage(Transform* pages, const std::string& name) {
  Image* page = CreateImage(pages, name, Kit::Lighter(Kit::Colors().night, 0.05f), Kit::Shape().card);
  RectOf(page)->Stretch();
  return &page->gameObject();
}

// ---- the effect player ----------------------------------------------------------------------------------

PlayerVFXScript* BuildEffectPlayer(Engine::Scene& scene, const ShopContent::Catalogue& catalogue) {
  // On the ball (its bursts appear where the ball is); a scene without the ball (the economy's
  // panels alone) gets one of its own so the effect slots still have somewhere to put theirs.
  PlayerController* ball = nullptr;
  for (GameObject* root : scene.RootObjects())
    if (!ball) ball = root->GetComponentInChildren<PlayerController>(true);
  GameObject* carrier = ball ? &ball->gameObject() : GameObject::Create("Player VFX");
  auto* effects = carrier->AddComponent<PlayerVFXScript>();
  effects->DestructPlayerVFX = catalogue.playerBurst;
  effects->PlayDestructPlatformVFXOffset = RING_BURST_OFFSET;
  for (const auto& explosion : catalogue.explosions)
    if (explosion->isDefaultExplosion) effects->DestructPlatformVFX = explosion->explosionVariant.front();
  return effects;
}

// Where the effect preview plays: in front of the game's camera, seen through the inspect
// card's disc (the camera's vertical field of view is 60 degrees).
GameObject* BuildEffectAnchor(Engine::Scene& scene) {
  GameObject* anchor = GameObject::Create("Explosion Inspector Object");
  GameObject* camera = nullptr;
  for (GameObject* root : scene.RootObjects())
    if (!camera && root->CompareTag(Engine::Camera::MAIN_CAMERA_TAG)) camera = root;
  const float halfHeight = EFFECT_PREVIEW_DISTANCE * 0.57735f;  // tan(30 degrees)
  const float discY = (INSPECT_CARD_CENTRE.y + PREVIEW_DISC_Y) / (0.5f * Kit::CurrentTheme().sizes.screenHeight);
  if (camera) anchor->transform().SetParent(&camera->transform(), false);
  anchor->transform().SetLocalPosition({0.0f, discY * halfHeight, -EFFECT_PREVIEW_DISTANCE});
  return anchor;
}

}  // namespace

// ---- the builder ------------------------------------------------------------------------------------------

ShopParts BuildShop(Canvas& canvas, const Text* balance) {
  const Kit::Palette& c = Kit::Colors();
  Engine::Scene& scene = Engine::Runtime::Current().ActiveScene();
  const std::shared_ptr<const ShopContent::Catalogue> catalogue = ShopContent::Shipped();
  ShopParts parts;
  parts.holder = Kit::Page(&canvas.transform(), "Shop Panel Holder", c.night);
  Transform* root = &parts.holder->transform();
  Kit::BalancePill(root, "Coin Balance", "Coin Balance Value", balance);
  auto* shop = parts.holder->AddComponent<ShopScript>();
  shop->catalogue = catalogue;
  Text* title = Label(root, "Title", "shop.title", 110, c.gold);
  // Under the coin balance pill, clear of it.
  RectOf(title)->Place({0.5f, 1.0f}, {0.0f, -134.0f}, {800, 150});

  // The free-coins offer at the top of the shop: its amount shown once, beside the coin.
  Image* offer = Kit::Deco(root, "Free Coins", Kit::WithAlpha(c.white, 0.1f), Kit::Shape().card);
  RectOf(offer)->Place({0.5f, 1.0f}, {0.0f, -290.0f}, {960, 180});
  Kit::Icon(&offer->transform(), "Coin", Kit::IconId::Coin, {40.0f, 0.0f}, 130, {0.0f, 0.5f});
  Text* reward = Label(&offer->transform(), "Reward Amount", "+0", 72, c.gold);
  reward->horizontalAlign = HorizontalAlign::Left;
  RectOf(reward)->Place({0.0f, 0.5f}, {0.0f, 0.5f}, {190.0f, 22.0f}, {260, 100});
  Text* note = Label(&offer->transform(), "Note", "shop.free_coins", 38, Kit::WithAlpha(c.white, 0.7f), false);
  note->horizontalAlign = HorizontalAlign::Left;
  RectOf(note)->Place({0.0f, 0.5f}, {0.0f, 0.5f}, {192.0f, -44.0f}, {260, 50});
  Button* watch = Clicking(Kit::VideoButton(&offer->transform(), "Watch Video Button", "shop.watch", {1.0f, 0.5f},
                                            {-30.0f, 0.0f}, {340, 140}));
  watch->onClick.Subscribe([shop] { shop->ShopCoinRewardForWatchAdButton(); });
  shop->ShopCoinRewardForWatchAdText = {reward};

  // The tabs: two pages drawn over one another, the chosen one in front.
  GameObject* pagesObject = CreateUiObject("Shop Pages", root);
  RectOf(pagesObject->GetComponent<RectTransform>())
      ->Place({0.5f, 1.0f}, {0.5f, 1.0f}, {0.0f, PAGE_TOP}, PAGE_SIZE);
  Transform* pages = &pagesObject->transform();
  parts.explosions = BuildPage(pages, "Explosions Shop Panel");
  parts.skins = BuildPage(pages, "Skins Shop Panel");
  auto* tabs = pagesObject->AddComponent<TabsController>();
  tabs->tabCount = 1;  // the front of the two
  std::vector<Tab> tabList;
  struct TabPage {
    const char* name;
    const char* word;
    GameObject* page;
  };
  const TabPage tabPages[] = {{"Skins Tab", "shop.skins", parts.skins}, {"Effects Tab", "shop.effects", parts.explosions}};
  for (std::size_t i = 0; i < 2; ++i) {
    const float x = i == 0 ? -240.0f : 240.0f;
    Button* button = Clicking(Kit::PrimaryButton(root, tabPages[i].name, tabPages[i].word,
                                                 c.orange, {0.5f, 1.0f}, {x, -494.0f}, {460, 96}, 46));
    tabList.push_back({button, tabPages[i].page});
  }
  for (const Tab& tab : tabList)
    tab.button->onClick.Subscribe([tabs, tab, tabList] {
      tabs->SetTabFront(tab.page);
      ShowTabs(tabList, tab);
    });
  ShowTabs(tabList, tabList[0]);

  // The skin page: a slot with a turning preview per skin, and its inspect screen.
  InspectScreen skinInspect = BuildInspectScreen(root, "Inspect Skin Screen");
  GameObject* skinPreviewObject = CreateUiObject("Skin Inspector Object", skinInspect.card);
  RectOf(skinPreviewObject->GetComponent<RectTransform>())
      ->Place({0.5f, 0.5f}, {0.0f, PREVIEW_DISC_Y}, {PREVIEW_DISC_SIZE * 0.82f, PREVIEW_DISC_SIZE * 0.82f});
  skinPreviewObject->AddComponent<MeshPreview>();
  skinPreviewObject->AddComponent<SkinInspectorObjectScript>();
  std::vector<SkinSlotButtonScript*> skinSlots;
  for (std::size_t i = 0; i < catalogue->skins.size(); ++i) {
    const auto& skin = catalogue->skins[i];
    Button* button = SlotButton(&parts.skins->transform(), "Skin Slot " + skin->skinId, i);
    Transform* slotRoot = &button->transform();
    GameObject* preview = CreateUiObject("Preview", slotRoot);  // the first child
    RectOf(preview->GetComponent<RectTransform>())->Place({0.5f, 1.0f}, {0.0f, -56.0f}, {150, 150});
    preview->AddComponent<MeshPreview>();
    auto* slot = button->gameObject().AddComponent<SkinSlotButtonScript>();
    slot->skin = skin;
    slot->slotBackground = button->gameObject().GetComponent<Image>();
    SlotColors(*slot);
    slot->SkinStatusText = SlotStatus(slotRoot);
    SlotName(slotRoot, skin->skinName);
    SlotFooter(*slot, slotRoot);
    slot->InspectSkinScreen = skinInspect.screen;
    slot->SkinNameText = skinInspect.name;
    slot->SkinInspectorObject = skinPreviewObject;
    slot->SkinUnlockStatusText = skinInspect.status;
    slot->SkinUnlockButton = skinInspect.unlock;
    slot->SkinUnlockCoinCostText = skinInspect.cost;
    button->onClick.Subscribe([slot] { slot->ButonClicked(); });
    skinSlots.push_back(slot);
  }
  skinInspect.unlock->onClick.Subscribe([shop] { shop->UnlockSkinButton(); });
  // One screen, shared: any slot closes it the same way.
  if (!skinSlots.empty())
    skinInspect.close->onClick.Subscribe([slot = skinSlots.front()] { slot->CloseInspectSkinScreen(); });

  // The smash-effect page: a slot per effect (no preview inside it), and its inspect screen,
  // where a copy of the effect loops over the interface.
  PlayerVFXScript* effects = BuildEffectPlayer(scene, *catalogue);
  GameObject* anchor = BuildEffectAnchor(scene);
  InspectScreen effectInspect = BuildInspectScreen(root, "Inspect Explosion Screen");
  std::vector<ExplosionSlotButtonScript*> effectSlots;
  for (std::size_t i = 0; i < catalogue->explosions.size(); ++i) {
    const auto& explosion = catalogue->explosions[i];
    Button* button = SlotButton(&parts.explosions->transform(), "Explosion Slot " + explosion->explosionId, i);
    Transform* slotRoot = &button->transform();
    auto* slot = button->gameObject().AddComponent<ExplosionSlotButtonScript>();
    slot->explosion = explosion;
    slot->playerVFXScript = effects;
    slot->slotBackground = button->gameObject().GetComponent<Image>();
    SlotColors(*slot);
    slot->ExplosionStatusText = SlotStatus(slotRoot);
    // Each effect's star in a colour of its own, from the theme's accents.
    const glm::vec4 accents[] = {c.gold, c.pink, c.blue, c.green, c.orange, c.violet, c.red, Kit::Lighter(c.blue, 0.5f)};
    Kit::Icon(slotRoot, "Mark", Kit::IconId::Star, {0.0f, 26.0f}, 110)->color = accents[i % std::size(accents)];
    SlotName(slotRoot, explosion->explosionName);
    SlotFooter(*slot, slotRoot);
    slot->InspectExplosionScreen = effectInspect.screen;
    slot->ExplosionNameText = effectInspect.name;
    slot->ExplosionInspectorObject = anchor;
    slot->ExplosionUnlockStatusText = effectInspect.status;
    slot->ExplosionUnlockButton = effectInspect.unlock;
    slot->ExplosionUnlockCoinCostText = effectInspect.cost;
    slot->previewSortingOrder = canvas.sortingOrder + 1;
    button->onClick.Subscribe([slot] { slot->ButonClicked(); });
    effectSlots.push_back(slot);
  }
  effectInspect.unlock->onClick.Subscribe([shop] { shop->UnlockExplosionButton(); });
  if (!effectSlots.empty())
    effectInspect.close->onClick.Subscribe([slot = effectSlots.front()] { slot->CloseInspectExplosionScreen(); });

  Button* close = Clicking(Kit::CloseButton(root, "Close Button", "common.close", {0.5f, 0.0f}, {0.0f, 150.0f}, {440, 140}));
  close->onClick.Subscribe([] {
    if (auto* controller = MyGameControllerScript::instance.Get()) controller->CloseShopPanelHolder();
  });
  // The inspect screens draw over everything else of the shop, the close button included.
  skinInspect.screen->transform().SetAsLastSibling();
  effectInspect.screen->transform().SetAsLastSibling();
  return parts;
}

}  // namespace App::Shop
