// The coin economy's part of the game scene: the challenge page and its failed notice, the
// lives and level labels, the reward groups of the win panel, the lucky wheel, the big-reward
// page, the scratch-card page, the shop panel with its watch-a-video reward, the loading cover
// of the shop warm-up, the coin confetti layer and the app layer's sound effects. Built after
// the game scene's own builder; the win groups go into the interface controller's win panel
// when the scene has one, else into a win panel of their own.
//
// Sections: palette and helpers · wheel tuning · pages · the builder.

#include <array>
#include <string>
#include <vector>

#include "app/SceneCatalog.h"
#include "economy/BigRewardScript.h"
#include "economy/ConfettiBurst.h"
#include "economy/ActiveFollower.h"
#include "economy/ConfettiRain.h"
#include "economy/CurrencyManager.h"
#include "economy/EconomyServices.h"
#include "economy/FortuneWheelManager.h"
#include "economy/KeepUpright.h"
#include "economy/MyGameControllerScript.h"
#include "economy/MyPlayfabAPI.h"
#include "economy/MySoundController.h"
#include "economy/PieceObject.h"
#include "economy/RewardIcons.h"
#include "gameplay/UIController.h"
#include "monetization/ShopScript.h"
#include "platform/audio/AudioClip.h"
#include "platform/runtime/Content.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/SpriteFactory.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiFactory.h"

