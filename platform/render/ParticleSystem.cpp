/*
 * Ties a particle simulation to the life of a game object. Enabling registers it for drawing and
 * may restart it, the per-frame update steps it by game time, and drawing turns its particles into
 * quads. The simulation holds the particle state; the methods here hand it the object's current
 * world matrix and, when asked, pass playback calls on to child systems.
 */
#include "platform/render/ParticleSystem.h"

#include "platform/runtime/GameObject.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/Time.h"

namespace Engine {
namespace {
uint64_t NextSeed() {
  // Kept for the whole process and raised before use, so the first system gets 1 and a seed
  // depends on how many systems were built before it.
  static uint64_t serial = 0;
  return Random::Seed() * 0x9E3779B97F4A7C15ull + (++serial) * 0xD1B54A32D192ED03ull;
}
}  // namespace

ParticleSystem::ParticleSystem() { simulation.SetSeed(NextSeed()); }

void ParticleSystem::Awake() {}

void ParticleSystem::OnEnable() {
  Renderer::Of(runtime()).Register(static_cast<CustomDrawable*>(this));
  if (simulation.settings.playOnAwake) {
    // The restart drops particles left from the last time the object was enabled; without it a
    // pooled effect would reappear with old ones.
    simulation.Stop(true);
    simulation.Play();
  }
}

void ParticleSystem::OnDisable() { Renderer::Of(runtime()).Unregister(static_cast<CustomDrawable*>(this)); }

void ParticleSystem::Update() { Simulate(Time::DeltaTime()); }

void ParticleSystem::Simulate(float dt) { simulation.Simulate(dt, transform().LocalToWorldMatrix()); }

void ParticleSystem::Play(bool withChildren) {
  if (!withChildren) {
    simulation.Play();
    return;
  }
  // This system's own simulation is not started separately, so the walk must visit this object
  // too.
  gameObject().ForEachComponentInChildren<ParticleSystem>([](ParticleSystem& ps) { ps.simulation.Play(); });
}

void ParticleSystem::Stop(bool withChildren, bool clear) {
  if (!withChildren) {
    simulation.Stop(clear);
    return;
  }
  gameObject().ForEachComponentInChildren<ParticleSystem>([clear](ParticleSystem& ps) { ps.simulation.Stop(clear); },
                                                          true);
}

void ParticleSystem::Clear(bool withChildren) {
  if (!withChildren) {
    simulation.Clear();
    return;
  }
  gameObject().ForEachComponentInChildren<ParticleSystem>([](ParticleSystem& ps) { ps.simulation.Clear(); }, true);
}

void ParticleSystem::Emit(int count) { simulation.Emit(count, transform().LocalToWorldMatrix()); }

bool ParticleSystem::IsAlive(bool withChildren) const {
  if (!withChildren) return simulation.IsAlive();
  // Inactive children do not simulate, so they hold nothing that could still show.
  bool alive = simulation.IsAlive();
  // The walk over children is needed only when this system has nothing left itself.
  if (!alive)
    gameObject().ForEachComponentInChildren<ParticleSystem>(
        [&alive](const ParticleSystem& ps) { alive = alive || ps.simulation.IsAlive(); });
  return alive;
}

void ParticleSystem::SetColorOverLifetime(const Gradient& gradient) {
  simulation.settings.colorOverLifetimeEnabled = true;
  simulation.settings.colorOverLifetime = gradient;
}

void ParticleSystem::Draw(const FrameInfo& frame) {
  // An empty system costs no billboard build and no draw call.
  if (simulation.ParticleCount() == 0) return;
  simulation.BuildBillboards(transform().LocalToWorldMatrix(), scratch);
  Renderer::Of(runtime()).DrawBillboards(scratch, texture.get(), simulation.settings.blend, frame);
}

glm::vec3 ParticleSystem::SortPosition() const { return transform().Position(); }
int ParticleSystem::RenderLayer() const { return gameObject().Layer(); }

}  // namespace Engine
