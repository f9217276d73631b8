// The coin economy's part of the game scene: the challenge page and its failed notice, the
// lives and level labels, the reward groups of the win panel, the lucky wheel, the big-reward
// page, the scratch-card page, the shop panel (ShopPanel), the loading cover
// of the shop warm-up, the coin confetti layer and the app layer's sound effects. Built after
// the game scene's own builder; the win groups go into the interface controller's win panel
// when the scene has one, else into a win panel of their own.
//
// Sections: palette and helpers · wheel tuning · pages · the builder.

#include <array>
#include <string>
#include <vector>

#include "app/SceneCatalog.h"
#include "app/scenes/CoinFlight.h"
#include "app/scenes/ShellSceneParts.h"
#include "app/scenes/ShopPanel.h"
#include "app/scenes/WinPanel.h"
#include "app/ui/Builders.h"
#include "app/ui/Flash.h"
#include "economy/ActiveFollower.h"
#include "economy/BigRewardScript.h"
#include "app/DeveloperOptions.h"
#include "economy/ConfettiBurst.h"
#include "economy/ConfettiRain.h"
#include "economy/CurrencyManager.h"
#include "economy/EconomyServices.h"
#include "economy/FortuneWheelManager.h"
#include "economy/KeepUpright.h"
#include "economy/MyGameControllerScript.h"
#include "economy/MyPlayfabAPI.h"
#include "economy/MySoundController.h"
#include "economy/PieceObject.h"
#include "gameplay/UIController.h"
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

// ---- helpers: the kit's builders, as these pages use them ----------------------------------

using Kit::Label;
using Sprites = Kit::Shapes;

// Every button of these pages clicks (the switch that mutes game sounds applies).
Button* Clicking(Button* button) {
  button->onClick.Subscribe([] {
    if (MySoundController::instance) MySoundController::instance->PlayButtonClickSoundFX();
  });
  return button;
}

Button* MakeButton(Transform* parent, const Sprites&, const std::string& name, const std::string& label,
                   glm::vec4 color, glm::vec2 anchor, glm::vec2 position, glm::vec2 size, float fontSize = 56) {
  return Clicking(Kit::PrimaryButton(parent, name, label, color, anchor, position, size, fontSize));
}

Button* VideoButton(Transform* parent, const Sprites&, const std::string& name, const std::string& label,
                    glm::vec2 anchor, glm::vec2 position, glm::vec2 size) {
  return Clicking(Kit::VideoButton(parent, name, label, anchor, position, size));
}

