#include "monetization/ShopSlot.h"

// Sections: lifecycle · status · selecting and the inspect screen · price · purchase ·
// the backend's inventory.

#include <algorithm>
#include <string>

#include "economy/MyGameControllerScript.h"
#include "monetization/ShopScript.h"
#include "platform/device/Device.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "services/Multilanguage.h"
#include "services/MultilanguageText.h"

namespace {

Engine::PreferenceStore& Store() { return Engine::PreferenceStore::Current(); }

void Toast(const std::string& text) { Engine::Device::ShowToast(text, Engine::ToastLength::Long); }

void SetActive(Engine::GameObject* object, bool active) {
  if (object) object->SetActive(active);
}

// The word of `key` in the player's language (`english` while the table lacks it).
std::string Word(std::string_view key, const char* english) {
  if (!Corvane::Multilanguage::HasWord(key)) return english;
  std::string word = Corvane::Multilanguage::GetWord(key);
  return word.empty() ? english : word;
}

std::string ShopStatusWord(int status) {
  switch (status) {
    case ShopSlot::STATUS_SELECTED: return Word("shop.status_selected", "Selected");
    case ShopSlot::STATUS_UNLOCKED: return Word("shop.status_unlocked", "Unlocked");
    default: return Word("shop.status_locked", "Locked");
  }
}

}  // namespace

// ---- lifecycle ---------------------------------------------------------------------------------

void ShopSlot::Awake() {
  Engine::Runtime& runtime = Engine::Runtime::Current();
  if (!shopScript) shopScript = runtime.FindObjectOfType<ShopScript>(true);
  if (!myGameControllerScript) myGameControllerScript = runtime.FindObjectOfType<MyGameControllerScript>(true);
  // The status word follows a language change (the other texts of the slot are word keys).
  Corvane::MultilanguageRefresh::Attach(gameObject(), [this] {
    if (Engine::UI::Text* label = Parts().statusText; label && status >= STATUS_LOCKED)
      label->SetText(ShopStatusWord(status));
  });
}

void ShopSlot::Start() {
  if (!HasItem()) {
    Engine::Log::Error("[Shop] A slot without an item is left empty: give it a skin or an effect");
    return;
  }
  // 1. Listen to the page's two events (never unsubscribed: all live and die with the scene).
  if (shopScript) {
    SelectionChanged().Subscribe([this] { RefreshFromSelection(); });
    UnlockPressed().Subscribe([this] { Purchase(ClickedId()); });
  }
  // 2.-3. The inspect screen starts hidden; the slot's preview shows the item.
  SetActive(Parts().screen, false);
  PrepareSlotPreview();
  // 4.-5. Owned, then selected.
  ShowOwnedStatus();
  if (Selected()) SetStatus(STATUS_SELECTED);
  // 6. The default item: granted and selected once, the first time its slot starts.
  if (IsDefault() && !Store().GetBool(Key(ItemId(), KindNames().defaultSuffix), false)) GrantDefault();

  // The backend client outlives the scene: its events are left when the slot goes.
  if (MyPlayfabAPI* backend = MyPlayfabAPI::instance.Get()) {
    api = backend;
    answerSubscription = backend->onPurchaseAnswered.Subscribe(
        [this](const MyPlayfabAPI::PurchaseAnswer& answer) { PurchaseAnswered(answer); });
    inventorySubscription = backend->onInventoryItemsLoaded.Subscribe([this] { SyncWithBackend(); });
    catalogSubscription = backend->onCatalogLoaded.Subscribe([this](const std::string&) { ShowPrice(); });
    if (backend->InventoryItemsKnown()) SyncWithBackend();
  }
  ShowPrice();
}

void ShopSlot::OnDestroy() {
  if (MyPlayfabAPI* backend = api.Get()) {
    backend->onPurchaseAnswered.Unsubscribe(answerSubscription);
    backend->onInventoryItemsLoaded.Unsubscribe(inventorySubscription);
    backend->onCatalogLoaded.Unsubscribe(catalogSubscription);
  }
}

// ---- status --------------------------------------------------------------------------------------

bool ShopSlot::Owned() const { return Store().GetBool(Key(ItemId(), KindNames().unlockSuffix), false); }

bool ShopSlot::Selected() const { return Store().GetString(KindNames().selectKey) == ItemId(); }

void ShopSlot::ShowOwnedStatus() { SetStatus(Owned() ? STATUS_UNLOCKED : STATUS_LOCKED); }