namespace {

using Engine::GameObject;
using Engine::Transform;
using namespace Engine::UI;

// ---- palette and helpers --------------------------------------------------------------------

const glm::vec4 WHITE{1.0f};
const glm::vec4 INK{0.14f, 0.13f, 0.25f, 1.0f};
const glm::vec4 DIM{0.04f, 0.03f, 0.12f, 0.78f};
const glm::vec4 CARD{0.99f, 0.97f, 1.0f, 1.0f};
const glm::vec4 CARD_TOP{0.43f, 0.27f, 0.86f, 1.0f};
const glm::vec4 GOLD{1.0f, 0.78f, 0.16f, 1.0f};
const glm::vec4 GREEN{0.27f, 0.78f, 0.35f, 1.0f};
const glm::vec4 ORANGE{1.0f, 0.55f, 0.15f, 1.0f};
const glm::vec4 PINK{0.96f, 0.31f, 0.55f, 1.0f};
const glm::vec4 BLUE{0.22f, 0.56f, 0.98f, 1.0f};
const glm::vec4 RED{0.92f, 0.23f, 0.28f, 1.0f};
const glm::vec4 MUTED{0.45f, 0.43f, 0.58f, 1.0f};

struct Sprites {
  SpritePtr button = SpriteFactory::RoundedRect(40, SpriteFactory::Shading::Raised);
  SpritePtr card = SpriteFactory::RoundedRect(56);
  SpritePtr pill = SpriteFactory::RoundedRect(44);
  SpritePtr shadow = SpriteFactory::SoftShadow(56, 30);
  SpritePtr circle = SpriteFactory::Circle(256);
  SpritePtr ring = SpriteFactory::Ring(512, 40);
};

Text* Label(Transform* parent, const std::string& name, const std::string& text, float size, glm::vec4 color,
            bool bold = true) {
  Text* label = CreateText(parent, name, text, size, color);
  if (bold) label->font = Font::DefaultBold();
  return label;
}

Image* Icon(Transform* parent, const std::string& name, SpritePtr sprite, glm::vec2 position, float size,
            glm::vec2 anchor = {0.5f, 0.5f}) {
  Image* image = CreateImage(parent, name, WHITE, std::move(sprite));
  image->preserveAspect = true;
  image->raycastTarget = false;
  RectOf(image)->Place(anchor, position, {size, size});
  return image;
}

// A full-screen page: a dimmed backdrop that blocks what is behind it.
GameObject* Page(Transform* parent, const std::string& name, glm::vec4 backdrop = DIM) {
  Image* page = CreateImage(parent, name, backdrop);
  page->raycastTarget = true;
  RectOf(page)->Stretch();
  page->gameObject().SetActive(false);
  return &page->gameObject();
}

// A white card with a soft shadow and a coloured header band holding its title.
Image* Card(Transform* parent, const Sprites& s, const std::string& title, glm::vec2 position, glm::vec2 size,
            glm::vec4 header = CARD_TOP) {
  Image* shadow = CreateImage(parent, "Card Shadow", glm::vec4(1, 1, 1, 0.5f), s.shadow);
  shadow->raycastTarget = false;
  RectOf(shadow)->Place({0.5f, 0.5f}, position + glm::vec2(0, -14), size + glm::vec2(60, 60));
  Image* card = CreateImage(parent, "Card", CARD, s.card);
  RectOf(card)->Place({0.5f, 0.5f}, position, size);
  Image* band = CreateImage(&card->transform(), "Header", header, s.card);
  band->raycastTarget = false;
  RectOf(band)->Place({0.5f, 1.0f}, {0.5f, 1.0f}, {0.0f, 0.0f}, {size.x, 170.0f});
  Text* heading = Label(&band->transform(), "Title", title, 70, WHITE);
  RectOf(heading)->Stretch(20, 10, 20, 10);
  return card;
}

Button* MakeButton(Transform* parent, const Sprites& s, const std::string& name, const std::string& label,
                   glm::vec4 color, glm::vec2 anchor, glm::vec2 position, glm::vec2 size, float fontSize = 56) {
  Button* button = CreateButton(parent, name, label, s.button, color, fontSize);
  RectOf(button)->Place(anchor, position, size);
  // Every button of these pages clicks (the switch that mutes game sounds applies).
  button->onClick.Subscribe([] {
    if (MySoundController::instance) MySoundController::instance->PlayButtonClickSoundFX();
  });
  return button;
}

// A video button: a play mark in a disc before the caption.
Button* VideoButton(Transform* parent, const Sprites& s, const std::string& name, const std::string& label,
                    glm::vec2 anchor, glm::vec2 position, glm::vec2 size) {
  Button* button = MakeButton(parent, s, name, "", ORANGE, anchor, position, size);
  Image* disc = CreateImage(&button->transform(), "Video Mark", glm::vec4(1, 1, 1, 0.95f), s.circle);
  disc->raycastTarget = false;
  RectOf(disc)->Place({0.0f, 0.5f}, {0.0f, 0.5f}, {26.0f, 4.0f}, {size.y - 44, size.y - 44});
  Text* play = Label(&disc->transform(), "Play", "\xE2\x96\xB6", (size.y - 44) * 0.55f, ORANGE);
  RectOf(play)->Stretch(8, 0, 0, 0);
  Text* caption = Label(&button->transform(), "Label", label, 44, WHITE);
  RectOf(caption)->Stretch(size.y - 4, 6, 16, 6);
  return button;
}

// ---- wheel tuning ---------------------------------------------------------------------------

struct PieceTuning {
  RewardEnum category;
  int amount;
  glm::vec4 color;
};

// Eight pieces, index 0 to 7, laid out counter-clockwise at 45 degrees each. Piece 6 is the
// jackpot shown in the header. Amounts stay within the backend's per-grant cap of the wheel
// even when tripled.
const std::array<PieceTuning, 8> PIECES{{
    {RewardEnum::Gold, 20, {0.55f, 0.36f, 0.96f, 1.0f}},
    {RewardEnum::Gem1, 40, {1.0f, 0.58f, 0.18f, 1.0f}},
    {RewardEnum::Energy, 30, {0.16f, 0.74f, 0.78f, 1.0f}},
    {RewardEnum::Life, 50, {0.96f, 0.33f, 0.55f, 1.0f}},
    {RewardEnum::Gem2, 60, {0.24f, 0.55f, 0.98f, 1.0f}},
    {RewardEnum::Money, 100, {1.0f, 0.8f, 0.2f, 1.0f}},
    {RewardEnum::Gold, 300, {0.3f, 0.78f, 0.38f, 1.0f}},
    {RewardEnum::Gem3, 80, {0.92f, 0.27f, 0.3f, 1.0f}},
}};

constexpr int TURN_COST = 25;
constexpr float WHEEL_SIZE = 740.0f;

const glm::vec4 GEM1_COLOR{0.95f, 0.25f, 0.35f, 1.0f};
const glm::vec4 GEM2_COLOR{0.25f, 0.6f, 1.0f, 1.0f};
const glm::vec4 GEM3_COLOR{0.3f, 0.85f, 0.45f, 1.0f};
const glm::vec4 GEM4_COLOR{0.7f, 0.4f, 1.0f, 1.0f};

Engine::PrefabRef PiecePrefab() {
  return Engine::MakePrefab("Wheel Piece", [](GameObject& root) {
    root.SetLayer(5);
    root.AddComponent<RectTransform>()->Stretch();
    auto* piece = root.AddComponent<PieceObject>();
    // The wedge points at the piece's own left: the pointer above the wheel then sits where a
    // piece's layout angle plus the wheel's rest angle is 270 degrees.
    piece->backgroundImage = CreateImage(&root.transform(), "Background", WHITE, RewardIcons::Wedge(45.0f));
    piece->backgroundImage->raycastTarget = false;
    RectOf(piece->backgroundImage)->Stretch();
    // The content sits out along the piece's axis and stays upright on every piece, also
    // while the wheel turns: no number is ever read upside down.
    GameObject* content = CreateUiObject("Content", &root.transform());
    RectOf(content->GetComponent<RectTransform>())->Place({0.5f, 0.5f}, {-WHEEL_SIZE * 0.335f, 0.0f}, {180, 200});
    content->AddComponent<KeepUpright>();
    piece->rewardIcon = Icon(&content->transform(), "Icon", nullptr, {0.0f, 28.0f}, 90);
    piece->rewardAmount = Label(&content->transform(), "Amount", "0", 48, WHITE);
    RectOf(piece->rewardAmount)->Place({0.5f, 0.5f}, {0.0f, -52.0f}, {180, 60});
  });
}

// ---- pages ----------------------------------------------------------------------------------

struct CounterRow {
  Text** label;
  SpritePtr icon;
};

FortuneWheelManager* BuildLuckyWheel(Transform* canvas, const Sprites& s, GameObject*& page) {
  page = Page(canvas, "Lucky Wheel Page", {0.07f, 0.04f, 0.2f, 1.0f});
  Transform* root = &page->transform();
  auto* wheel = page->AddComponent<FortuneWheelManager>();
  wheel->turnCost = TURN_COST;

  Text* title = Label(root, "Title", "LUCKY WHEEL", 104, GOLD);
  RectOf(title)->Place({0.5f, 1.0f}, {0.0f, -100.0f}, {1000, 140});

  // The eight counters of the wheel, in two rows of pills.
  std::array<CounterRow, 8> rows{{{&wheel->totalGoldText, RewardIcons::Coin()},
                                  {&wheel->totalEnergyText, RewardIcons::Energy()},
                                  {&wheel->totalLifeText, RewardIcons::Heart()},
                                  {&wheel->totalMoneyText, RewardIcons::Money()},
                                  {&wheel->totalGem1Text, RewardIcons::Gem(GEM1_COLOR)},
                                  {&wheel->totalGem2Text, RewardIcons::Gem(GEM2_COLOR)},
                                  {&wheel->totalGem3Text, RewardIcons::Gem(GEM3_COLOR)},
                                  {&wheel->totalGem4Text, RewardIcons::Gem(GEM4_COLOR)}}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    float x = -390.0f + 260.0f * static_cast<float>(i % 4);
    const std::size_t row = i / 4;
    float y = -250.0f - 105.0f * static_cast<float>(row);
    Image* pill = CreateImage(root, "Counter " + std::to_string(i + 1), glm::vec4(1, 1, 1, 0.14f), s.pill);
    pill->raycastTarget = false;
    RectOf(pill)->Place({0.5f, 1.0f}, {x, y}, {240, 90});
    Icon(&pill->transform(), "Icon", rows[i].icon, {40.0f, 0.0f}, 70, {0.0f, 0.5f});
    Text* value = Label(&pill->transform(), "Value", "0", 46, WHITE);
    value->horizontalAlign = HorizontalAlign::Right;
    RectOf(value)->Stretch(80, 0, 22, 0);
    *rows[i].label = value;
  }
  // The counters start from their stored values (first run: the defaults), so the page shows
  // them at once when it opens and a label counts only when a spin or a claim changes it.
  {
    struct Stored {
      const std::string* key;
      int* counter;
      int* previous;
      Text* label;
      int defaultValue;
    };
    const Stored stored[] = {
        {&wheel->goldString, &wheel->totalGold, &wheel->previousGold, wheel->totalGoldText, 100},
        {&wheel->energyString, &wheel->totalEnergy, &wheel->previousEnergy, wheel->totalEnergyText, 0},
        {&wheel->lifeString, &wheel->totalLife, &wheel->previousLife, wheel->totalLifeText, 0},
        {&wheel->moneyString, &wheel->totalMoney, &wheel->previousMoney, wheel->totalMoneyText, 0},
        {&wheel->gem1String, &wheel->totalGem1, &wheel->previousGem1, wheel->totalGem1Text, 0},
        {&wheel->gem2String, &wheel->totalGem2, &wheel->previousGem2, wheel->totalGem2Text, 0},
        {&wheel->gem3String, &wheel->totalGem3, &wheel->previousGem3, wheel->totalGem3Text, 0},
        {&wheel->gem4String, &wheel->totalGem4, &wheel->previousGem4, wheel->totalGem4Text, 0}};
    Engine::PreferenceStore* store =
        Engine::PreferenceStore::HasCurrent() ? &Engine::PreferenceStore::Current() : nullptr;
    for (const Stored& row : stored) {
      int value = store && store->HasKey(*row.key) ? store->GetInt(*row.key, row.defaultValue) : row.defaultValue;
      *row.counter = value;
      *row.previous = value;
      row.label->SetText(std::to_string(value));
    }
  }
  // The cost of the last spin, shown by the gold counter from the first spin on.
  wheel->coinsDeltaText = Label(root, "Coins Delta", std::to_string(TURN_COST), 44, RED);
  wheel->coinsDeltaText->horizontalAlign = HorizontalAlign::Left;
  RectOf(wheel->coinsDeltaText)->Place({0.5f, 1.0f}, {-400.0f, -492.0f}, {110, 56});
  Text* minus = Label(&wheel->coinsDeltaText->transform(), "Minus", "-", 44, RED);
  RectOf(minus)->Place({0.0f, 0.5f}, {-16.0f, 0.0f}, {30, 56});
  wheel->coinsDeltaText->gameObject().SetActive(false);

  // The jackpot header: piece 6's reward, shown from the first spin on.
  Image* headerPill = CreateImage(root, "Jackpot", glm::vec4(1.0f, 0.8f, 0.2f, 0.22f), s.pill);
  headerPill->raycastTarget = false;
  RectOf(headerPill)->Place({0.5f, 1.0f}, {0.0f, -470.0f}, {560, 100});
  Text* jackpot = Label(&headerPill->transform(), "Caption", "JACKPOT", 44, GOLD);
  jackpot->horizontalAlign = HorizontalAlign::Left;
  RectOf(jackpot)->Stretch(34, 0, 280, 0);
  wheel->rewardImageHeader = Icon(&headerPill->transform(), "Header Icon", nullptr, {-190.0f, 0.0f}, 76, {1.0f, 0.5f});
  wheel->rewardTextHeader = Label(&headerPill->transform(), "Header Amount", "", 52, WHITE);
  wheel->rewardTextHeader->horizontalAlign = HorizontalAlign::Left;
  RectOf(wheel->rewardTextHeader)->Place({1.0f, 0.5f}, {-30.0f, 0.0f}, {140, 80});
  wheel->rewardImageHeader->gameObject().SetActive(false);
  wheel->rewardTextHeader->gameObject().SetActive(false);
  // The pill shows with its reward, from the first spin on: never a caption beside a blank.
  auto* headerFollower = page->AddComponent<ActiveFollower>();
  headerFollower->watched = {&wheel->rewardTextHeader->gameObject()};
  headerFollower->followers = {&headerPill->gameObject()};
  headerPill->gameObject().SetActive(false);

  // The wheel: a rim, the turning pieces, a hub, and the pointer on top.
  const glm::vec2 centre{0.0f, -68.0f};
  Image* glow = CreateImage(root, "Wheel Glow", glm::vec4(1.0f, 0.75f, 0.2f, 0.25f), s.circle);
  glow->raycastTarget = false;
  RectOf(glow)->Place({0.5f, 0.5f}, centre, {WHEEL_SIZE + 110, WHEEL_SIZE + 110});
  Image* rim = CreateImage(root, "Wheel Rim", {0.99f, 0.83f, 0.3f, 1.0f}, s.circle);
  rim->raycastTarget = false;
  RectOf(rim)->Place({0.5f, 0.5f}, centre, {WHEEL_SIZE + 70, WHEEL_SIZE + 70});
  GameObject* wheelParent = CreateUiObject("Wheel", root);
  RectOf(wheelParent->GetComponent<RectTransform>())->Place({0.5f, 0.5f}, centre, {WHEEL_SIZE, WHEEL_SIZE});
  wheel->WheelParent = wheelParent;
  for (int i = 0; i < 16; ++i) {  // rim lights
    float a = glm::radians(22.5f * static_cast<float>(i));
    Image* bulb = CreateImage(&rim->transform(), "Light " + std::to_string(i + 1),
                              i % 2 ? glm::vec4(1, 1, 1, 1) : glm::vec4(1.0f, 0.45f, 0.2f, 1.0f), s.circle);
    bulb->raycastTarget = false;
    float r = WHEEL_SIZE * 0.5f + 17.0f;
    RectOf(bulb)->Place({0.5f, 0.5f}, {std::cos(a) * r, std::sin(a) * r}, {22, 22});
  }
  Image* hub = CreateImage(root, "Hub", {0.99f, 0.83f, 0.3f, 1.0f}, s.circle);
  hub->raycastTarget = false;
  RectOf(hub)->Place({0.5f, 0.5f}, centre, {150, 150});
  Icon(&hub->transform(), "Hub Coin", RewardIcons::Coin(), {0, 0}, 110);
  Icon(root, "Pointer", RewardIcons::Pointer(), centre + glm::vec2(0.0f, WHEEL_SIZE * 0.5f + 20.0f), 120);

  for (const PieceTuning& tuning : PIECES) {
    PieceFeatures record;
    record.rewardCategory = tuning.category;
    record.backgroundColor = tuning.color;
    record.rewardAmount = tuning.amount;
    record.backgroundSprite = RewardIcons::Wedge(45.0f);
    wheel->PiecesOfWheel.push_back(record);
  }
  wheel->categoryIcons = {{RewardEnum::Gold, RewardIcons::Coin()},
                          {RewardEnum::Life, RewardIcons::Heart()},
                          {RewardEnum::Energy, RewardIcons::Energy()},
                          {RewardEnum::Gem1, RewardIcons::Gem(GEM1_COLOR)},
                          {RewardEnum::Gem2, RewardIcons::Gem(GEM2_COLOR)},
                          {RewardEnum::Gem3, RewardIcons::Gem(GEM3_COLOR)},
                          {RewardEnum::Gem4, RewardIcons::Gem(GEM4_COLOR)},
                          {RewardEnum::Money, RewardIcons::Money()}};
  for (auto& record : wheel->PiecesOfWheel)
    for (const auto& entry : wheel->categoryIcons)
      if (entry.category == record.rewardCategory) record.confetiIcon = entry.rewardIcon;
  wheel->piecePrefab = PiecePrefab();

  // Spin, and the way out when the gold does not allow a spin.
  // Below the rim's glow, with a clear gap.
  wheel->TurnButton = MakeButton(root, s, "Turn Button", "", GREEN, {0.5f, 0.0f}, {0.0f, 290.0f}, {540, 150});
  Text* spin = Label(&wheel->TurnButton->transform(), "Label", "SPIN", 68, WHITE);
  RectOf(spin)->Stretch(0, 38, 0, 0);
  Text* cost = Label(&wheel->TurnButton->transform(), "Cost", std::to_string(TURN_COST) + " gold", 36,
                     glm::vec4(1, 1, 1, 0.85f), false);
  RectOf(cost)->Place({0.5f, 0.0f}, {0.0f, 24.0f}, {300, 46});
  wheel->TurnButton->onClick.Subscribe([wheel] { wheel->TurnWheel(); });
  Button* skip = MakeButton(root, s, "Skip Button", "NO THANKS", glm::vec4(1, 1, 1, 0.18f), {0.5f, 0.0f},
                            {0.0f, 140.0f}, {420, 110}, 44);
  // Leaving without a claim goes on to the next level, as collecting would.
  skip->onClick.Subscribe([wheel] {
    if (!wheel->isStarted && !wheel->Claimed()) EconomyServices::ReplayLevel();
  });

  // The reward popup.
  GameObject* popup = Page(root, "Reward Popup", {0.02f, 0.01f, 0.08f, 0.7f});
  wheel->popupPanel = popup;
  Image* card = Card(&popup->transform(), s, "YOU WON!", {0.0f, 40.0f}, {860, 900}, PINK);
  Image* burst = CreateImage(&card->transform(), "Shine", glm::vec4(1.0f, 0.85f, 0.3f, 0.35f), s.circle);
  burst->raycastTarget = false;
  RectOf(burst)->Place({0.5f, 0.5f}, {0.0f, 90.0f}, {360, 360});
  wheel->rewardImagePopup = Icon(&card->transform(), "Reward Icon", nullptr, {0.0f, 90.0f}, 230);
  wheel->rewardTextPopup = Label(&card->transform(), "Reward Amount", "0", 110, INK);
  RectOf(wheel->rewardTextPopup)->Place({0.5f, 0.5f}, {0.0f, -110.0f}, {700, 130});
  wheel->LuckyWheelRewardClaimButton =
      MakeButton(&card->transform(), s, "Claim Button", "CLAIM", GREEN, {0.5f, 0.0f}, {-190.0f, 110.0f}, {340, 150});
  wheel->LuckyWheelRewardClaimButton->onClick.Subscribe([wheel] { wheel->ClaimReward(); });
  wheel->LuckyWheelReward2xButton =
      VideoButton(&card->transform(), s, "Reward 2x Button", "x3", {0.5f, 0.0f}, {190.0f, 110.0f}, {340, 150});
  wheel->LuckyWheelReward2xButton->onClick.Subscribe([wheel] { wheel->Reward2xButton(); });

  // The confetti burst of the claim, over everything on the page.
  GameObject* confetti = CreateUiObject("Claim Confetti", root);
  RectOf(confetti->GetComponent<RectTransform>())->Place({0.5f, 0.5f}, {0.0f, -100.0f}, {10, 10});
  wheel->confetiEffect = confetti->AddComponent<ConfettiBurst>();
  wheel->confetiEffect->pieceCount = 36;
  wheel->confetiEffect->pieceSize = {70, 70};
  return wheel;
}

GameObject* BuildBigReward(Transform* canvas, const Sprites& s) {
  GameObject* page = Page(canvas, "Big Reward Page", {0.06f, 0.03f, 0.18f, 1.0f});
  auto* bigReward = page->AddComponent<BigRewardScript>();
  Transform* root = &page->transform();
  Image* rays = CreateImage(root, "Glow", glm::vec4(1.0f, 0.8f, 0.25f, 0.1f), s.circle);
  rays->raycastTarget = false;
  RectOf(rays)->Place({0.5f, 0.5f}, {0.0f, 300.0f}, {820, 820});
  Text* title = Label(root, "Title", "CHALLENGE COMPLETE!", 72, GOLD);
  RectOf(title)->Place({0.5f, 1.0f}, {0.0f, -230.0f}, {1040, 130});
  Text* subtitle = Label(root, "Subtitle", "You beat all 30 levels. Here is your big reward!", 44,
                         glm::vec4(1, 1, 1, 0.9f), false);
  subtitle->wrap = true;
  RectOf(subtitle)->Place({0.5f, 1.0f}, {0.0f, -360.0f}, {900, 130});
  // A pile of coins.
  const glm::vec2 pile[] = {{-170, 230}, {170, 230}, {-90, 300}, {90, 300}, {0, 380}, {0, 250}};
  for (std::size_t i = 0; i < std::size(pile); ++i)
    Icon(root, "Coin " + std::to_string(i + 1), RewardIcons::Coin(), pile[i], i == 5 ? 330.0f : 220.0f);
  Image* card = Card(root, s, "BIG REWARD", {0.0f, -330.0f}, {860, 620}, ORANGE);
  Icon(&card->transform(), "Coin", RewardIcons::Coin(), {-230.0f, 60.0f}, 130);
  bigReward->BigRewardCurrencyAmountText = Label(&card->transform(), "Amount", "0", 130, INK);
  bigReward->BigRewardCurrencyAmountText->horizontalAlign = HorizontalAlign::Left;
  RectOf(bigReward->BigRewardCurrencyAmountText)->Place({0.5f, 0.5f}, {90.0f, 60.0f}, {460, 150});
  bigReward->ClaimButton =
      MakeButton(&card->transform(), s, "Claim Button", "CLAIM", GREEN, {0.5f, 0.0f}, {0.0f, 70.0f}, {520, 160}, 68);
  bigReward->ClaimButton->onClick.Subscribe([bigReward] { bigReward->BigRewardCurrencyClaimButton(); });
  return page;
}

GameObject* BuildScratchCard(Transform* canvas, const Sprites& s) {
  GameObject* page = Page(canvas, "Scratch Card Page");
  Image* card = Card(&page->transform(), s, "SCRATCH CARD", {0.0f, 0.0f}, {860, 980}, BLUE);
  Image* area = CreateImage(&card->transform(), "Scratch Area", {0.72f, 0.72f, 0.78f, 1.0f}, s.card);
  area->raycastTarget = false;
  RectOf(area)->Place({0.5f, 0.5f}, {0.0f, 60.0f}, {700, 480});
  for (int i = 0; i < 3; ++i)
    Icon(&area->transform(), "Mark " + std::to_string(i + 1), RewardIcons::Star(), {-220.0f + 220.0f * i, 40.0f}, 120)
        ->color = glm::vec4(1, 1, 1, 0.45f);
  Text* hint = Label(&area->transform(), "Hint", "Scratch here", 52, glm::vec4(0.35f, 0.35f, 0.42f, 1.0f));
  RectOf(hint)->Place({0.5f, 0.0f}, {0.0f, 90.0f}, {600, 80});
  Button* close = MakeButton(&card->transform(), s, "Close Button", "CLOSE", MUTED, {0.5f, 0.0f}, {0.0f, 100.0f},
                             {420, 140});
  close->onClick.Subscribe([page] { page->SetActive(false); });
  return page;
}

struct ShopParts {
  GameObject* holder = nullptr;
  GameObject* skins = nullptr;
  GameObject* explosions = nullptr;
};

ShopParts BuildShop(Transform* canvas, const Sprites& s) {
  ShopParts parts;
  parts.holder = Page(canvas, "Shop Panel Holder", {0.1f, 0.08f, 0.24f, 1.0f});
  Transform* root = &parts.holder->transform();
  auto* shop = parts.holder->AddComponent<ShopScript>();
  Text* title = Label(root, "Title", "SHOP", 110, GOLD);
  RectOf(title)->Place({0.5f, 1.0f}, {0.0f, -110.0f}, {800, 150});

  // The free-coins offer at the top of the shop.
  Image* offer = CreateImage(root, "Free Coins", glm::vec4(1, 1, 1, 0.1f), s.card);
  offer->raycastTarget = false;
  RectOf(offer)->Place({0.5f, 1.0f}, {0.0f, -300.0f}, {960, 230});
  Icon(&offer->transform(), "Coin", RewardIcons::Coin(), {40.0f, 0.0f}, 150, {0.0f, 0.5f});
  Text* reward = Label(&offer->transform(), "Reward Amount", "+0", 72, GOLD);
  reward->horizontalAlign = HorizontalAlign::Left;
  RectOf(reward)->Place({0.0f, 0.5f}, {0.0f, 0.5f}, {210.0f, 24.0f}, {260, 100});
  Text* note = Label(&offer->transform(), "Note", "free coins", 38, glm::vec4(1, 1, 1, 0.7f), false);
  note->horizontalAlign = HorizontalAlign::Left;
  RectOf(note)->Place({0.0f, 0.5f}, {0.0f, 0.5f}, {212.0f, -46.0f}, {260, 50});
  Button* watch = VideoButton(&offer->transform(), s, "Watch Video Button", "WATCH", {1.0f, 0.5f}, {-30.0f, 0.0f},
                              {380, 150});
  Text* watchReward = Label(&watch->transform(), "Reward", "+0", 34, glm::vec4(1, 1, 1, 0.9f));
  RectOf(watchReward)->Place({0.5f, 0.0f}, {60.0f, 16.0f}, {200, 40});
  RectOf(watch->transform().Find("Label")->gameObject().GetComponent<Text>())->Stretch(146, 40, 16, 6);
  watch->onClick.Subscribe([shop] { shop->ShopCoinRewardForWatchAdButton(); });
  shop->ShopCoinRewardForWatchAdText = {reward, watchReward};

  // TODO(shop): the skin and smash-effect pages get their slots when the rest of the shop lands.
  auto shelf = [&](const std::string& name, const std::string& caption, float y) {
    Image* panel = CreateImage(root, name, glm::vec4(1, 1, 1, 0.08f), s.card);
    panel->raycastTarget = false;
    RectOf(panel)->Place({0.5f, 1.0f}, {0.0f, y}, {960, 470});
    Text* heading = Label(&panel->transform(), "Heading", caption, 54, WHITE);
    heading->horizontalAlign = HorizontalAlign::Left;
    RectOf(heading)->Place({0.0f, 1.0f}, {0.0f, 1.0f}, {40.0f, -24.0f}, {600, 70});
    for (int i = 0; i < 4; ++i) {
      Image* slot = CreateImage(&panel->transform(), "Slot " + std::to_string(i + 1), glm::vec4(1, 1, 1, 0.1f), s.card);
      slot->raycastTarget = false;
      RectOf(slot)->Place({0.5f, 0.0f}, {-345.0f + 230.0f * i, 60.0f}, {200, 250});
      Image* ball = CreateImage(&slot->transform(), "Preview", glm::vec4(1, 1, 1, 0.16f), s.circle);
      ball->raycastTarget = false;
      RectOf(ball)->Place({0.5f, 0.5f}, {0.0f, 10.0f}, {130, 130});
    }
    panel->gameObject().SetActive(false);
    return &panel->gameObject();
  };
  parts.skins = shelf("Skins Shop Panel", "Ball skins", -580.0f);
  parts.explosions = shelf("Explosions Shop Panel", "Smash effects", -1090.0f);

  Button* close = MakeButton(root, s, "Close Button", "CLOSE", MUTED, {0.5f, 0.0f}, {0.0f, 150.0f}, {440, 140});
  close->onClick.Subscribe([] {
    if (auto* controller = MyGameControllerScript::instance) controller->CloseShopPanelHolder();
  });
  return parts;
}

struct ChallengeParts {
  GameObject* page = nullptr;
  GameObject* failed = nullptr;
};

ChallengeParts BuildChallenge(Transform* canvas, const Sprites& s) {
  ChallengeParts parts;
  parts.page = Page(canvas, "Challenge Page");
  // PLAY follows the rules closely; the failed notice is a banner above the card, so the card
  // looks the same with and without it.
  Image* card = Card(&parts.page->transform(), s, "30 LEVEL CHALLENGE", {0.0f, -90.0f}, {900, 960});
  Transform* root = &card->transform();
  Text* goal = Label(root, "Goal", "Beat 30 levels with 5 lives and win the big reward of up to 2,499 coins!", 46,
                     INK, false);
  goal->wrap = true;
  RectOf(goal)->Place({0.5f, 1.0f}, {0.0f, -210.0f}, {760, 180});
  for (int i = 0; i < MyGameControllerScript::CHALLENGE_LIVES; ++i)
    Icon(root, "Heart " + std::to_string(i + 1), RewardIcons::Heart(), {-280.0f + 140.0f * i, 10.0f}, 120);
  Text* rules = Label(root, "Rules", "Each lost level costs a life.\nLose all five to start over.",
                      38, MUTED, false);
  rules->wrap = true;
  RectOf(rules)->Place({0.5f, 0.5f}, {0.0f, -150.0f}, {780, 120});

  Image* failed = CreateImage(root, "Challenge Failed Notice", RED, s.card);
  failed->raycastTarget = false;
  RectOf(failed)->Place({0.5f, 1.0f}, {0.5f, 0.0f}, {0.0f, 40.0f}, {820, 170});
  Text* failedTitle = Label(&failed->transform(), "Title", "CHALLENGE FAILED", 52, WHITE);
  RectOf(failedTitle)->Place({0.5f, 1.0f}, {0.0f, -22.0f}, {740, 66});
  Text* failedText =
      Label(&failed->transform(), "Text", "All lives lost - back to level 1", 38, glm::vec4(1, 1, 1, 0.9f), false);
  RectOf(failedText)->Place({0.5f, 0.0f}, {0.0f, 24.0f}, {740, 56});
  failed->gameObject().SetActive(false);
  parts.failed = &failed->gameObject();

  Button* play = MakeButton(root, s, "Play Button", "PLAY", GREEN, {0.5f, 0.0f}, {0.0f, 70.0f}, {480, 150}, 64);
  GameObject* page = parts.page;
  GameObject* notice = parts.failed;
  play->onClick.Subscribe([page, notice] {
    notice->SetActive(false);
    page->SetActive(false);
  });
  return parts;
}

GameObject* BuildLoadingScreen(Transform* canvas, const Sprites& s) {
  GameObject* page = Page(canvas, "Loading Screen", {0.09f, 0.06f, 0.22f, 1.0f});
  Icon(&page->transform(), "Coin", RewardIcons::Coin(), {0.0f, 120.0f}, 220);
  Text* text = Label(&page->transform(), "Text", "Loading...", 64, WHITE);
  RectOf(text)->Place({0.5f, 0.5f}, {0.0f, -80.0f}, {800, 100});
  (void)s;
  return page;
}

GameObject* BuildConfettiLayer(Transform* canvas) {
  GameObject* layer = CreateUiObject("Coin Confetti Rain", canvas);
  RectOf(layer->GetComponent<RectTransform>())->Stretch();
  auto* rain = layer->AddComponent<ConfettiBurst>();
  rain->rain = true;
  rain->pieceCount = 46;
  rain->pieceSize = {78, 78};
  rain->speedRange = {420.0f, 780.0f};
  rain->SetTexture(RewardIcons::Coin());
  rain->colors = {glm::vec4(1.0f), glm::vec4(1.0f, 0.93f, 0.8f, 1.0f)};
  layer->SetActive(false);
  return layer;
}

// The win panel's reward groups (hidden until the win routine picks one).
struct WinParts {
  GameObject* wheelGroup = nullptr;
  GameObject* scratchGroup = nullptr;
  GameObject* bigRewardGroup = nullptr;
  GameObject* coinsGroup = nullptr;
  Text* levelCompleted = nullptr;
  Text* coins = nullptr;
  Button* collect = nullptr;
  GameObject* multiply = nullptr;
};

// Each group is a card of its own over the lower part of the win panel, where the panel's own
// buttons are: while the reward is offered, collecting it is the way on.
WinParts BuildWinGroups(Transform* winPanel, const Sprites& s, MyGameControllerScript* controller,
                        Text* panelLevelLabel) {
  WinParts parts;
  GameObject* area = CreateUiObject("Economy Rewards", winPanel);
  RectOf(area->GetComponent<RectTransform>())->Stretch();
  Transform* root = &area->transform();

  if (panelLevelLabel) {
    parts.levelCompleted = panelLevelLabel;
  } else {
    parts.levelCompleted = Label(root, "Level Completed Text", "Level 1", 96, GOLD);
    RectOf(parts.levelCompleted)->Place({0.5f, 0.5f}, {0.0f, 130.0f}, {900, 130});
  }

  auto group = [&](const std::string& name, const std::string& caption) {
    GameObject* g = CreateUiObject(name, root);
    RectOf(g->GetComponent<RectTransform>())->Stretch();
    Image* shadow = CreateImage(&g->transform(), "Card Shadow", glm::vec4(1, 1, 1, 0.55f), s.shadow);
    shadow->raycastTarget = false;
    RectOf(shadow)->Place({0.5f, 0.5f}, {0.0f, -404.0f}, {980, 490});
    Image* card = CreateImage(&g->transform(), "Card", CARD, s.card);
    card->raycastTarget = true;  // the panel's own buttons under it take no presses
    RectOf(card)->Place({0.5f, 0.5f}, {0.0f, -390.0f}, {920, 430});
    Text* heading = Label(&card->transform(), "Caption", caption, 46, MUTED);
    RectOf(heading)->Place({0.5f, 1.0f}, {0.0f, -26.0f}, {860, 60});
    g->SetActive(false);
    return std::pair{g, &card->transform()};
  };

  // Until the win routine picks the reward (a moment after the panel opens), a card of the same
  // size already stands where the reward will be: the panel's own buttons under it never show
  // for a moment and then vanish under a card.
  auto [waiting, waitingCard] = group("Reward Coming", "YOUR REWARD");
  for (int i = 0; i < 3; ++i)
    Icon(waitingCard, "Coin " + std::to_string(i + 1), RewardIcons::Coin(), {-130.0f + 130.0f * i, -20.0f}, 100)
        ->color = glm::vec4(1, 1, 1, 0.35f);
  waiting->SetActive(true);

  auto [coinsGroup, coinsCard] = group("Default Win Coin Reward", "YOUR REWARD");
  parts.coinsGroup = coinsGroup;
  {
    Image* pill = CreateImage(coinsCard, "Reward Pill", {0.93f, 0.92f, 0.98f, 1.0f}, s.pill);
    pill->raycastTarget = false;
    RectOf(pill)->Place({0.5f, 1.0f}, {0.0f, -96.0f}, {440, 120});
    Icon(&pill->transform(), "Coin", RewardIcons::Coin(), {24.0f, 0.0f}, 96, {0.0f, 0.5f});
    parts.coins = Label(&pill->transform(), "Level Complete Coins", "0", 80, INK);
    RectOf(parts.coins)->Stretch(130, 0, 30, 0);
    parts.collect =
        MakeButton(coinsCard, s, "Collect Button", "COLLECT", GREEN, {0.5f, 0.0f}, {-215.0f, 36.0f}, {400, 150}, 58);
    parts.collect->onClick.Subscribe([controller] { controller->CoinsCollectButton(); });
    Button* multiply = VideoButton(coinsCard, s, "Collect x3 Button", "x3 COINS", {0.5f, 0.0f}, {215.0f, 36.0f},
                                   {400, 150});
    multiply->onClick.Subscribe([controller] { controller->CoinsCollectMultiplyerButton(); });
    parts.multiply = &multiply->gameObject();
  }
  auto bigButton = [&](Transform* card, const std::string& name, const std::string& label, glm::vec4 color) {
    Button* b = MakeButton(card, s, name, label, color, {0.5f, 0.0f}, {0.0f, 60.0f}, {780, 190}, 52);
    return b;
  };
  auto [wheelGroup, wheelCard] = group("Start Lucky Wheel", "TRY YOUR LUCK");
  parts.wheelGroup = wheelGroup;
  Icon(wheelCard, "Wheel Icon", RewardIcons::Star(), {0.0f, 72.0f}, 80)->color = PINK;
  bigButton(wheelCard, "Lucky Wheel Button", "SPIN THE LUCKY WHEEL", PINK)->onClick.Subscribe([controller] {
    controller->StartLuckyWheelButton();
  });
  auto [scratchGroup, scratchCard] = group("Start Scratch Card", "TRY YOUR LUCK");
  parts.scratchGroup = scratchGroup;
  bigButton(scratchCard, "Scratch Card Button", "SCRATCH CARD", BLUE)->onClick.Subscribe([controller] {
    controller->StartScratchCardButton();
  });
  auto [bigGroup, bigCard] = group("Start Big Reward", "ALL 30 LEVELS BEATEN!");
  parts.bigRewardGroup = bigGroup;
  Icon(bigCard, "Coin", RewardIcons::Coin(), {0.0f, 72.0f}, 90);
  bigButton(bigCard, "Big Reward Button", "CLAIM BIG REWARD", ORANGE)->onClick.Subscribe([controller] {
    controller->ShowBigRewardButton();
  });
  auto* follower = area->AddComponent<ActiveFollower>();
  follower->watched = {coinsGroup, wheelGroup, scratchGroup, bigGroup};
  follower->followers = {waiting};
  follower->whileNoneActive = true;
  return parts;
}

// A win panel of the economy's own, for a scene without the interface controller.
GameObject* BuildOwnWinPanel(Transform* canvas) {
  GameObject* panel = Page(canvas, "Win Panel", {0.05f, 0.04f, 0.16f, 0.85f});
  Text* title = Label(&panel->transform(), "Title", "LEVEL COMPLETE!", 96, WHITE);
  RectOf(title)->Place({0.5f, 0.5f}, {0.0f, 300.0f}, {1000, 140});
  Icon(&panel->transform(), "Star", RewardIcons::Star(), {0.0f, 520.0f}, 220)->color = GOLD;
  return panel;
}

void BuildGameEconomyPanels(Engine::Scene& scene) {
  Sprites s;
  UIController* ui = nullptr;
  for (GameObject* root : scene.RootObjects())
    if (!ui) ui = root->GetComponentInChildren<UIController>(true);

  GameObject* controllerObject = GameObject::Create("MyGameController");
  auto* controller = controllerObject->AddComponent<MyGameControllerScript>();
  auto* sounds = controllerObject->AddComponent<MySoundController>();
  auto* confetti = controllerObject->AddComponent<ConfettiRain>();
  auto clip = [](const char* file) -> std::shared_ptr<const Engine::Audio::AudioClip> {
    return Engine::Audio::AudioClip::Load(Engine::Content::Path(std::string("sounds/") + file).string());
  };
  sounds->CoinsCollectSoundFX = clip("coins_collect.ogg");
  sounds->ReviveSoundFX = clip("revive.ogg");
  sounds->CoinsMultipliedSoundFX = clip("coins_multiplied.ogg");
  sounds->ButtonClickSoundFX = clip("button_click.wav");

  Canvas* canvas = CreateCanvas("Economy Canvas");
  canvas->sortingOrder = 10;
  Transform* root = &canvas->transform();

  // ---- the challenge read-outs over the game: lives, level of 30, frame rate, shop ----
  Image* livesPill = CreateImage(root, "Lives", glm::vec4(0.1f, 0.08f, 0.25f, 0.45f), s.pill);
  livesPill->raycastTarget = false;
  RectOf(livesPill)->Place({0.0f, 1.0f}, {0.0f, 1.0f}, {36.0f, -60.0f}, {390, 96});
  for (int i = 0; i < MyGameControllerScript::CHALLENGE_LIVES; ++i) {
    Image* heart = Icon(&livesPill->transform(), "Life " + std::to_string(i + 1), RewardIcons::Heart(),
                        {28.0f + 68.0f * i, 0.0f}, 62, {0.0f, 0.5f});
    controller->LivesImagesGO.push_back(&heart->gameObject());
  }
  // The coin balance, top right: the backend client finds it in the scene whenever the backend
  // answers a credit, a debit or an inventory fetch, and it counts to the new balance. Until
  // the first answer of this scene it shows the last balance the backend returned.
  Image* coinPill = CreateImage(root, "Coin Balance", glm::vec4(0.1f, 0.08f, 0.25f, 0.45f), s.pill);
  coinPill->raycastTarget = false;
  RectOf(coinPill)->Place({1.0f, 1.0f}, {1.0f, 1.0f}, {-36.0f, -60.0f}, {330, 96});
  Icon(&coinPill->transform(), "Coin", RewardIcons::Coin(), {10.0f, 0.0f}, 80, {0.0f, 0.5f});
  auto* currency = coinPill->gameObject().AddComponent<CurrencyManager>();
  int known = MyPlayfabAPI::instance ? MyPlayfabAPI::instance->CoinsBalance() : 0;
  currency->coinCurrencyText = Label(&coinPill->transform(), "Coin Currency Text", std::to_string(known), 56, WHITE);
  currency->coinCurrencyText->horizontalAlign = HorizontalAlign::Right;
  RectOf(currency->coinCurrencyText)->Stretch(100, 0, 30, 0);

  controller->LevelText = Label(root, "Challenge Level", "1 / 30", 44, WHITE);
  controller->LevelText->horizontalAlign = HorizontalAlign::Left;
  RectOf(controller->LevelText)->Place({0.0f, 1.0f}, {0.0f, 1.0f}, {56.0f, -166.0f}, {360, 60});
  controller->FPSText = Label(root, "FPS", "", 28, glm::vec4(1, 1, 1, 0.6f), false);
  controller->FPSText->horizontalAlign = HorizontalAlign::Left;
  RectOf(controller->FPSText)->Place({0.0f, 0.0f}, {0.0f, 0.0f}, {24.0f, 16.0f}, {240, 40});
  Button* shopButton = MakeButton(root, s, "Shop Button", "SHOP", ORANGE, {1.0f, 1.0f}, {0.0f, 0.0f}, {210, 96}, 44);
  RectOf(shopButton)->Place({1.0f, 1.0f}, {1.0f, 1.0f}, {-36.0f, -180.0f}, {210, 96});
  shopButton->onClick.Subscribe([controller] { controller->OpenShopPanelHolder(); });

  // ---- the win panel's reward groups ----
  GameObject* winPanel = ui && ui->winPanel ? ui->winPanel : BuildOwnWinPanel(root);
  WinParts win = BuildWinGroups(&winPanel->transform(), s, controller, ui ? ui->levelText : nullptr);
  controller->StartLuckyWheelButtonSetupGameObject = win.wheelGroup;
  controller->StartScratchCardButtonSetupGameObject = win.scratchGroup;
  controller->StartBigRewardButtonSetupGameObject = win.bigRewardGroup;
  controller->DefaultWinCoinRewardSetupGameObject = win.coinsGroup;
  controller->LevelCompletedText = win.levelCompleted;
  controller->LevelCompleteCoinsRewardText = win.coins;
  controller->WinScreenCoinsCollectButton = win.collect;
  controller->WinScreenCoinsCollectMultiplyerButton = win.multiply;

  // ---- pages, back to front ----
  GameObject* wheelPage = nullptr;
  BuildLuckyWheel(root, s, wheelPage);
  controller->LuckyWheel = wheelPage;
  controller->BigRewardCurrencyPage = BuildBigReward(root, s);
  controller->ScratchCard = BuildScratchCard(root, s);
  ShopParts shop = BuildShop(root, s);
  controller->ShopPanelHolder = shop.holder;
  controller->SkinsShopPanel = shop.skins;
  controller->ExplosionsShopPanel = shop.explosions;
  ChallengeParts challenge = BuildChallenge(root, s);
  controller->ChallengePage = challenge.page;
  controller->ChallengeFailedPage = challenge.failed;
  controller->LoadingScreen = BuildLoadingScreen(root, s);
  confetti->CoinConfettiRainPanel = BuildConfettiLayer(root);
}

}  // namespace

RINGFALL_SCENE_EXTENSION("Game", 10, BuildGameEconomyPanels);
