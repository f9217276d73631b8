/*
 * Assembles the demo from two ready-made parts, a rendered world and an interface, then adds
 * sparkles and links the Play button to the world's burst. Build returns the handles, which the
 * registered scene callback drops. The world must come first, since the sparkles are placed from
 * its camera.
 */
#include "app/scenes/DemoScene.h"

#include "app/SceneCatalog.h"
#include "app/scenes/QuitOnEscape.h"
#include "platform/render/Renderer.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Button.h"

namespace App::DemoScene {

namespace {

Engine::ParticleSystem* BuildSparkles(const Engine::RenderDemo::Objects& world) {
  // Just in front of the camera, around the title: the effect must show over the canvas.
  Engine::GameObject* object = Engine::GameObject::Create("Title Sparkles");
  object->SetLayer(Engine::LAYER_UI);
  object->transform().SetPosition(world.camera->transform().TransformPoint(glm::vec3(0.0f, 0.98f, -3.0f)));
  auto* sparkles = object->AddComponent<Engine::ParticleSystem>();
  Engine::ParticleSettings& s = sparkles->Settings();
  s.duration = 0.8f;
  s.looping = true;
  // Six sparkles at the start of each 0.8 s loop, besides about eleven from the steady rate (14 x
  // 0.8).
  s.bursts = {{0.0f, 6}};
  s.rateOverTime = 14.0f;
  s.startLifetime = {0.6f, 1.1f};
  s.startSpeed = {0.15f, 0.45f};
  s.startSize = {0.04f, 0.10f};
  s.gravityModifier = -0.05f;
  s.shape = Engine::EmitterShape::Sphere;
  s.shapeRadius = 0.9f;
  s.blend = Engine::BlendMode::Additive;
  s.sizeOverLifetimeEnabled = true;
  // Full size at 30% of a sparkle's life, then down to nothing as its colour fades, so none
  // vanishes abruptly.
  s.sizeOverLifetime = Engine::Curve({{0.0f, 0.2f}, {0.3f, 1.0f}, {1.0f, 0.0f}});
  sparkles->SetColorOverLifetime(Engine::Gradient::TwoColor({1.0f, 0.98f, 0.75f, 1.0f}, {1.0f, 0.75f, 0.95f, 0.0f}));
  sparkles->SetSortingLayer(Engine::SORTING_LAYER_UI);
  sparkles->SetSortingOrder(SPARKLE_SORTING_ORDER);
  return sparkles;
}

void BuildScene(Engine::Scene&) { Build(); }

}  // namespace

Objects Build() {
  Objects o;
  o.world = Engine::RenderDemo::Build();
  o.ui = Engine::UI::Demo::BuildUiDemo();
  o.sparkles = BuildSparkles(o.world);
  // Play replays the smash burst at once.
  Engine::ParticleSystem* burst = o.world.burst;
  // Captures the pointer by value, because the local o is gone by the time of a click.
  o.ui.playButton->onClick.Subscribe([burst] { burst->Play(); });
  // A designer's tool: Escape closes it.
  Engine::GameObject::Create("Demo Keys")->AddComponent<QuitOnEscape>();
  return o;
}

RINGFALL_SCENE(NAME, BuildScene);

}  // namespace App::DemoScene
