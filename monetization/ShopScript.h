#pragma once
// The shop hub on the game scene's shop panel: the four events its slots listen to (the skin
// page's and the smash-effect page's selection changed / unlock pressed), the coin reward for
// watching a video in the shop, and what the slots share about the backend: the shop's
// catalogue on the backend (its listed prices) and the player's items there.
//
// The watch-a-video amount lives in the preference store under
// "ShopCoinRewardForWatchAdAmountKey", is set to 30 by the starting gift, rises by 2 after each
// credited shop video up to 50, and every "+N" label of the shop shows it.
//
// Owned items live with the player's account on the backend (bought with PurchaseItem from
// the "shop" catalogue); the preference store keeps the selection and a cache of what is
// owned, which each inventory answer brings up to date.

#include <memory>
#include <string>
#include <vector>

#include "economy/EconomyPorts.h"
#include "monetization/ShopContent.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/Event.h"

namespace Engine::UI {
class Text;
}
class SkinSlotButtonScript;
class ExplosionSlotButtonScript;

class ShopScript : public Engine::Component, public EconomyPorts::ShopCoinReward {
 public:
  static constexpr const char* SHOP_COIN_REWARD_KEY = EconomyPorts::ShopCoinReward::SHOP_COIN_REWARD_KEY;
  static constexpr int FIRST_REWARD = 30;
  static constexpr int REWARD_STEP = 2;
  static constexpr int REWARD_CAP = 50;
  // The backend catalogue the shop's items are bought from.
  static constexpr const char* SHOP_CATALOG_VERSION = "shop";
  // Each item bought in a category raises its prices by this share of the base price.
  static constexpr int PRICE_RISE_PERCENT = 50;

  // One skin slot and one explosion slot, found in the scene when the shop wakes (not used further).
  SkinSlotButtonScript* skinSlotButtonScript = nullptr;
  ExplosionSlotButtonScript* explosionSlotButtonScript = nullptr;
  // Every label that shows the watch-a-video coin amount.
  std::vector<Engine::UI::Text*> ShopCoinRewardForWatchAdText;
  int ShopCoinRewardForWatchAd = 0;  // unused: the amount lives in the preference store
  // Every item of the shop (the slots' price groups are counted over it).
  std::shared_ptr<const ShopContent::Catalogue> catalogue;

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

  // base + (base x n x 50) / 100, rounded down, n the items already bought in the category;
  // never past the largest price a coin balance can hold.
  static int RisingPrice(int baseCost, int boughtInCategory);
  // The name of a category's price group in the backend catalogue ("skin/classic").
  static std::string PriceGroup(const std::string& kind, const std::string& category);
  // The item's base price as the backend's catalogue lists it, once that answer is in; else
  // `authoredCost`.
  static int ListedPrice(const std::string& itemId, int authoredCost);
  // Whether the backend lists the item among the player's items (false before it answered).
  static bool OwnedOnBackend(const std::string& itemId);
  // How many items of `category` of this kind ("skin", "explosion") the player owns on the
  // backend; -1 while its inventory is unknown.
  int OwnedInCategory(const std::string& kind, const std::string& category) const;

  void Awake() override;
  void Start() override;
};
