/*
 * Runs the lucky wheel from the paid turn to the prize. TurnWheel() takes turnCost from the gold
 * counter and fixes the resting angle at once; Update() eases the wheel there, AwardByAngle()
 * turns the angle into a piece index, and ShowPopup() sets LuckyWheelRewardCoins from that piece.
 * Either ClaimReward() or TakeUnclaimedPrize() then hands the prize out, and `claimed` keeps them
 * from both doing so. Counter totals reach the preference store when their label animation ends,
 * or directly in TakeUnclaimedPrize().
 */
#include "economy/FortuneWheelManager.h"

#include <cassert>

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


namespace {

// All are multiples of 45, so that every resting angle matches a case in PieceIndexForRestAngle().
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
    // CreateWheel() lays piece i out at i * 45 degrees. Piece 6 is at 270 already and wins at rest
    // angle 0; piece 5 is at 225, and 225 - 315 = -90, which is 270 again.
    case 0:
    case -360: return 6;
    case -315: return 5;
    case -270: return 4;
    case -225: return 3;
    case -180: return 2;
    case -135: return 1;
    case -90: return 0;
    case -45: return 7;
    // AwardByAngle() takes -1 as no reward.
    default: return -1;
  }
}

// Both curves run from 0 at t = 0 to 1 at t = 1, so the wheel ends exactly on finalAngle whichever
// is chosen. Halfway through, the ease-out is at 0.75 and the S-curve at 0.5.
float FortuneWheelManager::Ease(int choice, float t) {
  if (choice == 0) return 1.0f - (1.0f - t) * (1.0f - t);     // ease-out
  return t * t * t * (t * (6.0f * t - 15.0f) + 10.0f);         // smooth S-curve
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void FortuneWheelManager::Awake() {
  if (!ins) ins.Set(this);
  RewardCounter& gold = Counter(RewardEnum::Gold);
  // The label animation counts from `previous`, so it is set before LoadCounters() starts one.
  gold.previous = gold.total;
  SetLabel(gold.text, gold.total);
  SetLabel(coinsDeltaText, turnCost);
  LoadCounters();
  CreateWheel();
}

void FortuneWheelManager::OnDestroy() {
  ins.Leave(this);
}

void FortuneWheelManager::LoadCounters() {
  auto& store = Engine::PreferenceStore::Current();
  for (RewardEnum category : REWARD_CATEGORIES) {
    RewardCounter& counter = Counter(category);
    if (store.HasKey(counter.key)) {
      counter.total = store.GetInt(counter.key, counter.defaultValue);
    } else {
      counter.total = counter.defaultValue;
      // Storing the default means later runs find the key and keep this value.
      store.SetInt(counter.key, counter.defaultValue);
    }
  }
  store.Flush();  // one write for every default the first run stores
  StartCounterAnimation();
}

void FortuneWheelManager::CreateWheel() {
  // The old pieces go first, so the wheel can be rebuilt without doubling them.
  for (Engine::GameObject* piece : pieces)
    if (piece) Engine::GameObject::Destroy(piece);
  pieces.clear();
  if (!WheelParent || !piecePrefab) return;
  for (int i = 0; i < static_cast<int>(PiecesOfWheel.size()); ++i) {
    Engine::GameObject* piece = Engine::GameObject::Instantiate(piecePrefab, &WheelParent->transform());
    if (!piece) continue;
    piece->SetName("Piece " + std::to_string(i + 1));
    piece->transform().SetLocalPosition({0.0f, 0.0f, 0.0f});
    // PieceIndexForRestAngle() depends on this spacing and order; change the two together.
    piece->transform().SetLocalEulerAngles({0.0f, 0.0f, static_cast<float>(i) * 45.0f});
    pieces.push_back(piece);
    if (auto* pieceObject = piece->GetComponent<PieceObject>()) pieceObject->SetValues(i);
  }
}

// Null for an index outside the wheel, which callers treat as having no prize.
const PieceFeatures* FortuneWheelManager::Piece(int index) const {
  if (index < 0 || index >= static_cast<int>(PiecesOfWheel.size())) return nullptr;
  return &PiecesOfWheel[static_cast<std::size_t>(index)];
}

// ---------------------------------------------------------------------------------------------
// Turning

void FortuneWheelManager::Update() {
  // Refreshed every frame, so neither a turn's start nor its end has to touch the button.
  if (TurnButton) TurnButton->SetInteractable(!isStarted && Counter(RewardEnum::Gold).total >= turnCost);
  if (!isStarted) return;
  currentLerpRotationTime += static_cast<float>(Engine::Runtime::Current().DeltaTime());
  if (currentLerpRotationTime > TURN_SECONDS) {
    isStarted = false;
    // Clamped so that Ease() gets exactly 1 and does not run past the target.
    currentLerpRotationTime = TURN_SECONDS;
    // This is both the angle AwardByAngle() reads and the start of the next turn, so it must be
    // set before the call. A finalAngle of -1755 gives -315. ApplyRotation() below still lands on
    // finalAngle, which is the same orientation.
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
  RewardCounter& gold = Counter(RewardEnum::Gold);
  // Repeats the button's condition, since the button is refreshed only once a frame and a second
  // press must not pay or draw again.
  if (gold.total < turnCost || isStarted) return;
  randomChange = Engine::Random::Range(0, 3);
  currentLerpRotationTime = 0.0f;
  sectorsAngles = TARGET_ANGLES;
  int fullTurns = Engine::Random::Range(5, 8);
  float target = sectorsAngles[static_cast<std::size_t>(Engine::Random::Range(0, 8))];

  isStarted = true;
  // Keeps the amount before the turn, so the label counts down by turnCost.
  gold.previous = gold.total;
  // The target is negated along with the full turns: target -45 with 5 turns gives -(-45 + 1800) =
  // -1755, which rests at -315 and so wins piece 5.
  finalAngle = -(target + 360.0f * static_cast<float>(fullTurns));
  gold.total -= turnCost;
  if (coinsDeltaText) SetActive(&coinsDeltaText->gameObject(), true);

  if (firtsSpin) {
    // Piece 6 is the one PieceIndexForRestAngle() gives for an angle of 0.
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
  // Rounded because the switch in PieceIndexForRestAngle() needs exact whole degrees.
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
  // AwardByAngle() runs before Update() applies the last rotation; the wait lets the wheel reach
  // its resting place before the popup opens.
  co_await Engine::NextFrame{};
  const PieceFeatures* piece = Piece(rewardIndex);
  if (!piece) co_return;
  if (rewardImagePopup) rewardImagePopup->sprite = piece->rewardIcon;
  SetLabel(rewardTextPopup, piece->rewardAmount);
  SetActive(popupPanel, true);
  // ClaimReward() refuses while this is not positive.
  LuckyWheelRewardCoins = piece->rewardAmount;
}

// ---------------------------------------------------------------------------------------------
// The reward

void FortuneWheelManager::Reward2xButton() {
  // Only passes the press on; the amount itself is raised in Reward2xTextUpdate().
  if (auto* controller = Engine::Runtime::Current().FindObjectOfType<MyGameControllerScript>(true))
    controller->SetInCoinsCollectMultiplyerButtonClicked();
}

void FortuneWheelManager::Reward2xTextUpdate() {
  const PieceFeatures* piece = Piece(rewardIndex);
  if (!piece || claimed) return;
  if (LuckyWheelReward2xButton) LuckyWheelReward2xButton->SetInteractable(false);
  // Taken from the piece and not from the current amount, so a repeated call does not multiply
  // again: a piece worth 50 stays at 150.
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
    // A piece without its own confetti icon leaves the effect's present texture in place.
    if (piece->confetiIcon) confetiEffect->SetTexture(piece->confetiIcon);
    confetiEffect->Play();
  }
  SetActive(popupPanel, false);

  if (piece->rewardCategory != RewardEnum::None)
    Counter(piece->rewardCategory).total += piece->rewardAmount;
  else
    Engine::Log::Warning(NO_REWARD_MESSAGE);

  if (auto* controller = Engine::Runtime::Current().FindObjectOfType<MyGameControllerScript>(true))
    controller->CoinCollect(LuckyWheelRewardCoins, GrantSource::Wheel);

  // Also stores the raised counter, once the animation has run to its end.
  StartCounterAnimation();
  if (LuckyWheelRewardClaimButton) LuckyWheelRewardClaimButton->SetInteractable(false);
}

// Takes the prize the player has not claimed, whether the wheel is turning or at rest, and returns
// its coins, or 0 when there is none. It marks the prize as claimed but does not credit the coins:
// that is left to the caller.
int FortuneWheelManager::TakeUnclaimedPrize() {
  if (claimed) return 0;
  int index = rewardIndex;
  // Still turning: the target was drawn and paid for when the spin began.
  if (isStarted) index = PieceIndexForRestAngle(static_cast<int>(std::lround(std::fmod(finalAngle, 360.0f))));
  const PieceFeatures* piece = Piece(index);
  if (!piece) return 0;
  // During a turn LuckyWheelRewardCoins may still belong to an earlier one, so the piece's own
  // amount counts. At rest a positive LuckyWheelRewardCoins wins, which keeps an amount raised by
  // Reward2xTextUpdate().
  int coins = !isStarted && LuckyWheelRewardCoins > 0 ? LuckyWheelRewardCoins : piece->rewardAmount;
  if (coins <= 0) return 0;
  claimed = true;
  // Stops Update() from finishing the turn and awarding the same prize again.
  isStarted = false;
  if (piece->rewardCategory != RewardEnum::None) {
    RewardCounter& counter = Counter(piece->rewardCategory);
    counter.total += piece->rewardAmount;
    // The page goes with its scene before its counter animation could store the counter.
    auto& store = Engine::PreferenceStore::Current();
    store.SetInt(counter.key, counter.total);
    store.Flush();
  }
  return coins;
}

RewardCounter& FortuneWheelManager::Counter(RewardEnum category) {
  // Slots start at enum value 1. RewardEnum::None has no counter, which is why the reward code
  // tests for it before calling.
  const int index = static_cast<int>(category) - 1;
  assert(index >= 0 && index < static_cast<int>(counters.size()));
  return counters[static_cast<std::size_t>(index)];
}

const RewardCounter& FortuneWheelManager::Counter(RewardEnum category) const {
  return const_cast<FortuneWheelManager*>(this)->Counter(category);
}

// ---------------------------------------------------------------------------------------------
// The counters' labels

void FortuneWheelManager::StartCounterAnimation() {
  // A newer count replaces an older one still running: both would write the same labels.
  if (counterRoutine) StopCoroutine(counterRoutine);
  // The handle is kept so that the next count can stop this one.
  counterRoutine = StartCoroutine(CounterAnimation());
}

Engine::Routine FortuneWheelManager::CounterAnimation() {
  float elapsed = 0.0f;
  while (elapsed < COUNTER_SECONDS) {
    // At 0.25 seconds the fraction is 0.5, so a count from 500 to 400 shows 450.
    float fraction = elapsed * 2.0f;
    for (RewardEnum category : REWARD_CATEGORIES) {
      const RewardCounter& counter = Counter(category);
      float blended = static_cast<float>(counter.previous) +
                      static_cast<float>(counter.total - counter.previous) * fraction;
      SetLabel(counter.text, static_cast<int>(blended));
    }
    elapsed += static_cast<float>(Engine::Runtime::Current().DeltaTime());
    co_await Engine::NextFrame{};
  }
  auto& store = Engine::PreferenceStore::Current();
  for (RewardEnum category : REWARD_CATEGORIES) {
    RewardCounter& counter = Counter(category);
    // The next animation then leaves unchanged counters still. A routine stopped by a newer count
    // does not get this far; the newer one, reading the same totals, stores them instead.
    counter.previous = counter.total;
    SetLabel(counter.text, counter.total);
    store.SetInt(counter.key, counter.total);
  }
  store.Flush();  // the eight counters in one write
  // Cleared so that StartCounterAnimation() does not try to stop a routine that has ended.
  counterRoutine = Engine::RoutineHandle{};
}
