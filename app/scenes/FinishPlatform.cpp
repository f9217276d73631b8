/*
 * Builds the striped platform under the tower and runs two effects for the end of a play. Build
 * makes the meshes once per call, as children of the tower's container. FinishMoment waits for the
 * player's win, fires banner, shake and sounds once, then squashes the platform for a moment.
 * DimFadeIn works on its own, raising an image's alpha each time it is enabled.
 */
#include "app/scenes/FinishPlatform.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/scenes/MomentSounds.h"
#include "app/scenes/PlayLook.h"
#include "app/ui/Builders.h"
#include "app/ui/PopUp.h"
#include "gameplay/PlayerController.h"
#include "platform/render/Material.h"
#include "platform/render/MeshFactory.h"
#include "platform/render/MeshRenderer.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Time.h"
#include "platform/ui/Image.h"
#include "services/Multilanguage.h"

namespace FinishPlatform {

namespace {
// Must stay even: the colours alternate, so with 16 the last stripe is white and meets the gold
// first one.
constexpr int STRIPES = 16;

std::shared_ptr<Engine::Material> Shiny(const char* name, glm::vec4 color) {
  auto material = std::make_shared<Engine::Material>(name, color);
  material->specularStrength = 0.6f;
  material->specularPower = 40.0f;
  material->rimStrength = 0.3f;
  return material;
}
}  // namespace

Engine::GameObject* Build(Engine::Transform* container) {
  Engine::GameObject* root = Engine::GameObject::Create("FinishPlatform");
  root->transform().SetParent(container, false);
  root->transform().SetLocalPosition({0.0f, -DEPTH, 0.0f});
  // No collider: the ball's ground test only ever asks the rings. The materials are made once
  // per process, like the scene's other shared assets.
  static const auto gold = Shiny("FinishGold", Kit::Colors().gold);
  static const auto white = Shiny("FinishWhite", {0.99f, 0.97f, 0.92f, 1.0f});
  static const auto rim = Shiny("FinishRim", Kit::Colors().deepGold);
  // One wedge mesh turned into place per stripe: the stripes batch into one draw per colour.
  const float sweep = 360.0f / STRIPES;
  Engine::MeshFactory::RingSegmentShape shape;
  shape.innerRadius = 0.0f;
  // The wedges stop where the rim begins, at 1.78 - 0.14 = 1.64; the rim's innerRadius has to use
  // the same figure.
  shape.outerRadius = RADIUS - 0.14f;
  shape.height = HEIGHT;
  shape.sweepAngle = sweep;
  shape.tessellation = 4;
  const std::shared_ptr<Engine::Mesh> wedge = Engine::MeshFactory::RingSegment(shape);
  for (int i = 0; i < STRIPES; ++i) {
    Engine::GameObject* stripe = Engine::GameObject::Create("Stripe");
    stripe->transform().SetParent(&root->transform(), false);
    stripe->transform().SetLocalEulerAngles({0.0f, sweep * static_cast<float>(i), 0.0f});
    stripe->AddComponent<Engine::MeshRenderer>(wedge, i % 2 ? white : gold);
  }
  Engine::MeshFactory::RingSegmentShape edge;
  edge.innerRadius = RADIUS - 0.14f;
  edge.outerRadius = RADIUS;
  edge.height = HEIGHT + 0.06f;
  edge.sweepAngle = 360.0f;
  edge.tessellation = 64;
  Engine::GameObject* edgeObject = Engine::GameObject::Create("Edge");
  edgeObject->transform().SetParent(&root->transform(), false);
  edgeObject->AddComponent<Engine::MeshRenderer>(Engine::MeshFactory::RingSegment(edge), rim);
  return root;
}

}  // namespace FinishPlatform

void FinishMoment::Update() {
  if (!player) return;
  if (!landed) {
    if (!player->HasWon()) return;
    // Never reset here, so the banner, shake and sounds play once in this component's life.
    landed = true;
    sinceLanding = 0.0f;
    if (banner) banner->Show(Corvane::Multilanguage::GetWord("win.title"));
    if (shake) shake->Kick();
    MomentSounds::Play(MomentSounds::Moment::FinishLanding);
    MomentSounds::PlayVoice(MomentSounds::WIN_VOICE);
  }
  if (!platform || sinceLanding > GIVE_SECONDS) return;
  sinceLanding += Engine::Time::DeltaTime();
  // The platform gives under the landing ball and springs back.
  const float t = std::min(sinceLanding / GIVE_SECONDS, 1.0f);
  // Starts and ends at 0. At t = 0.25 it is 0.22 * 0.707 * 0.75, about 0.117: the height drops to
  // 0.883 and the width grows to 1.035. The last step overshoots GIVE_SECONDS and t is held at 1,
  // which brings the scale back to 1.
  const float give = 0.22f * std::sin(t * 3.14159265f) * (1.0f - t);
  platform->SetLocalScale({1.0f + give * 0.3f, 1.0f - give, 1.0f + give * 0.3f});
}

void DimFadeIn::OnEnable() {
  elapsed = 0.0f;
  if (image) image->color.a = 0.0f;
}

void DimFadeIn::Update() {
  if (!image || elapsed > delay + seconds) return;
  elapsed += Engine::Time::DeltaTime();
  // Below 0 during the delay, hence the clamp. With the default values, 0.8 seconds give t = 0.5
  // and an alpha of 0.225.
  const float t = std::clamp((elapsed - delay) / seconds, 0.0f, 1.0f);
  image->color.a = alpha * t;
}
