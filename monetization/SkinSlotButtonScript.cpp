/*
 * Supplies the skin-specific parts of a shop slot: key names, inspect-screen widgets, shop events,
 * previews and the dressing of the ball. The overrides are hooks for ShopSlot, and what they hand
 * out comes from the slot's skin and its shopScript. The ball's parts are looked up by tag
 * whenever a skin is applied, so no pointer to them is kept between calls.
 */
#include "monetization/SkinSlotButtonScript.h"

#include <vector>

#include "monetization/ShopScript.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/MeshPreview.h"

namespace {

// The tagged object of the loaded scenes, inactive ones included (the ball in pieces is hidden
// until the ball shatters).
Engine::GameObject* FindTagged(const char* tag) {
  Engine::Runtime& runtime = Engine::Runtime::Current();
  std::vector<Engine::Transform*> stack;
  // Persistent roots are pushed last and popped first, so when both scenes hold an object with the
  // tag, the persistent scene's one is returned.
  for (Engine::Scene* scene : {&runtime.ActiveScene(), &runtime.PersistentScene()})
    for (Engine::GameObject* root : scene->RootObjects()) stack.push_back(&root->transform());
  while (!stack.empty()) {
    Engine::Transform* node = stack.back();
    stack.pop_back();
    // An object queued for destruction is passed over in favour of a live one with the same tag,
    // but its children are still searched.
    if (node->gameObject().CompareTag(tag) && !node->gameObject().IsDestroyQueued()) return &node->gameObject();
    for (Engine::Transform* child : node->Children()) stack.push_back(child);
  }
  return nullptr;
}

}  // namespace

const ShopSlot::Kind& SkinSlotButtonScript::KindNames() const {
  static constexpr Kind SKIN{"skin", UNLOCK_SKIN_SUFFIX, DEFAULT_SKIN_APPLIED_SUFFIX, SELECT_SKIN_KEY,
                             CLICKED_SKIN_SLOT_ID_KEY, CATEGORY_SKIN_SUFFIX};
  return SKIN;
}

ShopSlot::InspectParts SkinSlotButtonScript::Parts() const {
  return {SkinStatusText, InspectSkinScreen, SkinNameText, SkinUnlockStatusText, SkinUnlockButton,
          SkinUnlockCoinCostText};
}

Engine::Event<>& SkinSlotButtonScript::SelectionChanged() { return shopScript->OnSkinSlotButtonClickedCallback; }

Engine::Event<>& SkinSlotButtonScript::UnlockPressed() { return shopScript->OnSkinPurchaseButtonClickedCallback; }

Engine::UI::MeshPreview* SkinSlotButtonScript::Preview() const {
  const Engine::Transform& slot = transform();
  // GetChild(0) needs a child to exist, so a slot without children answers null before it is
  // asked.
  if (slot.ChildCount() == 0) return nullptr;
  return slot.GetChild(0)->gameObject().GetComponent<Engine::UI::MeshPreview>();
}

// The skin is read without a check, so a slot that has a preview must have its skin set before
// this runs.
void SkinSlotButtonScript::PrepareSlotPreview() {
  if (Engine::UI::MeshPreview* preview = Preview()) {
    preview->SetMesh(skin->skinMesh);
    preview->SetMaterial(skin->skinMaterial);
  }
}

void SkinSlotButtonScript::ShowInspectPreview() {
  if (!SkinInspectorObject) return;
  if (auto* preview = SkinInspectorObject->GetComponent<Engine::UI::MeshPreview>()) {
    preview->SetMesh(skin->skinMesh);
    preview->SetMaterial(skin->skinMaterial);
  }
}

void SkinSlotButtonScript::ApplyStuffsInSelectedSkin() {
  if (!skin) return;
  if (Engine::GameObject* body = FindTagged(TAG_PLAYER_BODY)) {
    if (auto* renderer = body->GetComponent<Engine::MeshRenderer>()) {
      renderer->SetMesh(skin->skinMesh);
      renderer->SetMaterial(skin->skinMaterial);
    }
  }
  if (Engine::GameObject* pieces = FindTagged(TAG_PLAYER_MODEL_DESTRUCTED)) {
    // The pieces keep their own meshes and change only their material, since the whole ball's mesh
    // would not suit a fragment.
    for (Engine::Transform* piece : pieces->transform().Children())
      if (auto* renderer = piece->gameObject().GetComponent<Engine::MeshRenderer>())
        renderer->SetMaterial(skin->skinMaterial);
  }
  if (Engine::GameObject* trail = FindTagged(TAG_PLAYER_TRAIL)) {
    if (auto* particles = trail->GetComponent<Engine::ParticleSystem>())
      particles->SetColorOverLifetime(skin->skinTrailGradientColor);
  }
}

void SkinSlotButtonScript::FixedUpdate() {
  if (Engine::UI::MeshPreview* preview = Preview())
    preview->Turn(rotationSpeed * static_cast<float>(Engine::Runtime::Current().FixedDeltaTime()));
}
