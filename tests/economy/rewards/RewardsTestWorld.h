/*
 * Gives the reward tests a small playable scene without authored assets. World seeds the random
 * generator and registers its Build routine as the scene "Game"; LoadGame runs that routine and
 * one frame, and the test then moves time on with Frames or Seconds. Results are read through the
 * parts struct and the store. The pointers in parts are null before the first LoadGame and are
 * replaced by each later one, so a pointer kept across a reload belongs to the former scene.
 * Stored values that the scene should find at its start have to be written before LoadGame.
 */
#pragma once
// A game scene with the economy's components wired by hand (references as the authored scene
// sets them), on the manual clock, over an in-memory preference store. Each reload of "Game"
// builds it anew, as a replay or a collected reward does in the game.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "economy/BigRewardScript.h"
#include "economy/ConfettiRain.h"
#include "economy/FortuneWheelManager.h"
#include "economy/MyGameControllerScript.h"
#include "economy/MySoundController.h"
#include "economy/PieceObject.h"
#include "monetization/ShopScript.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "tests/support/ScopedPreferenceStore.h"

namespace RewardsTest {

// What the last build of the scene made.
struct SceneParts {
  MyGameControllerScript* controller = nullptr;
  MySoundController* sounds = nullptr;
  ConfettiRain* confetti = nullptr;
  ShopScript* shop = nullptr;
  // The component exists from the build on, though its page stays inactive until the controller
  // opens it.
  FortuneWheelManager* wheel = nullptr;
  BigRewardScript* bigReward = nullptr;
  // The same five objects, in the same order, as in the controller's LivesImagesGO.
  std::vector<Engine::GameObject*> lifeIcons;
  Engine::UI::Text* levelText = nullptr;
  Engine::UI::Text* levelCompletedText = nullptr;
  Engine::UI::Text* coinsText = nullptr;
  Engine::UI::Text* fpsText = nullptr;
  Engine::UI::Text* shopLabel = nullptr;
  Engine::UI::Button* collectButton = nullptr;
  Engine::GameObject* multiplyButton = nullptr;
  Engine::GameObject* confettiPanel = nullptr;
};

// Eight pieces: index i has amount 10 * (i + 1), piece 0 is Gold, piece 1 None, the rest in
// category order.
inline std::vector<PieceFeatures> TestPieces() {
  // The position in this table is the piece index. Gem4 is absent, so a test that needs it changes
  // a piece's category itself.
  const RewardEnum categories[] = {RewardEnum::Gold, RewardEnum::None, RewardEnum::Life, RewardEnum::Energy,
                                   RewardEnum::Gem1, RewardEnum::Gem2, RewardEnum::Gem3, RewardEnum::Money};
  std::vector<PieceFeatures> pieces;
  for (int i = 0; i < 8; ++i) {
    PieceFeatures p;
    p.rewardCategory = categories[i];
    // Amounts run from 10 to 80 without a repeat, so an amount tells which piece was won: 70 can
    // come from piece 6 alone.
    p.rewardAmount = 10 * (i + 1);
    p.backgroundColor = glm::vec4(0.1f * static_cast<float>(i), 0.5f, 0.5f, 1.0f);
    pieces.push_back(p);
  }
  return pieces;
}

class World {
 public:
  // A fixed seed makes the draws repeat from run to run; a test that needs a certain draw seeds
  // again just before it.
  explicit World(std::uint64_t seed = 7) {
    Engine::Random::InitState(seed);
    // The scene callback keeps this pointer, so a World must stay at one address for as long as it
    // lives.
    runtime.RegisterScene("Game", [this](Engine::Scene&) { Build(); });
  }
  ~World() {
    // Members are destroyed in reverse order, which would take extraBuild and parts away before
    // the runtime. Shutting down here ends the scene while all of them still exist.
    runtime.Shutdown();
  }

