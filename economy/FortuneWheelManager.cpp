#include "economy/FortuneWheelManager.h"

#include <cmath>
#include <string>

#include "economy/ConfettiBurst.h"
#include "economy/MyGameControllerScript.h"
#include "economy/PieceObject.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

FortuneWheelManager* FortuneWheelManager::ins = nullptr;

namespace {

constexpr std::array<float, 8> TARGET_ANGLES{-45.0f, -90.0f, -135.0f, -180.0f, -225.0f, -270.0f, -315.0f, -360.0f};

void SetLabel(Engine::UI::Text* label, int value) {
  if (label) label->SetText(std::to_string(value));
}

void SetActive(Engine::GameObject* object, bool active) {
  if (object) object->SetActive(active);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Static rules

int FortuneWheelManager::PieceIndexForRestAngle(int restAngle) {
  // The pointer sits where a piece's layout angle plus the rest angle is 270 degrees.
  switch (restAngle) {
    case 0:
    case -360: return 6;
    case -315: return 5;
    case -270: return 4;
    case -225: return 3;
    case -180: return 2;
    case -135: return 1;
    case -90: return 0;
    case -45: return 7;
    default: return -1;
  }
}

float FortuneWheelManager::Ease(int choice, float t) {
  if (choice == 0) return 1.0f - (1.0f - t) * (1.0f - t);     // ease-out
  return t * t * t * (t * (6.0f * t - 15.0f) + 10.0f);         // smooth S-curve
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void FortuneWheelManager::Awake() {
  if (!ins) ins = this;
  previousGold = totalGold;
  SetLabel(totalGoldText, totalGold);
  SetLabel(coinsDeltaText, turnCost);
  LoadCounters();
  CreateWheel();
}

void FortuneWheelManager::OnDestroy() {
  if (ins == this) ins = nullptr;
}

void FortuneWheelManager::LoadCounters() {
  auto& store = Engine::PreferenceStore::Current();
  struct Slot {
    const std::string* key;
    int* counter;
    int defaultValue;
  };
  const Slot slots[] = {{&goldString, &totalGold, 100}, {&energyString, &totalEnergy, 0},
                        {&lifeString, &totalLife, 0},   {&moneyString, &totalMoney, 0},
                        {&gem1String, &totalGem1, 0},   {&gem2String, &totalGem2, 0},
                        {&gem3String, &totalGem3, 0},   {&gem4String, &totalGem4, 0}};
  for (const Slot& slot : slots) {
    if (store.HasKey(*slot.key)) {
      *slot.counter = store.GetInt(*slot.key, slot.defaultValue);
    } else {
      *slot.counter = slot.defaultValue;
      store.SetInt(*slot.key, slot.defaultValue);
      if (slot.key == &goldString) store.Flush();
    }
  }
  store.Flush();
  StartCounterAnimation();
}

void FortuneWheelManager::CreateWheel() {
  for (Engine::GameObject* piece : pieces)
    if (piece) Engine::GameObject::Destroy(piece);
  pieces.clear();
  if (!WheelParent || !piecePrefab) return;
  for (int i = 0; i < static_cast<int>(PiecesOfWheel.size()); ++i) {
    Engine::GameObject* piece = Engine::GameObject::Instantiate(piecePrefab, &WheelParent->transform());
    if (!piece) continue;
    piece->SetName("Piece " + std::to_string(i + 1));
    piece->transform().SetLocalPosition({0.0f, 0.0f, 0.0f});
    piece->transform().SetLocalEulerAngles({0.0f, 0.0f, static_cast<float>(i) * 45.0f});
    pieces.push_back(piece);
    if (auto* pieceObject = piece->GetComponent<PieceObject>()) pieceObject->SetValues(i);
  }
}

const PieceFeatures* FortuneWheelManager::Piece(int index) const {
  if (index < 0 || index >= static_cast<int>(PiecesOfWheel.size())) return nullptr;
  return &PiecesOfWheel[static_cast<std::size_t>(index)];
}

// ---------------------------------------------------------------------------------------------
// Turning

void FortuneWheelManager::Update() {
  if (TurnButton) TurnButton->SetInteractable(!isStarted && totalGold >= turnCost);
  if (!isStarted) return;
  currentLerpRotationTime += static_cast<float>(Engine::Runtime::Current().DeltaTime());
  if (currentLerpRotationTime > TURN_SECONDS) {
    isStarted = false;
    currentLerpRotationTime = TURN_SECONDS;
    startAngle = std::fmod(finalAngle, 360.0f);  // keeps the sign: (-360, 0]
    AwardByAngle();
  }
  ApplyRotation();
}

void FortuneWheelManager::ApplyRotation() {
  float e = Ease(randomChange, currentLerpRotationTime / TURN_SECONDS);
  float angle = startAngle + (finalAngle - startAngle) * e;
  if (WheelParent) WheelParent->transform().SetLocalEulerAngles({0.0f, 0.0f, angle});
}

void FortuneWheelManager::TurnWheel() {
  if (totalGold < turnCost || isStarted) return;
  randomChange = Engine::Random::Range(0, 3);
  currentLerpRotationTime = 0.0f;
  sectorsAngles = TARGET_ANGLES;
  int fullTurns = Engine::Random::Range(5, 8);
  float target = sectorsAngles[static_cast<std::size_t>(Engine::Random::Range(0, 8))];

  isStarted = true;
  previousGold = totalGold;
  finalAngle = -(target + 360.0f * static_cast<float>(fullTurns));
  totalGold -= turnCost;
  if (coinsDeltaText) SetActive(&coinsDeltaText->gameObject(), true);

  if (firtsSpin) {
    if (const PieceFeatures* header = Piece(6)) {
      if (rewardImageHeader) {
        rewardImageHeader->sprite = header->rewardIcon;
        SetActive(&rewardImageHeader->gameObject(), true);
      }
      if (rewardTextHeader) {
        rewardTextHeader->SetText(std::to_string(header->rewardAmount));
        SetActive(&rewardTextHeader->gameObject(), true);
      }
    }
    firtsSpin = false;
  }
  StartCounterAnimation();
}

void FortuneWheelManager::AwardByAngle() {
  int rest = static_cast<int>(std::lround(startAngle));
  int index = PieceIndexForRestAngle(rest);
  if (index < 0 || !Piece(index)) {
    Engine::Log::Warning(NO_REWARD_MESSAGE);
    return;
  }
  rewardIndex = index;
  StartCoroutine(ShowPopup());
}

Engine::Routine FortuneWheelManager::ShowPopup() {
  co_await Engine::NextFrame{};
  const PieceFeatures* piece = Piece(rewardIndex);
  if (!piece) co_return;
  if (rewardImagePopup) rewardImagePopup->sprite = piece->rewardIcon;
  SetLabel(rewardTextPopup, piece->rewardAmount);
  SetActive(popupPanel, true);
  LuckyWheelRewardCoins = piece->rewardAmount;
}

// ---------------------------------------------------------------------------------------------
// The reward

void FortuneWheelManager::Reward2xButton() {
  if (auto* controller = Engine::Runtime::Current().FindObjectOfType<MyGameControllerScript>(true))
    controller->SetInCoinsCollectMultiplyerButtonClicked();
}

void FortuneWheelManager::Reward2xTextUpdate() {
  const PieceFeatures* piece = Piece(rewardIndex);
  if (!piece || claimed) return;
  if (LuckyWheelReward2xButton) LuckyWheelReward2xButton->SetInteractable(false);
  LuckyWheelRewardCoins = piece->rewardAmount * 3;
  SetLabel(rewardTextPopup, LuckyWheelRewardCoins);
}

void FortuneWheelManager::ClaimReward() {
  // One claim per wheel: the scene reloads 4 seconds after it, and a second press in between
  // would credit the coins twice.
  const PieceFeatures* piece = Piece(rewardIndex);
  if (claimed || !piece || LuckyWheelRewardCoins <= 0) return;
  claimed = true;

  if (confetiEffect) {
    if (piece->confetiIcon) confetiEffect->SetTexture(piece->confetiIcon);
    confetiEffect->Play();
  }
  SetActive(popupPanel, false);

  if (int* counter = CounterFor(piece->rewardCategory))
    *counter += piece->rewardAmount;
  else
    Engine::Log::Warning(NO_REWARD_MESSAGE);

  if (auto* controller = Engine::Runtime::Current().FindObjectOfType<MyGameControllerScript>(true))
    controller->CoinCollect(LuckyWheelRewardCoins, "wheel");

  StartCounterAnimation();
  if (LuckyWheelRewardClaimButton) LuckyWheelRewardClaimButton->SetInteractable(false);
}

int FortuneWheelManager::TakeUnclaimedPrize() {
  if (claimed) return 0;
  int index = rewardIndex;
  // Still turning: the target was drawn and paid for when the spin began.
  if (isStarted) index = PieceIndexForRestAngle(static_cast<int>(std::lround(std::fmod(finalAngle, 360.0f))));
  const PieceFeatures* piece = Piece(index);
  if (!piece) return 0;
  int coins = !isStarted && LuckyWheelRewardCoins > 0 ? LuckyWheelRewardCoins : piece->rewardAmount;
  if (coins <= 0) return 0;
  claimed = true;
  isStarted = false;
  if (int* counter = CounterFor(piece->rewardCategory)) {
    *counter += piece->rewardAmount;
    // The page goes with its scene before its counter animation could store the counters.
    auto& store = Engine::PreferenceStore::Current();
    store.SetInt(goldString, totalGold);
    const std::pair<const std::string*, int> counters[] = {{&energyString, totalEnergy}, {&lifeString, totalLife},
                                                           {&moneyString, totalMoney},   {&gem1String, totalGem1},
                                                           {&gem2String, totalGem2},     {&gem3String, totalGem3},
                                                           {&gem4String, totalGem4}};
    for (const auto& [key, value] : counters) store.SetInt(*key, value);
    store.Flush();
  }
  return coins;
}

int* FortuneWheelManager::CounterFor(RewardEnum category) {
  switch (category) {
    case RewardEnum::Gold: return &totalGold;
    case RewardEnum::Life: return &totalLife;
    case RewardEnum::Energy: return &totalEnergy;
    case RewardEnum::Gem1: return &totalGem1;
    case RewardEnum::Gem2: return &totalGem2;
    case RewardEnum::Gem3: return &totalGem3;
    case RewardEnum::Gem4: return &totalGem4;
    case RewardEnum::Money: return &totalMoney;
    case RewardEnum::None: break;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The counters' labels

void FortuneWheelManager::StartCounterAnimation() {
  // A newer count replaces an older one still running: both would write the same labels.
  if (counterRoutine) StopCoroutine(counterRoutine);
  counterRoutine = StartCoroutine(CounterAnimation());
}

Engine::Routine FortuneWheelManager::CounterAnimation() {
  struct Row {
    int* previous;
    int* counter;
    Engine::UI::Text* label;
  };
  const Row rows[] = {{&previousGold, &totalGold, totalGoldText},       {&previousEnergy, &totalEnergy, totalEnergyText},
                      {&previousLife, &totalLife, totalLifeText},       {&previousMoney, &totalMoney, totalMoneyText},
                      {&previousGem1, &totalGem1, totalGem1Text},       {&previousGem2, &totalGem2, totalGem2Text},
                      {&previousGem3, &totalGem3, totalGem3Text},       {&previousGem4, &totalGem4, totalGem4Text}};
  float elapsed = 0.0f;
  while (elapsed < COUNTER_SECONDS) {
    float fraction = elapsed * 2.0f;
    for (const Row& row : rows) {
      float blended = static_cast<float>(*row.previous) +
                      static_cast<float>(*row.counter - *row.previous) * fraction;
      SetLabel(row.label, static_cast<int>(blended));
    }
    elapsed += static_cast<float>(Engine::Runtime::Current().DeltaTime());
    co_await Engine::NextFrame{};
  }
  auto& store = Engine::PreferenceStore::Current();
  const std::string* keys[] = {&goldString, &energyString, &lifeString, &moneyString,
                               &gem1String, &gem2String,   &gem3String, &gem4String};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    *rows[i].previous = *rows[i].counter;
    SetLabel(rows[i].label, *rows[i].counter);
  }
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    store.SetInt(*keys[i], *rows[i].counter);
    store.Flush();
  }
  counterRoutine = Engine::RoutineHandle{};
}
