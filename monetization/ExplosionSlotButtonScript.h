#pragma once
// One smash effect's slot on the shop's second page: its status colour and label (no preview in
// the slot). Selecting it hands one of the effect's variants, drawn at random each time the slot
// shows "selected", to the scene's PlayerVFXScript as the ring burst. Its inspect screen plays a
// looping copy of a random variant over the interface; closing the screen destroys every copy.
// Buying works as for skins (ShopSlot).

#include <memory>
#include <string>

#include "monetization/Explosion.h"
#include "monetization/ShopSlot.h"

namespace Engine {
class GameObject;
namespace UI {
class Button;
class Text;
}  // namespace UI
}  // namespace Engine
class PlayerVFXScript;

class ExplosionSlotButtonScript : public ShopSlot {
 public:
  static constexpr const char* SELECT_EXPLOSION_KEY = "SelectExplosionKey";
  static constexpr const char* CLICKED_EXPLOSION_SLOT_ID_KEY = "ClickedExplosionSlotIdKey";
  static constexpr const char* UNLOCK_EXPLOSION_SUFFIX = "UnlockExplosionKey";
  static constexpr const char* DEFAULT_EXPLOSION_APPLIED_SUFFIX = "DefaultExplosionAppliedKey";
  static constexpr const char* CATEGORY_EXPLOSION_SUFFIX = "CategoryExplosionKey";
  // The inspect preview draws on the interface layer, in the overlay at this sorting order:
  // over the shop's canvas.
  static constexpr int PREVIEW_LAYER = 5;
  static constexpr const char* PREVIEW_SORTING_LAYER = "UI";
  int previewSortingOrder = 3;

  PlayerVFXScript* playerVFXScript = nullptr;  // found when the slot wakes
  Engine::UI::Text* ExplosionStatusText = nullptr;
  Engine::GameObject* InspectExplosionScreen = nullptr;
  Engine::UI::Text* ExplosionNameText = nullptr;
  Engine::GameObject* ExplosionInspectorObject = nullptr;  // the anchor the preview is placed under
  Engine::UI::Text* ExplosionUnlockStatusText = nullptr;
  Engine::UI::Button* ExplosionUnlockButton = nullptr;
  Engine::UI::Text* ExplosionUnlockCoinCostText = nullptr;
  std::shared_ptr<const Explosion> explosion;
  Engine::GameObject* spawnExplosionObject = nullptr;  // the preview made by the last inspect

  void ButonClicked() { Tap(); }
  void CloseInspectExplosionScreen() { CloseInspectScreen(); }
  void OnExplosionSlotButtonClickedFunction() { RefreshFromSelection(); }
  void OnExplosionPurchaseButtonClickedFunction() { Purchase(GetClickedExplosionSlotId()); }
  std::string GetClickedExplosionSlotId() const { return ClickedId(); }
  void SetExplosionStatus(int value) { SetStatus(value); }
  int GetExplosionCost() const { return Cost(); }
  void ShowInspectExplosionScreen() { ShowInspectScreen(); }

  void Awake() override;

 protected:
  const Kind& KindNames() const override;
  InspectParts Parts() const override;
  bool HasItem() const override { return explosion != nullptr && !explosion->explosionVariant.empty(); }
  std::string ItemId() const override { return explosion->explosionId; }
  std::string ItemName() const override { return explosion->explosionName; }
  std::string Category() const override { return explosion->explosionCategory; }
  int BaseCost() const override { return explosion->explosionCost; }
  bool IsDefault() const override { return explosion->isDefaultExplosion; }
  Engine::Event<>& SelectionChanged() override;
  Engine::Event<>& UnlockPressed() override;
  void ApplySelected() override;
  void ShowInspectPreview() override;
  void ClearInspectPreview() override;

 private:
  const Engine::PrefabRef& RandomVariant() const;
};
