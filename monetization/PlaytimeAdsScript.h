#pragma once
// The game's end of the Playtime offerwall, a service that pays players for time spent in
// other apps: the offerwall button, the claim page and the handlers the offerwall calls. It
// initializes the offerwall when the scene starts; after each successful initialization (and
// whenever the player comes back from the wall) the payout routine waits 2 seconds and asks
// for the coins earned meanwhile, which are credited through the backend client's durable
// outbox with the grant source "offerwall" and shown on the claim page.
//
// One per scene; main thread only.

#include <string>
#include <vector>

#include "platform/runtime/Component.h"
#include "platform/runtime/Event.h"

namespace Engine {
class GameObject;
namespace UI {
class Text;
}
}  // namespace Engine

class PlaytimeAdsScript : public Engine::Component {
 public:
  static constexpr float PAYOUT_WAIT_SECONDS = 2.0f;

  Engine::GameObject* Claim_Playtime_Reward_Currency_Page = nullptr;
  Engine::UI::Text* PlaytimeRewardCurrencyAmountText = nullptr;
  // From the settings ("adjoeSdkHash" in settings.json's values) at construction.
  std::string adjoeSDKHash;

  PlaytimeAdsScript();

  void ShowPlaytimeOfferwall();
  void Initialize();
  void AdjoeInitialisationSuccess();
  void AdjoeInitialisationError(const std::string& exception);
  void ShowClaimPlaytimeRewardCurrencyPage();
  void HideClaimPlaytimeRewardCurrencyPage();

  // Offerwall answers to a payout request.
  void AdjoePayoutSuccess(const std::string& coins);
  void AdjoePayoutError(const std::string& message);

  bool PayoutRunning() const { return static_cast<bool>(payout); }
  const std::vector<std::string>& CreditKeys() const { return creditKeys; }

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnApplicationFocus(bool) override {}

 private:
  Engine::Routine DoPlaytimePayout();

  Engine::RoutineHandle payout;
  std::vector<Engine::SubscriptionId> listening;
  std::vector<std::string> creditKeys;
};
