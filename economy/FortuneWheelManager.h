#pragma once
// The lucky wheel: 8 pieces built from tuning data, spun for a cost in the wheel's own gold
// stock, turning for 5 seconds towards negative angles with one of two easing curves. The rest
// angle selects the piece under the pointer (the pointer sits at 270 degrees of the piece
// layout); its amount is offered in a popup, can be tripled by a rewarded video, and is credited
// as coins through the game controller's coin collection when claimed. Eight per-category
// counters ("totalGold" ...), one per reward category, live in the preference store and are
// shown on the page only.

#include <array>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/runtime/Component.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Prefab.h"
#include "platform/runtime/SingleInstance.h"
#include "platform/ui/Sprite.h"

namespace Engine::UI {
class Text;
class Button;
class Image;
}  // namespace Engine::UI

class ConfettiBurst;

enum class RewardEnum { None = 0, Gold = 1, Life = 2, Energy = 3, Gem1 = 4, Gem2 = 5, Gem3 = 6, Gem4 = 7, Money = 8 };

// Every category that has a counter, in the order the page lists them.
inline constexpr std::array<RewardEnum, 8> REWARD_CATEGORIES{RewardEnum::Gold, RewardEnum::Energy, RewardEnum::Life,
                                                             RewardEnum::Money, RewardEnum::Gem1, RewardEnum::Gem2,
                                                             RewardEnum::Gem3, RewardEnum::Gem4};

// The wheel's stock of one reward category.
struct RewardCounter {
  std::string key;        // its preference key
  int defaultValue = 0;   // when the key is absent (first run)
  int total = 0;
  int previous = 0;       // where its label's count starts
  Engine::UI::Text* text = nullptr;  // authored label
};

// One piece's tuning record.
struct PieceFeatures {
  RewardEnum rewardCategory = RewardEnum::None;
  glm::vec4 backgroundColor{1.0f};
  Engine::UI::SpritePtr backgroundSprite;
  Engine::UI::SpritePtr rewardIcon;  // overwritten at build time from categoryIcons
  int rewardAmount = 0;
  Engine::UI::SpritePtr confetiIcon;  // texture of the confetti burst on claim
};

struct CategoryIcons {
  RewardEnum category = RewardEnum::None;
  Engine::UI::SpritePtr rewardIcon;
};

class FortuneWheelManager : public Engine::Component {
 public:
  static constexpr float TURN_SECONDS = 5.0f;
  static constexpr float COUNTER_SECONDS = 0.5f;
  static constexpr int PIECE_COUNT = 8;
  static constexpr const char* NO_REWARD_MESSAGE = "There is no reward for this angle, please check angles";

  // The live wheel (set when a wheel wakes and none is registered; cleared when it goes).
  static inline Engine::SingleInstance<FortuneWheelManager> ins;

  bool isStarted = false;
  std::array<float, 8> sectorsAngles{};
  float startAngle = 0.0f;
  float finalAngle = 0.0f;
  float currentLerpRotationTime = 0.0f;
  int randomChange = 0;
  int rewardIndex = -1;
  bool firtsSpin = true;
  int turnCost = 25;

  // The counter of a category (every category but None has one).
  RewardCounter& Counter(RewardEnum category);
  const RewardCounter& Counter(RewardEnum category) const;

  int LuckyWheelRewardCoins = 0;

  // ---- authored ----
  bool useCustomBackgrounds = false;
  std::vector<Engine::UI::SpritePtr> CustomBackgrounds;
  std::vector<PieceFeatures> PiecesOfWheel;  // exactly 8
  std::vector<CategoryIcons> categoryIcons;
  Engine::PrefabRef piecePrefab;  // builds one piece (with a PieceObject)
  Engine::GameObject* WheelParent = nullptr;
  Engine::UI::Button* TurnButton = nullptr;
  Engine::UI::Button* LuckyWheelRewardClaimButton = nullptr;
  Engine::UI::Button* LuckyWheelReward2xButton = nullptr;
  Engine::GameObject* popupPanel = nullptr;
  Engine::UI::Image* rewardImagePopup = nullptr;
  Engine::UI::Text* rewardTextPopup = nullptr;
  Engine::UI::Image* rewardImageHeader = nullptr;
  Engine::UI::Text* rewardTextHeader = nullptr;
  Engine::UI::Text* coinsDeltaText = nullptr;
  ConfettiBurst* confetiEffect = nullptr;

  // ---- operations ----
  void TurnWheel();
  void ClaimReward();
  void Reward2xButton();
  void Reward2xTextUpdate();
  void CreateWheel();

  // The piece index for a rest angle (whole degrees), or -1 when no piece sits there.
  static int PieceIndexForRestAngle(int restAngle);
  // The eased fraction of the turn at t in 0..1 for an easing choice (0: ease-out, else S-curve).
  static float Ease(int randomChange, float t);
  // The pieces as built (index order); empty before CreateWheel.
  const std::vector<Engine::GameObject*>& Pieces() const { return pieces; }
  // True once the claim has been made on this wheel (a second press does nothing).
  bool Claimed() const { return claimed; }
  // The coins of a spin already paid for and not claimed (the piece it is turning towards, or
  // the one in the popup, tripled if the video paid out), and 0 when there is none. Taking it
  // counts as the claim: the piece's category counter is stored and the wheel is claimed.
  int TakeUnclaimedPrize();

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void LoadCounters();
  void AwardByAngle();
  void ApplyRotation();
  void StartCounterAnimation();
  Engine::Routine CounterAnimation();
  Engine::Routine ShowPopup();
  const PieceFeatures* Piece(int index) const;

  // Indexed by the category's value - 1.
  std::array<RewardCounter, 8> counters{{{"totalGold", 100}, {"totalLife"}, {"totalEnergy"}, {"totalGem1"},
                                         {"totalGem2"}, {"totalGem3"}, {"totalGem4"}, {"totalMoney"}}};
  std::vector<Engine::GameObject*> pieces;
  Engine::RoutineHandle counterRoutine;
  bool claimed = false;
};
