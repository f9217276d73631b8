#pragma once
// The shop hub on the game scene's shop panel. For now it carries the coin reward for watching
// a video in the shop: the amount lives in the preference store under
// "ShopCoinRewardForWatchAdAmountKey", is set to 30 by the starting gift, rises by 2 after each
// credited shop video up to 50, and every "+N" label of the shop shows it.
// TODO(shop): the skin and smash effect pages (and their events) join this panel.

#include <vector>

#include "economy/EconomyPorts.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/Event.h"

namespace Engine::UI {
class Text;
}

class ShopScript : public Engine::Component, public EconomyPorts::ShopCoinReward {
 public:
  static constexpr const char* SHOP_COIN_REWARD_KEY = EconomyPorts::ShopCoinReward::SHOP_COIN_REWARD_KEY;
  static constexpr int FIRST_REWARD = 30;
  static constexpr int REWARD_STEP = 2;
  static constexpr int REWARD_CAP = 50;

  // Every label that shows the watch-a-video coin amount.
  std::vector<Engine::UI::Text*> ShopCoinRewardForWatchAdText;
  int ShopCoinRewardForWatchAd = 0;  // unused: the amount lives in the preference store

  // Raised for the skin and smash-effect pages (listeners subscribe on their first frame).
  Engine::Event<> OnSkinSlotButtonClickedCallback;
  Engine::Event<> OnSkinPurchaseButtonClickedCallback;
  Engine::Event<> OnExplosionSlotButtonClickedCallback;
  Engine::Event<> OnExplosionPurchaseButtonClickedCallback;

  void UnlockSkinButton();
  void UnlockExplosionButton();

  // The shop's watch-a-video button: routes the next rewarded video to the shop coin reward.
  void ShopCoinRewardForWatchAdButton();
  // Reads the amount (0 when absent), writes "+N" into every label, returns it.
  int GetShopCoinRewardForWatchAdAmount() override;
  // Stores the first amount (30) and refreshes the labels.
  void SetShopCoinRewardForWatchAdAmountForFirstTime() override;
  // Below the cap: stores amount + 2 and refreshes the labels; otherwise nothing.
  void SetShopCoinRewardForWatchAdAmount() override;

  void Start() override;
};