Image* Card(Transform* parent, const Sprites&, const std::string& title, glm::vec2 position, glm::vec2 size,
            glm::vec4 header) {
  return Kit::HeaderCard(parent, "Card", title, position, size, header);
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

Engine::PrefabRef PiecePrefab() {
  return Engine::MakePrefab("Wheel Piece", [](GameObject& root) {
    root.SetLayer(5);
    root.AddComponent<RectTransform>()->Stretch();
    auto* piece = root.AddComponent<PieceObject>();
    // The wedge points at the piece's own left: the pointer above the wheel then sits where a
    // piece's layout angle plus the wheel's rest angle is 270 degrees.
    piece->backgroundImage =
        CreateImage(&root.transform(), "Background", Kit::Colors().white, Kit::IconSprite(Kit::IconId::WheelWedge));
    piece->backgroundImage->raycastTarget = false;
    RectOf(piece->backgroundImage)->Stretch();
    // The content sits out along the piece's axis and stays upright on every piece, also
    // while the wheel turns: no number is ever read upside down.
    GameObject* content = CreateUiObject("Content", &root.transform());
    RectOf(content->GetComponent<RectTransform>())->Place({0.5f, 0.5f}, {-WHEEL_SIZE * 0.335f, 0.0f}, {180, 200});
    content->AddComponent<KeepUpright>();
    piece->rewardIcon = Kit::IconSlot(&content->transform(), "Icon", {0.0f, 28.0f}, 90);
    piece->rewardAmount = Label(&content->transform(), "Amount", "0", 48, Kit::Colors().white);
    RectOf(piece->rewardAmount)->Place({0.5f, 0.5f}, {0.0f, -52.0f}, {180, 60});
  });
}

// ---- pages ----------------------------------------------------------------------------------

struct CounterRow {
  RewardEnum category;
  Kit::IconId icon;
};

FortuneWheelManager* BuildLuckyWheel(Transform* canvas, const Sprites& s, GameObject*& page, const Text* balance) {
  page = Kit::Page(canvas, "Lucky Wheel Page", Kit::Colors().night);
  Transform* root = &page->transform();
  auto* wheel = page->AddComponent<FortuneWheelManager>();
  wheel->turnCost = TURN_COST;

  // The coin balance where the HUD has it; the wheel's spin gold where the HUD has the lives.
  Kit::BalancePill(root, "Coin Balance", "Coin Balance Value", balance);
  Text* title = Label(root, "Title", "wheel.title", 104, Kit::Colors().gold);
  RectOf(title)->Place({0.5f, 1.0f}, {0.0f, -190.0f}, {1000, 140});

  // The spin gold: what a spin costs is paid from it, so it is the one counter shown, with its
  // own star and caption (the coin icon means the coin balance alone).
  {
    Image* pill = Kit::Pill(root, "Spin Gold", Kit::Colors().hudPill, {0.0f, 1.0f}, {36.0f, -60.0f}, {440, 96});
    Kit::Icon(&pill->transform(), "Icon", Kit::IconId::Star, {14.0f, 0.0f}, 72, {0.0f, 0.5f});
    Text* caption = Label(&pill->transform(), "Caption", "wheel.spin_gold", 28, Kit::Colors().softText);
    caption->horizontalAlign = HorizontalAlign::Left;
    RectOf(caption)->Stretch(96, 0, 180, 0);
    Text* value = Label(&pill->transform(), "Value", "0", 52, Kit::Colors().white);
    value->horizontalAlign = HorizontalAlign::Right;
    RectOf(value)->Stretch(270, 0, 28, 0);
    wheel->Counter(RewardEnum::Gold).text = value;
  }
  // The other seven counters feed nothing and are kept (and counted) off screen.
  GameObject* unused = Kit::Group(root, "Unused Counters");
  unused->SetActive(false);
  const std::array<CounterRow, 7> rows{{{RewardEnum::Energy, Kit::IconId::Energy},
                                        {RewardEnum::Life, Kit::IconId::Gem4},
                                        {RewardEnum::Money, Kit::IconId::Money},
                                        {RewardEnum::Gem1, Kit::IconId::Gem1},
                                        {RewardEnum::Gem2, Kit::IconId::Gem2},
                                        {RewardEnum::Gem3, Kit::IconId::Gem3},
                                        {RewardEnum::Gem4, Kit::IconId::Gem4}}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Image* pill = CreateImage(&unused->transform(), "Counter " + std::to_string(i + 2),
                              Kit::WithAlpha(Kit::Colors().white, 0.14f), s.pill);
    pill->raycastTarget = false;
    RectOf(pill)->Place({0.5f, 1.0f}, {0.0f, -250.0f}, {240, 90});
    Kit::Icon(&pill->transform(), "Icon", rows[i].icon, {40.0f, 0.0f}, 70, {0.0f, 0.5f});
    Text* value = Label(&pill->transform(), "Value", "0", 46, Kit::Colors().white);
    value->horizontalAlign = HorizontalAlign::Right;
    RectOf(value)->Stretch(80, 0, 22, 0);
    wheel->Counter(rows[i].category).text = value;
  }
  // The counters start from their stored values (first run: the defaults), so the page shows
  // them at once when it opens and a label counts only when a spin or a claim changes it.
  {
    Engine::PreferenceStore* store =
        Engine::PreferenceStore::HasCurrent() ? &Engine::PreferenceStore::Current() : nullptr;
    for (RewardEnum category : REWARD_CATEGORIES) {
      RewardCounter& counter = wheel->Counter(category);
      int value = store && store->HasKey(counter.key) ? store->GetInt(counter.key, counter.defaultValue)
                                                      : counter.defaultValue;
      counter.total = value;
      counter.previous = value;
      if (counter.text) counter.text->SetText(std::to_string(value));
    }
  }
  // The cost of the last spin, right beside the spin gold it came from, from the first spin on.
  wheel->coinsDeltaText = Label(root, "Coins Delta", std::to_string(TURN_COST), 44, Kit::Colors().red);
  wheel->coinsDeltaText->horizontalAlign = HorizontalAlign::Left;
  RectOf(wheel->coinsDeltaText)->Place({0.0f, 1.0f}, {0.0f, 1.0f}, {510.0f, -80.0f}, {110, 56});
  Text* minus = Label(&wheel->coinsDeltaText->transform(), "Minus", "-", 44, Kit::Colors().red);
  RectOf(minus)->Place({0.0f, 0.5f}, {-16.0f, 0.0f}, {30, 56});
  wheel->coinsDeltaText->gameObject().SetActive(false);

  // The jackpot header: piece 6's reward, shown from the first spin on.
  Image* headerPill = CreateImage(root, "Jackpot", Kit::WithAlpha(Kit::Colors().gold, 0.22f), s.pill);
  headerPill->raycastTarget = false;
  RectOf(headerPill)->Place({0.5f, 1.0f}, {0.0f, -470.0f}, {560, 100});
  Text* jackpot = Label(&headerPill->transform(), "Caption", "wheel.jackpot", 44, Kit::Colors().gold);
  jackpot->horizontalAlign = HorizontalAlign::Left;
  RectOf(jackpot)->Stretch(34, 0, 280, 0);
  wheel->rewardImageHeader = Kit::IconSlot(&headerPill->transform(), "Header Icon", {-190.0f, 0.0f}, 76, {1.0f, 0.5f});
  wheel->rewardTextHeader = Label(&headerPill->transform(), "Header Amount", "", 52, Kit::Colors().white);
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
  Image* glow = CreateImage(root, "Wheel Glow", Kit::WithAlpha(Kit::Colors().gold, 0.25f), s.circle);
  glow->raycastTarget = false;
  RectOf(glow)->Place({0.5f, 0.5f}, centre, {WHEEL_SIZE + 110, WHEEL_SIZE + 110});
  Image* rim = CreateImage(root, "Wheel Rim", Kit::Lighter(Kit::Colors().gold, 0.17f), s.circle);
  rim->raycastTarget = false;
  RectOf(rim)->Place({0.5f, 0.5f}, centre, {WHEEL_SIZE + 70, WHEEL_SIZE + 70});
  GameObject* wheelParent = CreateUiObject("Wheel", root);
  RectOf(wheelParent->GetComponent<RectTransform>())->Place({0.5f, 0.5f}, centre, {WHEEL_SIZE, WHEEL_SIZE});
  wheel->WheelParent = wheelParent;
  for (int i = 0; i < 16; ++i) {  // rim lights
    float a = glm::radians(22.5f * static_cast<float>(i));
    Image* bulb = CreateImage(&rim->transform(), "Light " + std::to_string(i + 1),
                              i % 2 ? Kit::Colors().white : glm::vec4(1.0f, 0.45f, 0.2f, 1.0f), s.circle);
    bulb->raycastTarget = false;
    float r = WHEEL_SIZE * 0.5f + 17.0f;
    RectOf(bulb)->Place({0.5f, 0.5f}, {std::cos(a) * r, std::sin(a) * r}, {22, 22});
  }
  Image* hub = CreateImage(root, "Hub", Kit::Lighter(Kit::Colors().gold, 0.17f), s.circle);
  hub->raycastTarget = false;
  RectOf(hub)->Place({0.5f, 0.5f}, centre, {150, 150});
  Kit::Icon(&hub->transform(), "Hub Coin", Kit::IconId::Coin, {0, 0}, 110);
  Kit::Icon(root, "Pointer", Kit::IconId::Pointer, centre + glm::vec2(0.0f, WHEEL_SIZE * 0.5f + 20.0f), 120);

  for (const PieceTuning& tuning : PIECES) {
    PieceFeatures record;
    record.rewardCategory = tuning.category;
    record.backgroundColor = tuning.color;
    record.rewardAmount = tuning.amount;
    record.backgroundSprite = Kit::IconSprite(Kit::IconId::WheelWedge);
    wheel->PiecesOfWheel.push_back(record);
  }
  // The "life" prize is shown as a gem: hearts on this screen would read as the challenge's lives.
  wheel->categoryIcons = {{RewardEnum::Gold, Kit::IconSprite(Kit::IconId::Coin)},
                          {RewardEnum::Life, Kit::IconSprite(Kit::IconId::Gem4)},
                          {RewardEnum::Energy, Kit::IconSprite(Kit::IconId::Energy)},
                          {RewardEnum::Gem1, Kit::IconSprite(Kit::IconId::Gem1)},
                          {RewardEnum::Gem2, Kit::IconSprite(Kit::IconId::Gem2)},
                          {RewardEnum::Gem3, Kit::IconSprite(Kit::IconId::Gem3)},
                          {RewardEnum::Gem4, Kit::IconSprite(Kit::IconId::Gem4)},
                          {RewardEnum::Money, Kit::IconSprite(Kit::IconId::Money)}};
  for (auto& record : wheel->PiecesOfWheel)
    for (const auto& entry : wheel->categoryIcons)
      if (entry.category == record.rewardCategory) record.confetiIcon = entry.rewardIcon;
  wheel->piecePrefab = PiecePrefab();

  // Spin, and the way out when the gold does not allow a spin.
  // Below the rim's glow, with a clear gap.
  wheel->TurnButton =
      MakeButton(root, s, "Turn Button", "", Kit::Colors().green, {0.5f, 0.0f}, {0.0f, 290.0f}, {540, 150});
  Text* spin = Label(&wheel->TurnButton->transform(), "Label", "wheel.spin", 68, Kit::Colors().white);
  RectOf(spin)->Stretch(0, 48, 0, 0);  // clear of the cost line, marks below the word too
  Text* cost = Label(&wheel->TurnButton->transform(), "Cost", "", 36, Kit::WithAlpha(Kit::Colors().white, 0.85f), false);
  Kit::Words(cost, "wheel.cost", std::to_string(TURN_COST));
  RectOf(cost)->Place({0.5f, 0.0f}, {0.0f, 24.0f}, {300, 46});
  wheel->TurnButton->onClick.Subscribe([wheel] { wheel->TurnWheel(); });
  Button* skip = MakeButton(root, s, "Skip Button", "wheel.no_thanks", Kit::WithAlpha(Kit::Colors().white, 0.18f),
                            {0.5f, 0.0f}, {0.0f, 140.0f}, {420, 110}, 44);
  // Leaving without a claim goes on to the next level, as collecting would.
  skip->onClick.Subscribe([wheel] {
    if (!wheel->isStarted && !wheel->Claimed()) EconomyServices::ReplayLevel();
  });

  // The reward popup.
  GameObject* popup = Kit::Page(root, "Reward Popup");
  wheel->popupPanel = popup;
  Image* card = Card(&popup->transform(), s, "wheel.you_won", {0.0f, 40.0f}, {860, 900}, Kit::Colors().pink);
  Image* burst =
      CreateImage(&card->transform(), "Shine", Kit::WithAlpha(Kit::Lighter(Kit::Colors().gold, 0.2f), 0.35f), s.circle);
  burst->raycastTarget = false;
  RectOf(burst)->Place({0.5f, 0.5f}, {0.0f, 90.0f}, {360, 360});
  wheel->rewardImagePopup = Kit::IconSlot(&card->transform(), "Reward Icon", {0.0f, 90.0f}, 230);
  wheel->rewardTextPopup = Label(&card->transform(), "Reward Amount", "0", 110, Kit::Colors().ink);
  RectOf(wheel->rewardTextPopup)->Place({0.5f, 0.5f}, {0.0f, -110.0f}, {700, 130});
  wheel->LuckyWheelRewardClaimButton = MakeButton(&card->transform(), s, "Claim Button", "common.claim", Kit::Colors().green,
                                                  {0.5f, 0.0f}, {-190.0f, 110.0f}, {340, 150});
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

GameObject* BuildBigReward(Transform* canvas, const Sprites& s, const Text* balance) {
  GameObject* page = Kit::Page(canvas, "Big Reward Page", Kit::Colors().night);
  Kit::BalancePill(&page->transform(), "Coin Balance", "Coin Balance Value", balance);
  auto* bigReward = page->AddComponent<BigRewardScript>();
  Transform* root = &page->transform();
  Image* rays = Kit::Deco(root, "Glow", Kit::WithAlpha(Kit::Colors().gold, 0.1f), s.circle);
  RectOf(rays)->Place({0.5f, 0.5f}, {0.0f, 300.0f}, {820, 820});
  Text* title = Label(root, "Title", "big_reward.title", 72, Kit::Colors().gold);
  RectOf(title)->Place({0.5f, 1.0f}, {0.0f, -230.0f}, {1040, 130});
  Text* subtitle = Label(root, "Subtitle", "big_reward.subtitle", 44,
                         Kit::WithAlpha(Kit::Colors().white, 0.9f), false);
  subtitle->wrap = true;
  RectOf(subtitle)->Place({0.5f, 1.0f}, {0.0f, -360.0f}, {900, 130});
  // A pile of coins.
  const glm::vec2 pile[] = {{-170, 230}, {170, 230}, {-90, 300}, {90, 300}, {0, 380}, {0, 250}};
  for (std::size_t i = 0; i < std::size(pile); ++i)
    Kit::Icon(root, "Coin " + std::to_string(i + 1), Kit::IconId::Coin, pile[i], i == 5 ? 330.0f : 220.0f);
  Image* card = Card(root, s, "big_reward.card_title", {0.0f, -330.0f}, {860, 620}, Kit::Colors().orange);
  Kit::Icon(&card->transform(), "Coin", Kit::IconId::Coin, {-230.0f, 60.0f}, 130);
  bigReward->BigRewardCurrencyAmountText = Label(&card->transform(), "Amount", "0", 130, Kit::Colors().ink);
  bigReward->BigRewardCurrencyAmountText->horizontalAlign = HorizontalAlign::Left;
  RectOf(bigReward->BigRewardCurrencyAmountText)->Place({0.5f, 0.5f}, {90.0f, 60.0f}, {460, 150});
  bigReward->ClaimButton = MakeButton(&card->transform(), s, "Claim Button", "common.claim", Kit::Colors().green, {0.5f, 0.0f},
                                      {0.0f, 70.0f}, {520, 160}, 68);
  bigReward->ClaimButton->onClick.Subscribe([bigReward] { bigReward->BigRewardCurrencyClaimButton(); });
  return page;
}

GameObject* BuildScratchCard(Transform* canvas, const Sprites& s) {
  GameObject* page = Kit::Page(canvas, "Scratch Card Page");
  Image* card = Card(&page->transform(), s, "win.scratch_card", {0.0f, 0.0f}, {860, 980}, Kit::Colors().blue);
  Image* area = Kit::Deco(&card->transform(), "Scratch Area", {0.72f, 0.72f, 0.78f, 1.0f}, s.card);
  RectOf(area)->Place({0.5f, 0.5f}, {0.0f, 60.0f}, {700, 480});
  for (int i = 0; i < 3; ++i)
    Kit::Icon(&area->transform(), "Mark " + std::to_string(i + 1), Kit::IconId::Star, {-220.0f + 220.0f * i, 40.0f},
              120)
        ->color = Kit::WithAlpha(Kit::Colors().white, 0.45f);
  Text* hint = Label(&area->transform(), "Hint", "scratch.hint", 52, glm::vec4(0.35f, 0.35f, 0.42f, 1.0f));
  RectOf(hint)->Place({0.5f, 0.0f}, {0.0f, 90.0f}, {600, 80});
  Button* close =
      Clicking(Kit::CloseButton(&card->transform(), "Close Button", "common.close", {0.5f, 0.0f}, {0.0f, 100.0f}, {420, 140}));
  close->onClick.Subscribe([page] { page->SetActive(false); });
  return page;
}

struct ChallengeParts {
  GameObject* page = nullptr;
  GameObject* failed = nullptr;
};

ChallengeParts BuildChallenge(Transform* canvas, const Sprites& s) {
  ChallengeParts parts;
  parts.page = Kit::Page(canvas, "Challenge Page");
  // PLAY follows the rules closely; the failed notice is a banner above the card, so the card
  // looks the same with and without it.
  Image* card =
      Card(&parts.page->transform(), s, "challenge.title", {0.0f, -90.0f}, {900, 960}, Kit::Colors().cardHeader);
  Transform* root = &card->transform();
  Text* goal = Label(root, "Goal", "challenge.goal", 46,
                     Kit::Colors().ink, false);
  goal->wrap = true;
  RectOf(goal)->Place({0.5f, 1.0f}, {0.0f, -210.0f}, {760, 180});
  for (int i = 0; i < MyGameControllerScript::CHALLENGE_LIVES; ++i)
    Kit::Icon(root, "Heart " + std::to_string(i + 1), Kit::IconId::Heart, {-280.0f + 140.0f * i, 10.0f}, 120);
  Text* rules = Label(root, "Rules", "challenge.rules", 38,
                      Kit::Colors().muted, false);
  rules->wrap = true;
  RectOf(rules)->Place({0.5f, 0.5f}, {0.0f, -150.0f}, {780, 120});

  Image* failed = Kit::Deco(root, "Challenge Failed Notice", Kit::Colors().red, s.card);
  RectOf(failed)->Place({0.5f, 1.0f}, {0.5f, 0.0f}, {0.0f, 40.0f}, {820, 170});
  Text* failedTitle = Label(&failed->transform(), "Title", "challenge.failed_title", 52, Kit::Colors().white);
  RectOf(failedTitle)->Place({0.5f, 1.0f}, {0.0f, -22.0f}, {740, 66});
  Text* failedText = Label(&failed->transform(), "Text", "challenge.failed_text", 38,
                           Kit::WithAlpha(Kit::Colors().white, 0.9f), false);
  RectOf(failedText)->Place({0.5f, 0.0f}, {0.0f, 24.0f}, {740, 56});
  failed->gameObject().SetActive(false);
  parts.failed = &failed->gameObject();

  Button* play =
      MakeButton(root, s, "Play Button", "challenge.play", Kit::Colors().green, {0.5f, 0.0f}, {0.0f, 70.0f}, {480, 150}, 64);
  GameObject* page = parts.page;
  GameObject* notice = parts.failed;
  play->onClick.Subscribe([page, notice] {
    notice->SetActive(false);
    page->SetActive(false);
  });
  return parts;
}

// The cover of the shop warm-up, the last moment of start-up: the start screen itself, its bar
// going on from where the start scene's stopped, so start-up shows one loading screen.
GameObject* BuildLoadingScreen(Transform* canvas, const Sprites&) {
  GameObject* page = Kit::Page(canvas, "Loading Screen", Kit::Colors().night);
  App::Shell::AddStartLook(&page->transform(), "start.loading");
  return page;
}

void BuildGameEconomyPanels(Engine::Scene& scene) {
  const Sprites& s = Kit::Shape();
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
  Image* livesPill = Kit::Pill(root, "Lives", Kit::Colors().hudPill, {0.0f, 1.0f}, {36.0f, -60.0f}, {390, 96});
  for (int i = 0; i < MyGameControllerScript::CHALLENGE_LIVES; ++i) {
    Image* heart = Kit::Icon(&livesPill->transform(), "Life " + std::to_string(i + 1), Kit::IconId::Heart,
                             {28.0f + 68.0f * i, 0.0f}, 62, {0.0f, 0.5f});
    controller->LivesImagesGO.push_back(&heart->gameObject());
  }
  // A life lost shows: the pill swells and flashes red as a heart goes (the game-over sound of
  // that moment is its sound). A refill passes quietly.
  auto* lifeLost = livesPill->gameObject().AddComponent<Kit::Flash>();
  lifeLost->graphic = livesPill;
  lifeLost->flashColor = Kit::WithAlpha(Kit::Colors().red, 0.9f);
  lifeLost->count = [controller] {
    int shown = 0;
    for (GameObject* heart : controller->LivesImagesGO) shown += heart && heart->ActiveSelf();
    return shown;
  };
  // The coin balance, top right: the backend client finds it in the scene whenever the backend
  // answers a credit, a debit or an inventory fetch, and it counts to the new balance. Until
  // the first answer of this scene it shows the last balance the backend returned.
  // The full-screen pages show the same balance at the same place (their pills mirror this one).
  Kit::CoinPillParts coinPill =
      Kit::BalancePill(root, "Coin Balance", "Coin Currency Text", nullptr,
                       std::to_string(MyPlayfabAPI::instance ? MyPlayfabAPI::instance->CoinsBalance() : 0));
  auto* currency = coinPill.pill->gameObject().AddComponent<CurrencyManager>();
  currency->coinCurrencyText = coinPill.value;

  // Outlined: it floats over the world, where pale shards fly past.
  controller->LevelText = Kit::Outlined(Label(root, "Challenge Level", "1 / 30", 44, Kit::Colors().white), 4.0f);
  controller->LevelText->horizontalAlign = HorizontalAlign::Left;
  RectOf(controller->LevelText)->Place({0.0f, 1.0f}, {0.0f, 1.0f}, {56.0f, -166.0f}, {360, 60});
  controller->FPSText = Label(root, "FPS", "", 28, Kit::WithAlpha(Kit::Colors().white, 0.6f), false);
  controller->FPSText->horizontalAlign = HorizontalAlign::Left;
  RectOf(controller->FPSText)->Place({0.0f, 0.0f}, {0.0f, 0.0f}, {24.0f, 16.0f}, {240, 40});
  // Counted always, shown only when a developer asks for it (--show-fps).
  controller->FPSText->gameObject().SetActive(App::Developer().showFrameRate);
  Button* shopButton =
      MakeButton(root, s, "Shop Button", "shop.title", Kit::Colors().orange, {1.0f, 1.0f}, {0.0f, 0.0f}, {210, 96}, 44);
  RectOf(shopButton)->Place({1.0f, 1.0f}, {1.0f, 1.0f}, {-36.0f, -180.0f}, {210, 96});
  shopButton->onClick.Subscribe([controller] { controller->OpenShopPanelHolder(); });

  // ---- the win panel's reward groups, in the interface controller's win panel (a scene
  // without one gets the same panel of its own) ----
  GameObject* winPanel = ui ? ui->winPanel : nullptr;
  Text* levelLine = ui ? ui->levelText : nullptr;
  if (!winPanel) {
    WinPanel::Parts own = WinPanel::Build(root, "Win Panel");
    winPanel = own.panel;
    levelLine = own.levelText;
  }
  WinPanel::RewardParts win = WinPanel::BuildRewardGroups(winPanel, controller, &Clicking);
  controller->StartLuckyWheelButtonSetupGameObject = win.wheelGroup;
  controller->StartScratchCardButtonSetupGameObject = win.scratchGroup;
  controller->StartBigRewardButtonSetupGameObject = win.bigRewardGroup;
  controller->DefaultWinCoinRewardSetupGameObject = win.coinsGroup;
  controller->LevelCompletedText = levelLine;
  controller->LevelCompleteCoinsRewardText = win.coins;
  controller->WinScreenCoinsCollectButton = win.collect;
  controller->WinScreenCoinsCollectMultiplyerButton = win.multiply;

  // ---- pages, back to front ----
  GameObject* wheelPage = nullptr;
  BuildLuckyWheel(root, s, wheelPage, coinPill.value);
  controller->LuckyWheel = wheelPage;
  controller->BigRewardCurrencyPage = BuildBigReward(root, s, coinPill.value);
  controller->ScratchCard = BuildScratchCard(root, s);
  App::Shop::ShopParts shop = App::Shop::BuildShop(*canvas, coinPill.value);
  controller->ShopPanelHolder = shop.holder;
  controller->SkinsShopPanel = shop.skins;
  controller->ExplosionsShopPanel = shop.explosions;
  ChallengeParts challenge = BuildChallenge(root, s);
  controller->ChallengePage = challenge.page;
  controller->ChallengeFailedPage = challenge.failed;
  controller->LoadingScreen = BuildLoadingScreen(root, s);
  // Credited coins fly from the reward into the balance pill (app/scenes/CoinFlight).
  confetti->CoinConfettiRainPanel = BuildCoinFlightLayer(root, coinPill.pill, coinPill.coin, {win.rewardPill});
}

}  // namespace

RINGFALL_SCENE_EXTENSION("Game", 10, BuildGameEconomyPanels);
