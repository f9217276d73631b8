/*
 * Passes unlock presses on as events and works out the prices and owned counts that the shop's
 * slots ask for. Prices and ownership come from answers the backend client already holds, with a
 * fallback while they are absent, so a slot can show a price before the backend replies. The video
 * reward is kept in the preference store, and the labels are rewritten from it after each change.
 */
#include "monetization/ShopScript.h"

#include <algorithm>
#include <climits>
#include <string>

#include "economy/MyGameControllerScript.h"
#include "economy/MyPlayfabAPI.h"
#include "monetization/ExplosionSlotButtonScript.h"
#include "monetization/SkinSlotButtonScript.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"
#include "platform/ui/Text.h"

void ShopScript::Awake() {
  skinSlotButtonScript = Engine::Runtime::Current().FindObjectOfType<SkinSlotButtonScript>(true);
  explosionSlotButtonScript = Engine::Runtime::Current().FindObjectOfType<ExplosionSlotButtonScript>(true);
}

void ShopScript::Start() {
  GetShopCoinRewardForWatchAdAmount();
  // The backend client outlives the scene, so a catalogue it already holds is not requested again.
  if (MyPlayfabAPI::instance && !MyPlayfabAPI::instance->CatalogItems(SHOP_CATALOG_VERSION))
    MyPlayfabAPI::instance->GetCatalogItems(SHOP_CATALOG_VERSION);
}

void ShopScript::UnlockSkinButton() {
  if (OnSkinPurchaseButtonClickedCallback.Count() > 0) OnSkinPurchaseButtonClickedCallback.Invoke();
}

void ShopScript::UnlockExplosionButton() {
  if (OnExplosionPurchaseButtonClickedCallback.Count() > 0) OnExplosionPurchaseButtonClickedCallback.Invoke();
}

void ShopScript::ShopCoinRewardForWatchAdButton() {
  if (auto* controller = Engine::Runtime::Current().FindObjectOfType<MyGameControllerScript>(true))
    controller->SetInShopRewardedAdButtonClicked();
}

int ShopScript::GetShopCoinRewardForWatchAdAmount() {
  int amount = Engine::PreferenceStore::Current().GetInt(SHOP_COIN_REWARD_KEY, 0);
  for (auto* label : ShopCoinRewardForWatchAdText)
    if (label) label->SetText("+" + std::to_string(amount));
  return amount;
}

void ShopScript::SetShopCoinRewardForWatchAdAmountForFirstTime() {
  auto& store = Engine::PreferenceStore::Current();
  store.SetInt(SHOP_COIN_REWARD_KEY, FIRST_REWARD);
  store.Flush();
  GetShopCoinRewardForWatchAdAmount();
}

void ShopScript::SetShopCoinRewardForWatchAdAmount() {
  auto& store = Engine::PreferenceStore::Current();
  int amount = store.GetInt(SHOP_COIN_REWARD_KEY, 0);
  // From 48 or 49 the next step stores 50; at 50 nothing is written.
  if (amount >= REWARD_CAP) return;
  // Never past the cap, even from an odd stored value: the backend refuses larger shop grants.
  store.SetInt(SHOP_COIN_REWARD_KEY, std::min(amount + REWARD_STEP, REWARD_CAP));
  store.Flush();
  GetShopCoinRewardForWatchAdAmount();
}

// With a base of 25 and one item bought, 25 x 1 x 50 / 100 gives 12, so the price is 37.
// Multiplying before dividing keeps the rise on small bases; a negative count is taken as 0.
int ShopScript::RisingPrice(int baseCost, int boughtInCategory) {
  // In 64 bits, as the backend works it out: a long-owned category must not wrap round to cheap.
  const long long price = static_cast<long long>(baseCost) +
                          static_cast<long long>(baseCost) * std::max(boughtInCategory, 0) * PRICE_RISE_PERCENT / 100;
  return static_cast<int>(std::clamp<long long>(price, 0, INT_MAX));
}

std::string ShopScript::PriceGroup(const std::string& kind, const std::string& category) {
  return kind + "/" + category;
}

int ShopScript::ListedPrice(const std::string& itemId, int authoredCost) {
  if (!MyPlayfabAPI::instance) return authoredCost;
  const auto* items = MyPlayfabAPI::instance->CatalogItems(SHOP_CATALOG_VERSION);
  if (!items) return authoredCost;
  for (const auto& item : *items) {
    if (item.ItemId != itemId) continue;
    auto price = item.VirtualCurrencyPrices.find(MyPlayfabAPI::COINS_CURRENCY);
    // A zero price, or one too large for an int, is passed over; without a usable match the
    // authored cost stands.
    if (price != item.VirtualCurrencyPrices.end() && price->second > 0 && price->second <= INT_MAX)
      return static_cast<int>(price->second);
  }
  return authoredCost;
}

bool ShopScript::OwnedOnBackend(const std::string& itemId) {
  if (!MyPlayfabAPI::instance) return false;
  const auto& items = MyPlayfabAPI::instance->InventoryItems();
  return std::any_of(items.begin(), items.end(), [&](const PlayFab::ItemInstance& item) {
    return item.ItemId == itemId && item.CatalogVersion == SHOP_CATALOG_VERSION;
  });
}

int ShopScript::OwnedInCategory(const std::string& kind, const std::string& category) const {
  // Keeps "not known" apart from "owns none": ShopSlot::SyncWithBackend stores a count of 0 but
  // leaves its cached count alone on -1.
  if (!MyPlayfabAPI::instance || !MyPlayfabAPI::instance->InventoryItemsKnown() || !catalogue) return -1;
  int owned = 0;
  // Any kind other than "skin" is counted as an explosion.
  if (kind == "skin") {
    // Default items are granted rather than bought, so they must not raise the category's prices.
    for (const auto& skin : catalogue->skins)
      if (skin->skinCategory == category && !skin->isDefaultSkin && OwnedOnBackend(skin->skinId)) ++owned;
  } else {
    for (const auto& explosion : catalogue->explosions)
      if (explosion->explosionCategory == category && !explosion->isDefaultExplosion &&
          OwnedOnBackend(explosion->explosionId))
        ++owned;
  }
  return owned;
}
