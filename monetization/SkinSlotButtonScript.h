#pragma once
// One ball skin's slot on the shop's skin page: a turning preview of the skin and its status
// (locked, unlocked, selected). Tapping an owned skin selects it and dresses the ball at once;
// tapping a locked one opens the page's inspect screen, whose unlock button buys it (see
// ShopSlot for the purchase, which only the backend's confirmation completes).
//
// Dressing the ball: the object tagged "PlayerBody" takes the skin's mesh and material, every
// direct child of the one tagged "PlayerModelDestructed" (the ball in pieces) the material, and
// the trail tagged "PlayerTrail" the skin's gradient as its colour over lifetime. A tag missing
// from the scene is skipped (a scene of the shop alone has no ball).
//
// The slot's preview is the slot object's first child, carrying a MeshPreview; it turns about
// its own downward axis at rotationSpeed degrees per second, on physics steps.

#include <memory>
#include <string>

#include "monetization/ShopSlot.h"
#include "monetization/Skin.h"

namespace Engine {
class GameObject;
namespace UI {
class Button;
class MeshPreview;
class Text;
}  // namespace UI
}  // namespace Engine

class SkinSlotButtonScript : public ShopSlot {
 public:
  static constexpr const char* SELECT_SKIN_KEY = "SelectSkinKey";
  static constexpr const char* CLICKED_SKIN_SLOT_ID_KEY = "ClickedSkinSlotIdKey";
  static constexpr const char* UNLOCK_SKIN_SUFFIX = "UnlockSkinKey";
  static constexpr const char* DEFAULT_SKIN_APPLIED_SUFFIX = "DefaultSkinAppliedKey";
  static constexpr const char* CATEGORY_SKIN_SUFFIX = "CategorySkinKey";
  static constexpr const char* TAG_PLAYER_BODY = "PlayerBody";
  static constexpr const char* TAG_PLAYER_MODEL_DESTRUCTED = "PlayerModelDestructed";
  static constexpr const char* TAG_PLAYER_TRAIL = "PlayerTrail";

  Engine::UI::Text* SkinStatusText = nullptr;
  Engine::GameObject* InspectSkinScreen = nullptr;  // one panel shared by all skin slots
  Engine::UI::Text* SkinNameText = nullptr;
  Engine::GameObject* SkinInspectorObject = nullptr;  // the inspect screen's preview (a MeshPreview)
  Engine::UI::Text* SkinUnlockStatusText = nullptr;
  Engine::UI::Button* SkinUnlockButton = nullptr;
  Engine::UI::Text* SkinUnlockCoinCostText = nullptr;
  std::shared_ptr<const Skin> skin;
  float rotationSpeed = 50.0f;

  // The slot's own button.
  void ButonClicked() { Tap(); }
  // The inspect screen's close button.
  void CloseInspectSkinScreen() { CloseInspectScreen(); }
  void OnSkinSlotButtonClickedFunction() { RefreshFromSelection(); }
  void OnSkinPurchaseButtonClickedFunction() { PurchaseSkin(GetClickedSkinSlotId()); }
  std::string GetClickedSkinSlotId() const { return ClickedId(); }
  void SetSkinStatus(int value) { SetStatus(value); }
  int GetSkinCost() const { return Cost(); }
  void PurchaseSkin(const std::string& clickedSkinId) { Purchase(clickedSkinId); }
  void ShowInspectSkinScreen() { ShowInspectScreen(); }
  void ApplyStuffsInSelectedSkin();

  // The slot's preview (its first child's MeshPreview), or null.
  Engine::UI::MeshPreview* Preview() const;

  void FixedUpdate() override;

 protected:
  const Kind& KindNames() const override;
  InspectParts Parts() const override;
  bool HasItem() const override { return skin != nullptr; }
  std::string ItemId() const override { return skin->skinId; }
  std::string ItemName() const override { return skin->skinName; }
  std::string Category() const override { return skin->skinCategory; }
  int BaseCost() const override { return skin->skinCost; }
  bool IsDefault() const override { return skin->isDefaultSkin; }
  Engine::Event<>& SelectionChanged() override;
  Engine::Event<>& UnlockPressed() override;
  void ApplySelected() override { ApplyStuffsInSelectedSkin(); }
  void PrepareSlotPreview() override;
  void ShowInspectPreview() override;
};
