#include "app/scenes/GameEffects.h"

#include "platform/render/ParticleSystem.h"

namespace GameEffects {

// The splash where the ball lands on a ring: a small puff of warm dust.
void HitSplash(Engine::ParticleSystem& system) {
  Engine::ParticleSettings& s = system.Settings();
  s.duration = 0.3f;
  s.looping = false;
  s.playOnAwake = true;
  s.bursts = {{0.0f, 14}};
  s.startLifetime = {0.25f, 0.45f};
  s.startSpeed = {1.2f, 2.4f};
  s.startSize = {0.05f, 0.11f};
  s.gravityModifier = 0.5f;
  s.drag = 2.0f;
  s.shape = Engine::EmitterShape::Circle;
  s.shapeRadius = 0.12f;
  s.simulationSpace = Engine::SimulationSpace::World;
  s.blend = Engine::BlendMode::Alpha;
  s.sizeOverLifetimeEnabled = true;
  s.sizeOverLifetime = Engine::Curve::Linear(1.0f, 0.0f);
  system.SetColorOverLifetime(Engine::Gradient::TwoColor({1.0f, 0.96f, 0.80f, 0.95f}, {1.0f, 0.78f, 0.45f, 0.0f}));
}

// Left behind as the ball drops: a warm streak, shrinking as it fades.
void BallTrail(Engine::ParticleSystem& system, float radius) {
  Engine::ParticleSettings& s = system.Settings();
  s.looping = true;
  s.duration = 1.0f;
  s.rateOverDistance = 26.0f;
  s.startLifetime = {0.28f, 0.38f};
  s.startSpeed = 0.0f;
  s.startSize = {radius * 1.5f, radius * 1.8f};
  s.shape = Engine::EmitterShape::Point;
  s.simulationSpace = Engine::SimulationSpace::World;
  s.sizeOverLifetimeEnabled = true;
  s.sizeOverLifetime = Engine::Curve::Linear(1.0f, 0.1f);
  s.blend = Engine::BlendMode::Alpha;
  system.SetColorOverLifetime(Engine::Gradient::TwoColor({1.0f, 0.92f, 0.50f, 0.75f}, {1.0f, 0.55f, 0.30f, 0.0f}));
}

// A hot glow streaming up from the ball while the combo is full.
void ComboFire(Engine::ParticleSystem& system, float radius) {
  Engine::ParticleSettings& s = system.Settings();
  s.looping = true;
  s.playOnAwake = false;
  s.rateOverTime = 70.0f;
  s.startLifetime = {0.25f, 0.45f};
  s.startSpeed = {0.6f, 1.4f};
  s.startSize = {0.18f, 0.32f};
  s.shape = Engine::EmitterShape::Cone;
  s.shapeRadius = radius * 0.8f;
  s.shapeAngle = 15.0f;
  s.gravityModifier = -0.3f;
  s.blend = Engine::BlendMode::Additive;
  s.sizeOverLifetimeEnabled = true;
  s.sizeOverLifetime = Engine::Curve::Linear(1.0f, 0.0f);
  system.SetColorOverLifetime(
      Engine::Gradient({{{1.0f, 0.95f, 0.6f}, 0.0f}, {{1.0f, 0.45f, 0.15f}, 0.5f}, {{0.8f, 0.1f, 0.1f}, 1.0f}},
                       {{0.9f, 0.0f}, {0.6f, 0.5f}, {0.0f, 1.0f}}));
}

// A win: a fountain of confetti thrown up where the ball lands, in gold, pink and blue, with a
// second wave a moment later.
void WinConfetti(Engine::ParticleSystem& system) {
  Engine::ParticleSettings& s = system.Settings();
  s.playOnAwake = false;
  s.looping = false;
  s.duration = 1.5f;
  s.bursts = {{0.0f, 150}, {0.22f, 90}};
  s.startLifetime = {1.1f, 1.8f};
  s.startSpeed = {4.0f, 8.5f};
  s.startSize = {0.12f, 0.24f};
  s.startRotation = {0.0f, 360.0f};
  s.angularVelocity = {-400.0f, 400.0f};
  s.shape = Engine::EmitterShape::Cone;
  s.shapeRadius = 0.3f;
  s.shapeAngle = 48.0f;
  s.gravityModifier = 0.55f;
  s.drag = 0.9f;
  s.maxParticles = 400;
  s.blend = Engine::BlendMode::Alpha;
  system.SetColorOverLifetime(
      Engine::Gradient({{{1.0f, 0.85f, 0.25f}, 0.0f}, {{1.0f, 0.42f, 0.62f}, 0.5f}, {{0.45f, 0.65f, 1.0f}, 1.0f}},
                       {{1.0f, 0.0f}, {1.0f, 0.75f}, {0.0f, 1.0f}}));
}

// The landing on the finish platform: a flat ring of hot sparks thrown out over it.
void FinishSplash(Engine::ParticleSystem& system) {
  Engine::ParticleSettings& s = system.Settings();
  s.playOnAwake = false;
  s.looping = false;
  s.duration = 0.4f;
  s.bursts = {{0.0f, 90}};
  s.startLifetime = {0.35f, 0.6f};
  s.startSpeed = {3.5f, 6.5f};
  s.startSize = {0.14f, 0.26f};
  s.shape = Engine::EmitterShape::Circle;
  s.shapeRadius = 0.25f;
  s.drag = 3.0f;
  s.simulationSpace = Engine::SimulationSpace::World;
  s.blend = Engine::BlendMode::Additive;
  s.sizeOverLifetimeEnabled = true;
  s.sizeOverLifetime = Engine::Curve::Linear(1.0f, 0.1f);
  system.SetColorOverLifetime(Engine::Gradient::TwoColor({1.0f, 0.95f, 0.70f, 1.0f}, {1.0f, 0.55f, 0.15f, 0.0f}));
}

}  // namespace GameEffects
