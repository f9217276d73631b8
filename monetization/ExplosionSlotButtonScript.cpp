/*
 * Fills in the shop slot's hooks for smash effects: its key names, its inspect widgets and the
 * shop events it answers to. Applying the selection puts a randomly drawn variant into the
 * player's effect script, while inspecting spawns a separately drawn copy under the inspector
 * anchor. The two draws are independent, so the previewed variant can differ from the applied one.
 */
#include "monetization/ExplosionSlotButtonScript.h"

#include <vector>

#include "monetization/PlayerVFXScript.h"
#include "monetization/ShopScript.h"
#include "platform/render/ParticleSystem.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/Runtime.h"

void ExplosionSlotButtonScript::Awake() {
  ShopSlot::Awake();
  // An authored reference is kept and only a missing one is looked up; the lookup may find
  // nothing, so ApplySelected checks again.
  if (!playerVFXScript) playerVFXScript = Engine::Runtime::Current().FindObjectOfType<PlayerVFXScript>(true);
}

// The record is a static constant, so the returned reference stays valid after the call.
const ShopSlot::Kind& ExplosionSlotButtonScript::KindNames() const {
  static constexpr Kind EXPLOSION{"explosion",          UNLOCK_EXPLOSION_SUFFIX,       DEFAULT_EXPLOSION_APPLIED_SUFFIX,
                                  SELECT_EXPLOSION_KEY, CLICKED_EXPLOSION_SLOT_ID_KEY, CATEGORY_EXPLOSION_SUFFIX};
  return EXPLOSION;
}

ShopSlot::InspectParts ExplosionSlotButtonScript::Parts() const {
  return {ExplosionStatusText,       InspectExplosionScreen, ExplosionNameText, ExplosionUnlockStatusText,
          ExplosionUnlockButton, ExplosionUnlockCoinCostText};
}

Engine::Event<>& ExplosionSlotButtonScript::SelectionChanged() {
  return shopScript->OnExplosionSlotButtonClickedCallback;
}

Engine::Event<>& ExplosionSlotButtonScript::UnlockPressed() {
  return shopScript->OnExplosionPurchaseButtonClickedCallback;
}

// The item must be set and hold at least one variant; both callers test HasItem() first.
const Engine::PrefabRef& ExplosionSlotButtonScript::RandomVariant() const {
  const auto& variants = explosion->explosionVariant;
  return variants[static_cast<std::size_t>(Engine::Random::Range(0, static_cast<int>(variants.size())))];
}

void ExplosionSlotButtonScript::ApplySelected() {
  // A new draw each time: the ball's burst may change between refreshes.
  if (playerVFXScript && HasItem()) playerVFXScript->DestructPlatformVFX = RandomVariant();
}

void ExplosionSlotButtonScript::ShowInspectPreview() {
  if (!ExplosionInspectorObject || !HasItem()) return;
  Engine::Transform& anchor = ExplosionInspectorObject->transform();
  Engine::GameObject* copy = Engine::GameObject::Instantiate(RandomVariant());
  if (!copy) return;
  copy->transform().SetPosition(anchor.Position());
  copy->transform().SetRotation(anchor.Rotation());
  copy->transform().SetLocalScale(glm::vec3(1.0f));
  // Position, rotation and scale are set before the copy is attached to the anchor.
  copy->transform().SetParent(&anchor, true);
  spawnExplosionObject = copy;
  // The copy and its direct children loop over the interface.
  std::vector<Engine::GameObject*> parts{copy};
  // Only one level down is gathered, so particle systems nested deeper keep their own layer,
  // looping and sorting.
  for (Engine::Transform* child : copy->transform().Children()) parts.push_back(&child->gameObject());
  for (Engine::GameObject* part : parts) {
    part->SetLayer(PREVIEW_LAYER);
    if (auto* particles = part->GetComponent<Engine::ParticleSystem>()) {
      particles->SetLooping(true);
      particles->SetSortingLayer(PREVIEW_SORTING_LAYER);
      particles->SetSortingOrder(previewSortingOrder);
    }
  }
}

// Destroys every child of the anchor, not just the last copy, so nothing permanent may be placed
// under it.
void ExplosionSlotButtonScript::ClearInspectPreview() {
  if (ExplosionInspectorObject) {
    for (Engine::Transform* child : ExplosionInspectorObject->transform().Children())
      Engine::GameObject::Destroy(&child->gameObject());
  }
  // Reset even without an anchor, so the pointer does not outlast the preview it named.
  spawnExplosionObject = nullptr;
}
