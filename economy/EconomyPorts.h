#pragma once
// What the coin economy asks of the monetization layer above it: the economy owns the
// interface, the shop implements it, and the economy finds the shop as the single component
// implementing it in the loaded scenes at the moment of the call (none: the call is skipped).

namespace EconomyPorts {

// The shop's watch-a-video coin reward.
class ShopCoinReward {
 public:
  // Where the reward is kept between runs (an integer preference).
  static constexpr const char* SHOP_COIN_REWARD_KEY = "ShopCoinRewardForWatchAdAmountKey";

  virtual ~ShopCoinReward() = default;
  virtual int GetShopCoinRewardForWatchAdAmount() = 0;
  virtual void SetShopCoinRewardForWatchAdAmountForFirstTime() = 0;
  virtual void SetShopCoinRewardForWatchAdAmount() = 0;
};

}  // namespace EconomyPorts