  // Loads (or reloads) the game scene and runs its first frame.
  void LoadGame() {
    // The build is complete when this call returns, so parts is already fresh when the first frame
    // runs.
    runtime.LoadSceneImmediately("Game");
    Frames(1);
  }
  // Fixed steps keep the timing repeatable. Seconds rounds to whole frames: 0.45 s becomes 27
  // frames and 0.55 s becomes 33.
  void Frames(int n) { runtime.Advance(n, 1.0 / 60.0); }
  // Frames of 1/60 s until `seconds` of game time have passed since now.
  void Seconds(double seconds) { Frames(static_cast<int>(seconds * 60.0 + 0.5)); }

  Engine::PreferenceStore& Store() { return *store; }

  // Before the runtime, so the runtime's objects are torn down while the store is current.
  TestSupport::ScopedPreferenceStore store;
  Engine::Runtime runtime;
  SceneParts parts;
  // Runs at the end of each build (a test adds a component of its own).
  std::function<void(SceneParts&)> extraBuild;

 private:
  // The active state is set before the caller adds a component, so a page created inactive is
  // already off while its component is attached and wired.
  static Engine::GameObject* Object(const std::string& name, Engine::Transform* parent = nullptr,
                                    bool active = true) {
    auto* object = Engine::GameObject::Create(name);
    if (parent) object->transform().SetParent(parent, false);
    object->SetActive(active);
    return object;
  }
  // Labels come out active; one that must start hidden needs a SetActive(false) of its own, as the
  // wheel's header and delta texts get in Build.
  static Engine::UI::Text* Label(const std::string& name, Engine::Transform* parent = nullptr) {
    return Object(name, parent)->AddComponent<Engine::UI::Text>();
  }