void ShopSlot::SetStatus(int value) {
  if (value < STATUS_LOCKED || value > STATUS_SELECTED) return;
  status = value;
  const glm::vec4 colors[] = {lockedColor, unlockedColor, SelectedColor};
  if (slotBackground) slotBackground->color = colors[value];
  if (Engine::UI::Text* label = Parts().statusText) label->SetText(ShopStatusWord(value));
  SetActive(equippedMark, value == STATUS_SELECTED);
  SetActive(lockMark, value == STATUS_LOCKED);
  if (slotPriceText) slotPriceText->gameObject().SetActive(value == STATUS_LOCKED);
  if (value == STATUS_SELECTED) ApplySelected();
}

void ShopSlot::GrantDefault() {
  Engine::PreferenceStore& store = Store();
  store.SetBool(Key(ItemId(), KindNames().defaultSuffix), true);
  store.SetBool(Key(ItemId(), KindNames().unlockSuffix), true);
  store.SetString(KindNames().selectKey, ItemId());
  store.Flush();
  SetStatus(STATUS_UNLOCKED);
  SetStatus(STATUS_SELECTED);
  RaiseSelectionChanged();
}

// Every slot of the page refreshes (a slot without the shop, in a scene of its own, alone).
void ShopSlot::RaiseSelectionChanged() {
  if (!shopScript) {
    RefreshFromSelection();
    return;
  }
  if (SelectionChanged().Count() > 0) SelectionChanged().Invoke();
}

// ---- selecting and the inspect screen --------------------------------------------------------------

void ShopSlot::RefreshFromSelection() {
  if (Selected())
    SetStatus(STATUS_SELECTED);
  else
    ShowOwnedStatus();
}

void ShopSlot::Tap() {
  if (!HasItem()) return;
  if (!Owned()) {
    ShowInspectScreen();
    return;
  }
  Engine::PreferenceStore& store = Store();
  store.SetString(KindNames().selectKey, ItemId());
  store.Flush();
  RaiseSelectionChanged();
}

std::string ShopSlot::ClickedId() const { return Store().GetString(KindNames().clickedKey); }

void ShopSlot::ShowInspectScreen() {
  Engine::PreferenceStore& store = Store();
  store.SetString(KindNames().clickedKey, ItemId());
  store.Flush();
  const InspectParts parts = Parts();
  if (parts.screen) {
    parts.screen->SetActive(true);
    parts.screen->transform().SetAsLastSibling();  // above the rest of the shop
  }
  if (parts.name) parts.name->SetText(Word(ItemName(), ItemName().c_str()));
  ShowInspectPreview();
  // A purchase of this item already on its way keeps the button off until its answer.
  if (parts.unlockStatus) {
    parts.unlockStatus->SetText(PurchasePending() ? Word("shop.status_buying", "Buying...") : ShopStatusWord(STATUS_LOCKED));
    parts.unlockStatus->color = LOCKED_RED;
  }
  if (parts.unlockButton) parts.unlockButton->SetInteractable(!PurchasePending());
  if (parts.cost) parts.cost->SetText(std::to_string(Cost()));
}

void ShopSlot::CloseInspectScreen() {
  ClearInspectPreview();
  SetActive(Parts().screen, false);
}

// ---- price ---------------------------------------------------------------------------------------

int ShopSlot::Cost() const {
  const int bought = Store().GetInt(Key(Category(), KindNames().categorySuffix), 0);
  return ShopScript::RisingPrice(ShopScript::ListedPrice(ItemId(), BaseCost()), bought);
}

void ShopSlot::ShowPrice() {
  if (slotPriceText && HasItem()) slotPriceText->SetText(std::to_string(Cost()));
}

// ---- purchase ------------------------------------------------------------------------------------

void ShopSlot::Purchase(const std::string& clickedId) {
  // Only the slot whose inspect screen was opened last buys.
  if (!HasItem() || clickedId != ItemId()) return;
  const InspectParts parts = Parts();
  // One press until the answer.
  if (PurchasePending()) return;
  const int price = Cost();
  MyPlayfabAPI* backend = MyPlayfabAPI::instance.Get();
  if (!backend) {
    Toast(Word("shop.purchase_failed", "The purchase could not be made; please try again"));
    return;
  }
  // The balance last known to the game: the backend checks it again and has the last word.
  if (backend->CoinsBalance() < price) {
    Toast(Word("shop.insufficient_coins", "Insufficient Coins"));
    if (parts.unlockButton) parts.unlockButton->SetInteractable(false);
    return;
  }
  pendingPurchase = backend->PurchaseItem(ShopScript::SHOP_CATALOG_VERSION, ItemId(), price);
  if (pendingPurchase.empty()) {
    Toast(Word("shop.purchase_failed", "The purchase could not be made; please try again"));
    return;
  }
  if (parts.unlockButton) parts.unlockButton->SetInteractable(false);
  if (parts.unlockStatus) parts.unlockStatus->SetText(Word("shop.status_buying", "Buying..."));
}

