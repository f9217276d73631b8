#pragma once
// The CPU particle simulation behind ParticleSystem: emission (bursts, rate over time, rate over
// distance), per-particle motion and lifetime, colour and size over lifetime. It knows nothing of
// GL or of game objects; it is stepped with a time and the emitter's placement, which keeps it
// exact under a manual clock and cheap to test.
//
// Randomness comes from the simulation's own generator, seeded per system (ParticleSystem seeds
// it from the runtime's seed), so effects are reproducible and never disturb gameplay draws.

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "platform/render/Gradient.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"

namespace Engine {

struct FloatRange {
  float min = 1.0f;
  float max = 1.0f;
  FloatRange() = default;
  FloatRange(float value) : min(value), max(value) {}  // NOLINT: a constant reads as a range
  FloatRange(float min, float max) : min(min), max(max) {}
};

enum class EmitterShape {
  Point,
  Sphere,  // from inside a sphere, flying outward
  Cone,    // from a disc of `radius`, within `angle` degrees of the emitter's up (+y)
  Circle,  // from a circle of `radius` in the emitter's xz plane, flying outward in it
};

enum class SimulationSpace { Local, World };

struct ParticleBurst {
  float time = 0.0f;  // seconds into each cycle
  int count = 10;
};

struct ParticleSettings {
  float duration = 1.0f;   // one emission cycle
  bool looping = false;
  bool playOnAwake = true;
  float startDelay = 0.0f;
  FloatRange startLifetime{1.0f};
  FloatRange startSpeed{3.0f};
  FloatRange startSize{0.2f};
  FloatRange startRotation{0.0f};        // degrees
  FloatRange angularVelocity{0.0f};      // degrees per second
  glm::vec4 startColor{1.0f};
  float gravityModifier = 0.0f;          // x 9.81 m/s^2 downwards
  float drag = 0.0f;                     // fraction of speed lost per second
  int maxParticles = 500;
  SimulationSpace simulationSpace = SimulationSpace::World;

  float rateOverTime = 0.0f;             // particles per second
  float rateOverDistance = 0.0f;         // particles per world unit the emitter moves
  std::vector<ParticleBurst> bursts;

  EmitterShape shape = EmitterShape::Sphere;
  float shapeRadius = 0.1f;
  float shapeAngle = 25.0f;              // cone

  bool colorOverLifetimeEnabled = false;
  Gradient colorOverLifetime;
  bool sizeOverLifetimeEnabled = false;
  Curve sizeOverLifetime;

  BlendMode blend = BlendMode::Alpha;
};

struct Particle {
  glm::vec3 position{0.0f};  // in the simulation space
  glm::vec3 velocity{0.0f};
  float age = 0.0f;
  float lifetime = 1.0f;
  float startSize = 0.1f;
  float rotation = 0.0f;         // radians
  float angularVelocity = 0.0f;  // radians per second
  glm::vec4 startColor{1.0f};
};

class ParticleSimulation {
 public:
  ParticleSettings settings;

  void SetSeed(uint64_t seed) { rng = seed ? seed : 0x9E3779B97F4A7C15ull; }

  void Play();
  // Stops emitting; living particles finish their lives unless `clear`.
  void Stop(bool clear = false);
  void Clear() { particles.clear(); }
  // Emits `count` particles at once (outside bursts and rates).
  void Emit(int count, const glm::mat4& emitterToWorld);

  // Advances by `dt` seconds with the emitter at `emitterToWorld`.
  void Simulate(float dt, const glm::mat4& emitterToWorld);

  bool IsPlaying() const { return playing; }
  bool IsEmitting() const { return playing && !finished; }
  // Emitting or still holding particles (this system only).
  bool IsAlive() const { return IsEmitting() || !particles.empty(); }
  int ParticleCount() const { return int(particles.size()); }
  const std::vector<Particle>& Particles() const { return particles; }
  float Time() const { return time; }

  // The particles as camera-facing quads in world space.
  void BuildBillboards(const glm::mat4& emitterToWorld, std::vector<BillboardInstance>& out) const;
  glm::vec4 ColorOf(const Particle& p) const;
  float SizeOf(const Particle& p) const;

 private:
  float Random01();
  float RandomIn(const FloatRange& r) { return r.min + (r.max - r.min) * Random01(); }
  glm::vec3 RandomUnitVector();
  // `age`: how long ago in this step the particle was born (it is moved on by that much).
  void SpawnOne(const glm::mat4& emitterToWorld, float age);
  void EmitAged(int count, const glm::mat4& emitterToWorld, float oldest, float youngest);

  std::vector<Particle> particles;
  uint64_t rng = 0x9E3779B97F4A7C15ull;
  bool playing = false;
  bool finished = false;     // a non-looping cycle has ended
  float time = 0.0f;         // into the current cycle (after the delay)
  float delayLeft = 0.0f;
  float rateCarry = 0.0f;    // fractional particles owed by the rates
  std::vector<bool> burstDone;
  bool hasLastPosition = false;
  glm::vec3 lastPosition{0.0f};
};

}  // namespace Engine
