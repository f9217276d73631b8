#pragma once
// The big-reward page offered after the challenge's last level: draws a large coin amount and
// hands it to the game controller's coin collection when the player claims it. The claim
// works once per scene (the scene reloads after it), so a second press cannot credit twice.

#include "platform/runtime/Component.h"
#include "platform/runtime/SingleInstance.h"

namespace Engine::UI {
class Text;
class Button;
}  // namespace Engine::UI

class BigRewardScript : public Engine::Component {
 public:
  static constexpr int MIN_AMOUNT = 1500;
  static constexpr int MAX_AMOUNT_EXCLUSIVE = 2500;

  static inline Engine::SingleInstance<BigRewardScript> instance;

  Engine::UI::Text* BigRewardCurrencyAmountText = nullptr;
  Engine::UI::Button* ClaimButton = nullptr;  // made inert after the claim
  int bigRewardAmount = 0;

  void CalculateRewardAmount();
  void BigRewardCurrencyClaimButton();
  bool Claimed() const { return claimed; }
  // The drawn amount when it was shown and not claimed (then it counts as claimed), else 0.
  int TakeUnclaimedPrize();

  void Awake() override;
  void OnDestroy() override;

 private:
  bool claimed = false;
};