void ShopSlot::PurchaseAnswered(const MyPlayfabAPI::PurchaseAnswer& answer) {
  if (answer.catalogVersion != ShopScript::SHOP_CATALOG_VERSION || answer.itemId != ItemId()) return;
  if (PurchasePending() && answer.idempotencyKey != pendingPurchase) return;
  // An answer with nothing pending is one of an earlier run's purchase that waited in the outbox.
  pendingPurchase.clear();
  if (answer.bought)
    Confirmed(answer);
  else
    Refused(answer);
}

void ShopSlot::Confirmed(const MyPlayfabAPI::PurchaseAnswer&) {
  Engine::PreferenceStore& store = Store();
  store.SetBool(Key(ItemId(), KindNames().unlockSuffix), true);
  store.SetString(KindNames().selectKey, ItemId());
  // The category's count goes up after the price was charged: the next item costs more. The
  // backend's own count, when its items are known, is the one that holds.
  const std::string counterKey = Key(Category(), KindNames().categorySuffix);
  const int backendCount = shopScript ? shopScript->OwnedInCategory(KindNames().name, Category()) : -1;
  store.SetInt(counterKey, std::max(backendCount, store.GetInt(counterKey, 0) + 1));
  store.Flush();
  SetStatus(STATUS_UNLOCKED);
  SetStatus(STATUS_SELECTED);
  const InspectParts parts = Parts();
  if (InspectScreenIsMine()) {
    if (parts.unlockStatus) {
      parts.unlockStatus->SetText(ShopStatusWord(STATUS_UNLOCKED));
      parts.unlockStatus->color = UNLOCKED_GREEN;
    }
    if (parts.unlockButton) parts.unlockButton->SetInteractable(false);
  }
  Toast(Word("shop.purchase_successful", "Purchase Successful"));
  RaiseSelectionChanged();
}

void ShopSlot::Refused(const MyPlayfabAPI::PurchaseAnswer& answer) {
  const InspectParts parts = Parts();
  if (InspectScreenIsMine()) {
    if (parts.unlockStatus) {
      parts.unlockStatus->SetText(ShopStatusWord(STATUS_LOCKED));
      parts.unlockStatus->color = LOCKED_RED;
    }
    if (parts.unlockButton) parts.unlockButton->SetInteractable(false);
  }
  if (answer.insufficientFunds) {
    Toast(Word("shop.insufficient_coins", "Insufficient Coins"));
  } else if (answer.error.Is(PlayFab::PlayFabErrorCode::WrongPrice)) {
    // Bought elsewhere in the meantime (another device): the backend's inventory brings the
    // right price; the screen opened again shows it.
    Toast(Word("shop.price_changed", "The price has changed; please look again"));
  } else {
    Toast(Word("shop.purchase_failed", "The purchase could not be made; please try again"));
  }
}

// ---- the backend's inventory ---------------------------------------------------------------------

void ShopSlot::SyncWithBackend() {
  Engine::PreferenceStore& store = Store();
  bool changed = false;
  if (!Owned() && ShopScript::OwnedOnBackend(ItemId())) {
    store.SetBool(Key(ItemId(), KindNames().unlockSuffix), true);
    changed = true;
  }
  const int backendCount = shopScript ? shopScript->OwnedInCategory(KindNames().name, Category()) : -1;
  const std::string counterKey = Key(Category(), KindNames().categorySuffix);
  if (backendCount >= 0 && store.GetInt(counterKey, 0) != backendCount) {
    store.SetInt(counterKey, backendCount);
    changed = true;
  }
  if (!changed) return;
  store.Flush();
  RefreshFromSelection();
  ShowPrice();
  if (InspectScreenIsMine() && Parts().screen && Parts().screen->ActiveSelf() && Parts().cost)
    Parts().cost->SetText(std::to_string(Cost()));
}
