/*
 * Draws a coin prize and lets it be taken once, either by the claim button or by
 * TakeUnclaimedPrize; both share the claimed flag. CalculateRewardAmount must run first, since an
 * amount of 0 cannot be claimed.
 */
#include "economy/BigRewardScript.h"

#include <string>

#include "economy/MyGameControllerScript.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"


void BigRewardScript::Awake() { instance.Set(this); }

void BigRewardScript::OnDestroy() {
  instance.Leave(this);
}

void BigRewardScript::CalculateRewardAmount() {
  bigRewardAmount = Engine::Random::Range(MIN_AMOUNT, MAX_AMOUNT_EXCLUSIVE);
  if (BigRewardCurrencyAmountText) BigRewardCurrencyAmountText->SetText(std::to_string(bigRewardAmount));
}

void BigRewardScript::BigRewardCurrencyClaimButton() {
  // One claim per drawn amount: the scene reloads 4 seconds after the first, and a second press
  // in between would credit the reward twice.
  if (claimed || bigRewardAmount <= 0) return;
  // The controller is looked up before claimed is set, so a failed lookup leaves the prize
  // claimable.
  auto* controller = Engine::Runtime::Current().FindObjectOfType<MyGameControllerScript>(true);
  if (!controller) return;
  claimed = true;
  if (ClaimButton) ClaimButton->SetInteractable(false);
  controller->CoinCollect(bigRewardAmount, GrantSource::BigReward);
}

// Credits nothing itself: the caller receives the amount and must pay it out, because the button
// no longer will. A page that is not active in the hierarchy yields 0 and keeps its prize.
int BigRewardScript::TakeUnclaimedPrize() {
  if (claimed || bigRewardAmount <= 0 || !gameObject().ActiveInHierarchy()) return 0;
  claimed = true;
  if (ClaimButton) ClaimButton->SetInteractable(false);
  return bigRewardAmount;
}
