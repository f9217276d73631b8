#pragma once
// What a skin slot and a smash-effect slot of the shop share: the slot's status (locked,
// unlocked, selected) and its look, the default grant, selecting, the shared inspect screen, the
// price that rises with every item bought in the category, and the purchase.
//
// A purchase is decided by the backend alone. The unlock button takes one press; the purchase
// then goes out through the backend client's durable outbox (MyPlayfabAPI::PurchaseItem, with an
// idempotency key), and only its confirmed answer unlocks and selects the item, counts it in its
// category, says "Purchase Successful" and refreshes every slot. A refusal says why ("Insufficient
// Coins" for the balance) and stores nothing. A purchase whose answer was lost is sent again
// with the same key until the backend answers, so it is charged once; if the game ended first,
// the next start sends it and its answer unlocks the item then.
//
// What is owned lives with the player's account on the backend; the preference store keeps the
// selection and a cache of the owned items, which every inventory answer brings up to date (a
// reinstall finds its items again once the backend has answered).
//
// Preference keys (the kind's names, composed with the item id or category, no separator):
// id + unlock suffix (owned), id + default suffix (default grant done), the select key (the
// selected id), the clicked key (the id whose inspect screen was opened last), category +
// category suffix (items bought in the category).

#include <string>

#include <glm/glm.hpp>

#include "economy/MyPlayfabAPI.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/Event.h"
#include "platform/runtime/Ref.h"

namespace Engine {
class GameObject;
namespace UI {
class Button;
class Image;
class Text;
}  // namespace UI
}  // namespace Engine
class MyGameControllerScript;
class ShopScript;

class ShopSlot : public Engine::Component {
 public:
  static constexpr int STATUS_LOCKED = 0;
  static constexpr int STATUS_UNLOCKED = 1;
  static constexpr int STATUS_SELECTED = 2;

  static constexpr glm::vec4 LOCKED_RED{1.0f, 0.0f, 0.0f, 1.0f};
  static constexpr glm::vec4 UNLOCKED_GREEN{0.0f, 1.0f, 0.0f, 1.0f};

  MyGameControllerScript* myGameControllerScript = nullptr;  // found when the slot wakes; not used further
  ShopScript* shopScript = nullptr;                          // found when the slot wakes
  glm::vec4 lockedColor{0.35f, 0.33f, 0.45f, 1.0f};
  glm::vec4 unlockedColor{0.30f, 0.42f, 0.75f, 1.0f};
  glm::vec4 SelectedColor{0.27f, 0.78f, 0.35f, 1.0f};

  // The slot's own look: its background (tinted by status), the mark shown while the item is
  // equipped, the lock shown while it is locked, and its price label (shown while locked).
  Engine::UI::Image* slotBackground = nullptr;
  Engine::GameObject* equippedMark = nullptr;
  Engine::GameObject* lockMark = nullptr;
  Engine::UI::Text* slotPriceText = nullptr;

  int Status() const { return status; }
  bool Owned() const;
  bool Selected() const;
  // A purchase of this item is on its way to the backend.
  bool PurchasePending() const { return !pendingPurchase.empty(); }

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 protected:
  // The preference key names and the price-group kind of one page.
  struct Kind {
    const char* name;            // the backend catalogue's price-group kind ("skin", "explosion")
    const char* unlockSuffix;    // "UnlockSkinKey"
    const char* defaultSuffix;   // "DefaultSkinAppliedKey"
    const char* selectKey;       // "SelectSkinKey"
    const char* clickedKey;      // "ClickedSkinSlotIdKey"
    const char* categorySuffix;  // "CategorySkinKey"
  };
  // The inspect screen's parts (one screen shared by the page's slots).
  struct InspectParts {
    Engine::UI::Text* statusText = nullptr;  // the slot's own status label
    Engine::GameObject* screen = nullptr;
    Engine::UI::Text* name = nullptr;
    Engine::UI::Text* unlockStatus = nullptr;
    Engine::UI::Button* unlockButton = nullptr;
    Engine::UI::Text* cost = nullptr;
  };

  virtual const Kind& KindNames() const = 0;
  virtual InspectParts Parts() const = 0;
  virtual bool HasItem() const = 0;
  virtual std::string ItemId() const = 0;
  virtual std::string ItemName() const = 0;
  virtual std::string Category() const = 0;
  virtual int BaseCost() const = 0;
  virtual bool IsDefault() const = 0;
  virtual Engine::Event<>& SelectionChanged() = 0;
  virtual Engine::Event<>& UnlockPressed() = 0;
  // Each time the slot shows "selected": the ball or the effect player takes the item.
  virtual void ApplySelected() = 0;
  // The slot's own preview (first frame), the inspect screen's (opening), and its clean-up (closing).
  virtual void PrepareSlotPreview() {}
  virtual void ShowInspectPreview() {}
  virtual void ClearInspectPreview() {}

  // ---- the behaviour both pages share (the pages' public entry points call these) ----
  void SetStatus(int value);
  void RefreshFromSelection();
  void Tap();
  void ShowInspectScreen();
  void CloseInspectScreen();
  std::string ClickedId() const;
  int Cost() const;
  void Purchase(const std::string& clickedId);

 private:
  std::string Key(const std::string& part, const char* suffix) const { return part + suffix; }
  void ShowOwnedStatus();
  void GrantDefault();
  void Confirmed(const MyPlayfabAPI::PurchaseAnswer& answer);
  void Refused(const MyPlayfabAPI::PurchaseAnswer& answer);
  void PurchaseAnswered(const MyPlayfabAPI::PurchaseAnswer& answer);
  void SyncWithBackend();
  bool InspectScreenIsMine() const { return ClickedId() == ItemId(); }
  void ShowPrice();
  void RaiseSelectionChanged();

  int status = -1;
  std::string pendingPurchase;  // idempotency key of the purchase on its way
  Engine::Ref<MyPlayfabAPI> api;
  Engine::SubscriptionId answerSubscription = 0;
  Engine::SubscriptionId inventorySubscription = 0;
  Engine::SubscriptionId catalogSubscription = 0;
};
