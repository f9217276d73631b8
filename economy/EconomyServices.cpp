/*
 * Forwards the coin economy's requests to the backend client, the advertising front, the session
 * and the interface. Each target is looked up again on every call and no pointer is kept, so a
 * scene reload leaves nothing stale here. A credit is followed by its key alone: Credit returns
 * it, and the status functions ask the backend client about it afresh each time.
 */
#include "economy/EconomyServices.h"

#include "economy/MyPlayfabAPI.h"
#include "gameplay/GameController.h"
#include "gameplay/GamePorts.h"
#include "gameplay/UIController.h"
#include "platform/device/Device.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "services/Multilanguage.h"

namespace EconomyServices {

std::string Credit(const std::string& currencyCode, int amount, GrantSource grantSource, const std::string& postback,
                   const std::string& adReward) {
  // Zero or negative amounts stop here, and the empty key returned then reads as settled but not
  // applied.
  if (amount <= 0) return {};
  if (!MyPlayfabAPI::instance) {
    Engine::Log::Warning("[MyGameControllerScript] No backend client: " + std::to_string(amount) + " " + currencyCode +
                         " (" + GrantSourceName(grantSource) + ") not credited");
    return {};
  }
  return MyPlayfabAPI::instance->IncrementVirtualCurrency(currencyCode, amount, GrantSourceName(grantSource), postback,
                                                          adReward);
}

namespace {
// An empty key or an absent client gives Unknown rather than Sending, so a caller polling
// CreditSettled stops at once instead of waiting for an answer that cannot come.
MyPlayfabAPI::CreditOutcome Status(const std::string& key) {
  if (key.empty() || !MyPlayfabAPI::instance) return MyPlayfabAPI::CreditOutcome::Unknown;
  return MyPlayfabAPI::instance->CreditStatus(key);
}
}  // namespace

// Settled is not the same as paid: a Waiting credit is settled too, so only CreditApplied proves
// the coins arrived.
bool CreditSettled(const std::string& key) { return Status(key) != MyPlayfabAPI::CreditOutcome::Sending; }

bool CreditApplied(const std::string& key) { return Status(key) == MyPlayfabAPI::CreditOutcome::Applied; }

void TellCreditOutcome(const std::string& key, int amount, bool creditedToast) {
  switch (Status(key)) {
    case MyPlayfabAPI::CreditOutcome::Applied:
      // The flag silences only this toast; the one for coins on their way is shown regardless.
      if (creditedToast) ShowLongToast(Corvane::Multilanguage::GetWord("toast.coins_credited", std::to_string(amount)));
      break;
    case MyPlayfabAPI::CreditOutcome::Sending:
    case MyPlayfabAPI::CreditOutcome::Waiting:
      ShowLongToast(Corvane::Multilanguage::GetWord("toast.coins_on_their_way", std::to_string(amount)));
      break;
    // Unknown also ends here, so an empty key shows nothing.
    default:  // held for a daily limit or refused: the backend client has said so
      break;
  }
}

void RefreshInventory() {
  if (MyPlayfabAPI::instance) MyPlayfabAPI::instance->GetUserInventoryData();
}

void ShowRewardedVideo() {
  if (auto* ads = GamePorts::Find<GamePorts::AdsFront>(true)) ads->ShowRewarded();
}

// Passed on to Credit as adReward, an empty result means the credit names no video.
std::string CompletedRewardedVideo() {
  auto* ads = GamePorts::Find<GamePorts::AdsFront>(true);
  return ads ? ads->CompletedRewardedVideo() : std::string();
}

void HideNativeAd() {
  if (auto* ads = GamePorts::Find<GamePorts::AdsFront>(true)) ads->HideNative();
}

void HideWinPanel() {
  if (auto* ui = Engine::Runtime::Current().FindObjectOfType<UIController>(true)) ui->HideWinPanel();
}

void ReviveThePlayer() {
  if (auto* session = Engine::Runtime::Current().FindObjectOfType<GameController>(true)) session->ReviveThePlayer();
}

void ReplayLevel() {
  if (auto* session = Engine::Runtime::Current().FindObjectOfType<GameController>(true)) session->ReplayLevelButton();
}

void ShowLongToast(const std::string& text) { Engine::Device::ShowToast(text, Engine::ToastLength::Long); }

void KeepScreenOn() {
  // The desktop window keeps the screen awake already (SDL holds off the screen saver while a
  // window is open); a phone build sets its keep-screen-on flag here.
}

}  // namespace EconomyServices
