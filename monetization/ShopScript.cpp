#include "monetization/ShopScript.h"

#include <algorithm>
#include <string>

#include "economy/MyGameControllerScript.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"
#include "platform/ui/Text.h"

void ShopScript::Start() { GetShopCoinRewardForWatchAdAmount(); }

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
  if (amount >= REWARD_CAP) return;
  // Never past the cap, even from an odd stored value: the backend refuses larger shop grants.
  store.SetInt(SHOP_COIN_REWARD_KEY, std::min(amount + REWARD_STEP, REWARD_CAP));
  store.Flush();
  GetShopCoinRewardForWatchAdAmount();
}
