/*
 * Spawns, ages and moves particles on the CPU and turns them into billboard instances. Each
 * Simulate call first advances and removes existing particles, then walks the emitter's clock
 * through delay, bursts and steady emission, giving new particles an age so they spread within the
 * step. Play and Stop change only the emission state, unless Stop is told to clear. In World space
 * particles are stored in world coordinates; in Local space they stay relative to the emitter
 * until BuildBillboards transforms them.
 */
#include "platform/render/ParticleSimulation.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/constants.hpp>

namespace Engine {

float ParticleSimulation::Random01() {
  // splitmix64: small, fast and good enough for looks.
  uint64_t z = (rng += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // The top 24 bits fit a float exactly, so the result stays below 1 and is never rounded up to
  // it.
  return float(z >> 40) / float(1ull << 24);
}

glm::vec3 ParticleSimulation::RandomUnitVector() {
  // Uniform height plus uniform angle covers the sphere evenly. The max below guards the root
  // against a slightly negative rounding result.
  const float z = Random01() * 2.0f - 1.0f;
  const float a = Random01() * glm::two_pi<float>();
  const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
  return {r * std::cos(a), z, r * std::sin(a)};
}

void ParticleSimulation::Play() {
  // Calling this during a run changes nothing; after the run has finished it starts again, leaving
  // particles still alive in place.
  if (playing && !finished) return;
  playing = true;
  finished = false;
  time = 0.0f;
  delayLeft = settings.startDelay;
  rateCarry = 0.0f;
  burstDone.assign(settings.bursts.size(), false);
  hasLastPosition = false;
}

void ParticleSimulation::Stop(bool clear) {
  playing = false;
  finished = false;
  if (clear) particles.clear();
}

void ParticleSimulation::Emit(int count, const glm::mat4& emitterToWorld) {
  for (int i = 0; i < count; ++i) SpawnOne(emitterToWorld, 0.0f);
}

void ParticleSimulation::EmitAged(int count, const glm::mat4& emitterToWorld, float oldest, float youngest) {
  for (int i = 0; i < count; ++i) {
    // Ages are evenly spaced: 3 particles from 0.1 to 0 get 0.1, 0.05 and 0. A single one gets the
    // youngest age.
    const float f = count > 1 ? float(i) / float(count - 1) : 1.0f;
    SpawnOne(emitterToWorld, oldest + (youngest - oldest) * f);
  }
}

void ParticleSimulation::SpawnOne(const glm::mat4& emitterToWorld, float age) {
  // At the cap new particles are dropped; none of the old ones is replaced.
  if (int(particles.size()) >= settings.maxParticles) return;
  Particle p;
  glm::vec3 pos(0.0f), dir(0, 1, 0);
  switch (settings.shape) {
    case EmitterShape::Point: dir = RandomUnitVector(); break;
    case EmitterShape::Sphere:
      dir = RandomUnitVector();
      // The cube root spreads positions evenly through the volume; without it they would crowd the
      // centre.
      pos = dir * settings.shapeRadius * std::cbrt(Random01());
      break;
    case EmitterShape::Cone: {
      const float a = Random01() * glm::two_pi<float>();
      const float r = std::sqrt(Random01());
      const glm::vec2 disc(std::cos(a) * r, std::sin(a) * r);
      pos = glm::vec3(disc.x, 0.0f, disc.y) * settings.shapeRadius;
      // Directions spread across the cone by how far from the centre they start.
      const float tilt = std::tan(glm::radians(std::clamp(settings.shapeAngle, 0.0f, 89.0f)));
      // At the rim the direction leans by the full shapeAngle, at the centre it is straight up.
      // With 45 degrees and a start halfway out, the lean is atan(0.5), about 27 degrees. The
      // clamp to 89 keeps the tangent finite.
      dir = glm::normalize(glm::vec3(disc.x * tilt, 1.0f, disc.y * tilt));
      break;
    }
    case EmitterShape::Circle: {
      const float a = Random01() * glm::two_pi<float>();
      dir = glm::vec3(std::cos(a), 0.0f, std::sin(a));
      pos = dir * settings.shapeRadius * std::sqrt(Random01());
      break;
    }
  }
  glm::vec3 velocity = dir * RandomIn(settings.startSpeed);
  if (settings.simulationSpace == SimulationSpace::World) {
    pos = glm::vec3(emitterToWorld * glm::vec4(pos, 1.0f));
    // The 3x3 part leaves out translation, but the emitter's scale does change the speed.
    velocity = glm::mat3(emitterToWorld) * velocity;
  }
  p.position = pos;
  p.velocity = velocity;
  // The lower bound keeps age / lifetime in ColorOf and SizeOf from dividing by zero.
  p.lifetime = std::max(0.001f, RandomIn(settings.startLifetime));
  p.startSize = RandomIn(settings.startSize);
  p.rotation = glm::radians(RandomIn(settings.startRotation));
  p.angularVelocity = glm::radians(RandomIn(settings.angularVelocity));
  p.startColor = settings.startColor;
  if (age >= p.lifetime) return;  // born and gone within this step
  if (age > 0.0f) {
    const glm::vec3 g(0.0f, -9.81f * settings.gravityModifier, 0.0f);
    // Gravity points down in the world, so for Local space it is turned into emitter axes, as in
    // Simulate.
    p.velocity += (settings.simulationSpace == SimulationSpace::World ? g : glm::inverse(glm::mat3(emitterToWorld)) * g) * age;
    p.position += p.velocity * age;
    p.rotation += p.angularVelocity * age;
    p.age = age;
  }
  particles.push_back(p);
}

void ParticleSimulation::Simulate(float dt, const glm::mat4& emitterToWorld) {
  if (dt < 0.0f) dt = 0.0f;
  // Age and move what exists first, so particles born in this step start at their origin.
  const glm::vec3 gravity(0.0f, -9.81f * settings.gravityModifier, 0.0f);
  const glm::vec3 localGravity = settings.simulationSpace == SimulationSpace::World
                                     ? gravity
                                     : glm::inverse(glm::mat3(emitterToWorld)) * gravity;
  // Drag 2 over 0.1 s keeps 0.8 of the velocity. The clamp stops a long step from reversing the
  // motion.
  const float keep = std::clamp(1.0f - settings.drag * dt, 0.0f, 1.0f);
  for (Particle& p : particles) {
    p.age += dt;
    p.velocity = (p.velocity + localGravity * dt) * keep;
    p.position += p.velocity * dt;
    p.rotation += p.angularVelocity * dt;
  }
  particles.erase(std::remove_if(particles.begin(), particles.end(), [](const Particle& p) { return p.age >= p.lifetime; }),
                  particles.end());

  const glm::vec3 emitterPos(emitterToWorld[3]);
  float moved = hasLastPosition ? glm::distance(emitterPos, lastPosition) : 0.0f;
  lastPosition = emitterPos;
  hasLastPosition = true;
  // Existing particles have already been moved, so they fade out normally after Stop or the end of
  // the run.
  if (!playing || finished) return;

  // Settings may change while playing (a burst added after the effect started).
  if (burstDone.size() != settings.bursts.size()) burstDone.resize(settings.bursts.size(), false);
  float step = dt;
  // What is left of the step after the delay still emits: a delay of 0.05 in a step of 0.08 leaves
  // 0.03.
  if (delayLeft > 0.0f) {
    const float used = std::min(delayLeft, step);
    delayLeft -= used;
    step -= used;
    if (delayLeft > 0.0f) return;
    moved = 0.0f;
  }
  // Walk the step across cycle ends so bursts of every cycle fire once.
  while (true) {
    // A duration above zero makes each full cycle use up some of the step, so the loop can end.
    const float duration = std::max(0.0001f, settings.duration);
    const float end = std::min(time + step, duration);
    const float span = end - time;
    for (size_t i = 0; i < settings.bursts.size(); ++i)
      if (!burstDone[i] && settings.bursts[i].time <= end) {
        burstDone[i] = true;
        const float age = end - std::max(settings.bursts[i].time, time);
        EmitAged(settings.bursts[i].count, emitterToWorld, age, age);
      }
    // The fraction is carried over: 10 per second over 0.25 s gives 2.5, so 2 spawn and 0.5 waits
    // for the next pass.
    rateCarry += settings.rateOverTime * span;
    if (step > 0.0f) rateCarry += settings.rateOverDistance * moved * (span / step);
    const int whole = int(rateCarry);
    rateCarry -= float(whole);
    EmitAged(whole, emitterToWorld, span, 0.0f);
    step -= span;
    time = end;
    if (time < duration) break;
    if (!settings.looping) {
      finished = true;
      break;
    }
    time = 0.0f;
    burstDone.assign(settings.bursts.size(), false);
    // If the step ends exactly with the cycle, bursts at time 0 wait for the next call.
    if (step <= 0.0f) break;
  }
}

glm::vec4 ParticleSimulation::ColorOf(const Particle& p) const {
  glm::vec4 c = p.startColor;
  if (settings.colorOverLifetimeEnabled) c *= settings.colorOverLifetime.Evaluate(p.age / p.lifetime);
  return c;
}

float ParticleSimulation::SizeOf(const Particle& p) const {
  float s = p.startSize;
  if (settings.sizeOverLifetimeEnabled) s *= settings.sizeOverLifetime.Evaluate(p.age / p.lifetime);
  return s;
}

void ParticleSimulation::BuildBillboards(const glm::mat4& emitterToWorld, std::vector<BillboardInstance>& out) const {
  out.clear();
  out.reserve(particles.size());
  // The cube root of the determinant is the geometric mean of the axis scales: 1, 2 and 4 give 2.
  // The absolute value keeps the size positive for mirrored emitters.
  const bool local = settings.simulationSpace == SimulationSpace::Local;
  // Local particles follow the emitter's placement and scale.
  const float scale = local ? std::cbrt(std::abs(glm::determinant(glm::mat3(emitterToWorld)))) : 1.0f;
  for (const Particle& p : particles) {
    const glm::vec3 world = local ? glm::vec3(emitterToWorld * glm::vec4(p.position, 1.0f)) : p.position;
    out.push_back({world, SizeOf(p) * scale, ColorOf(p), p.rotation});
  }
}

}  // namespace Engine
