#include "economy/EconomyServices.h"

#include "economy/MyPlayfabAPI.h"
#include "gameplay/GameController.h"
#include "gameplay/GamePorts.h"
#include "gameplay/UIController.h"
#include "platform/device/Device.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"

namespace EconomyServices {

bool Credit(const std::string& currencyCode, int amount, GrantSource grantSource) {
  if (amount <= 0) return false;
  if (!MyPlayfabAPI::instance) {
    Engine::Log::Warning("[MyGameControllerScript] No backend client: " + std::to_string(amount) + " " + currencyCode +
                         " (" + GrantSourceName(grantSource) + ") not credited");
    return false;
  }
  MyPlayfabAPI::instance->IncrementVirtualCurrency(currencyCode, amount, GrantSourceName(grantSource));
  return true;
}

void RefreshInventory() {
  if (MyPlayfabAPI::instance) MyPlayfabAPI::instance->GetUserInventoryData();
}

void ShowRewardedVideo() {
  if (auto* ads = GamePorts::Find<GamePorts::AdsFront>(true)) ads->ShowRewarded();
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