  void Build() {
    // Without this reset a reload would append to lifeIcons, leaving ten entries of which the
    // first five belong to the former scene.
    parts = SceneParts{};
    auto* root = Object("MyGameController");
    auto& c = *root->AddComponent<MyGameControllerScript>();
    parts.controller = &c;
    parts.sounds = root->AddComponent<MySoundController>();
    parts.confetti = root->AddComponent<ConfettiRain>();
    // Created active; the first frame is what hides it, and the confetti test relies on that.
    parts.confettiPanel = Object("Confetti Panel");
    parts.confetti->CoinConfettiRainPanel = parts.confettiPanel;

    for (int i = 0; i < 5; ++i) {
      parts.lifeIcons.push_back(Object("Life " + std::to_string(i + 1)));
      c.LivesImagesGO.push_back(parts.lifeIcons.back());
    }
    c.ChallengePage = Object("Challenge Page", nullptr, false);
    c.ChallengeFailedPage = Object("Challenge Failed", nullptr, false);
    c.LoadingScreen = Object("Loading Screen", nullptr, false);
    c.BigRewardCurrencyPage = Object("Big Reward Page", nullptr, false);
    c.ScratchCard = Object("Scratch Card", nullptr, false);
    // The panel is active while its four reward groups start inactive, so a group's own flag
    // already tells whether it is shown.
    auto* winPanel = Object("Win Panel");
    c.StartLuckyWheelButtonSetupGameObject = Object("Wheel Group", &winPanel->transform(), false);
    c.StartScratchCardButtonSetupGameObject = Object("Scratch Group", &winPanel->transform(), false);
    c.StartBigRewardButtonSetupGameObject = Object("Big Reward Group", &winPanel->transform(), false);
    c.DefaultWinCoinRewardSetupGameObject = Object("Coins Group", &winPanel->transform(), false);
    parts.levelText = c.LevelText = Label("Level Text");
    parts.levelCompletedText = c.LevelCompletedText = Label("Level Completed Text", &winPanel->transform());
    parts.coinsText = c.LevelCompleteCoinsRewardText = Label("Coins Text");
    parts.fpsText = c.FPSText = Label("FPS");
    // Collecting disables this button but hides the multiply one, so the first is wired as a
    // Button and the second as a plain object.
    parts.collectButton = c.WinScreenCoinsCollectButton = Object("Collect")->AddComponent<Engine::UI::Button>();
    parts.multiplyButton = c.WinScreenCoinsCollectMultiplyerButton = Object("Multiply");

    // The shop: its controller on the holder, two panels under it.
    c.ShopPanelHolder = Object("Shop Holder", nullptr, false);
    parts.shop = c.ShopPanelHolder->AddComponent<ShopScript>();
    parts.shopLabel = Label("Reward Label", &c.ShopPanelHolder->transform());
    parts.shop->ShopCoinRewardForWatchAdText = {parts.shopLabel};
    c.SkinsShopPanel = Object("Skins", &c.ShopPanelHolder->transform(), false);
    c.ExplosionsShopPanel = Object("Explosions", &c.ShopPanelHolder->transform(), false);

    // The lucky wheel page (inactive until the controller opens it).
    c.LuckyWheel = Object("Lucky Wheel", nullptr, false);
    auto& w = *c.LuckyWheel->AddComponent<FortuneWheelManager>();
    parts.wheel = &w;
    // A fresh store starts with 100 gold, so the first spin leaves 75.
    w.turnCost = 25;
    w.PiecesOfWheel = TestPieces();
    w.categoryIcons = {{RewardEnum::Gold, nullptr}};
    w.WheelParent = Object("Wheel", &c.LuckyWheel->transform());
    // The builder gives the piece an image and a text as children and points the component at
    // them, which lets the wheel fill in colour and amount.
    w.piecePrefab = Engine::MakePrefab("Piece", [](Engine::GameObject& piece) {
      auto* p = piece.AddComponent<PieceObject>();
      auto* bg = Engine::GameObject::Create("Background");
      bg->transform().SetParent(&piece.transform(), false);
      p->backgroundImage = bg->AddComponent<Engine::UI::Image>();
      auto* amount = Engine::GameObject::Create("Amount");
      amount->transform().SetParent(&piece.transform(), false);
      p->rewardAmount = amount->AddComponent<Engine::UI::Text>();
    });
    auto* page = &c.LuckyWheel->transform();
    w.TurnButton = Object("Turn", page)->AddComponent<Engine::UI::Button>();
    // The claim and triple buttons, the icon and the amount hang below this object, so they show
    // and hide with it.
    w.popupPanel = Object("Popup", page, false);
    w.LuckyWheelRewardClaimButton = Object("Claim", &w.popupPanel->transform())->AddComponent<Engine::UI::Button>();
    w.LuckyWheelReward2xButton = Object("Triple", &w.popupPanel->transform())->AddComponent<Engine::UI::Button>();
    w.rewardImagePopup = Object("Popup Icon", &w.popupPanel->transform())->AddComponent<Engine::UI::Image>();
    w.rewardTextPopup = Label("Popup Amount", &w.popupPanel->transform());
    w.rewardImageHeader = Object("Header Icon", page, false)->AddComponent<Engine::UI::Image>();
    w.rewardTextHeader = Label("Header Amount", page);
    w.rewardTextHeader->gameObject().SetActive(false);
    w.coinsDeltaText = Label("Delta", page);
    w.coinsDeltaText->gameObject().SetActive(false);
    // Each category gets a text of its own, though they share one object name; reach them through
    // Counter, not by name.
    for (RewardEnum category : REWARD_CATEGORIES) w.Counter(category).text = Label("Counter", page);

    c.BigRewardCurrencyPage->AddComponent<BigRewardScript>();
    parts.bigReward = c.BigRewardCurrencyPage->GetComponent<BigRewardScript>();
    parts.bigReward->BigRewardCurrencyAmountText = Label("Big Amount", &c.BigRewardCurrencyPage->transform());
    parts.bigReward->ClaimButton =
        Object("Big Claim", &c.BigRewardCurrencyPage->transform())->AddComponent<Engine::UI::Button>();
    // Runs last, so the hook finds each part filled in. It has to be set before LoadGame and runs
    // again on each reload.
    if (extraBuild) extraBuild(parts);
  }
};

// Reads each object's own flag, not its parents', and keeps the order of the input. The pointers
// must not be null.
inline std::vector<bool> Shown(const std::vector<Engine::GameObject*>& objects) {
  std::vector<bool> shown;
  shown.reserve(objects.size());
  for (auto* o : objects) shown.push_back(o->ActiveSelf());
  return shown;
}

}  // namespace RewardsTest
