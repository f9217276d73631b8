#pragma once
// A particle effect on a game object: a CPU simulation (ParticleSimulation) stepped on game time
// every frame, drawn as camera-facing quads in ONE instanced draw.
//
// Hierarchy: Play/Stop/Clear/IsAlive act on the child particle systems too by default, as an
// effect is usually a parent system with child systems (sparks, smoke, ring).
//
// Sorting: on sorting layer "UI" the system draws in the overlay pass of its sorting order (an
// order above 0 puts it over the interface canvas); on any other layer it draws in the world.
// Its layer is its object's layer.
//
// Playing: with settings.playOnAwake the system (re)starts each time it is enabled, as pooled
// effects expect.

#include <memory>
#include <string>

#include "platform/render/ParticleSimulation.h"
#include "platform/render/Renderer.h"
#include "platform/render/Texture.h"
#include "platform/runtime/Component.h"

namespace Engine {

class ParticleSystem : public Component, public CustomDrawable {
 public:
  ParticleSystem();

  ParticleSettings& Settings() { return simulation.settings; }
  const ParticleSettings& Settings() const { return simulation.settings; }

  void Play(bool withChildren = true);
  void Stop(bool withChildren = true, bool clear = false);
  void Clear(bool withChildren = true);
  void Emit(int count);
  bool IsAlive(bool withChildren = true) const;
  bool IsPlaying() const { return simulation.IsPlaying(); }
  bool IsEmitting() const { return simulation.IsEmitting(); }
  int ParticleCount() const { return simulation.ParticleCount(); }
  const ParticleSimulation& Simulation() const { return simulation; }

  // Colour over lifetime, switched on (what a skin does to the ball's trail).
  void SetColorOverLifetime(const Gradient& gradient);
  void SetLooping(bool looping) { simulation.settings.looping = looping; }
  // Null: the default soft dot.
  void SetTexture(std::shared_ptr<Texture> value) { texture = std::move(value); }
  const std::shared_ptr<Texture>& GetTexture() const { return texture; }
  void SetSortingLayer(std::string name) { sortingLayerName = std::move(name); }
  void SetSortingOrder(int order) { sortingOrder = order; }
  // Reproducible looks: the default seed comes from the runtime's seed and a per-system count.
  void SetRandomSeed(uint64_t seed) { simulation.SetSeed(seed); }

  // Steps the simulation by `dt` seconds now (tests, prewarming).
  void Simulate(float dt);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

  void Draw(const FrameInfo& frame) override;
  glm::vec3 SortPosition() const override;
  int RenderLayer() const override;

 private:
  ParticleSimulation simulation;
  std::shared_ptr<Texture> texture;
  std::vector<BillboardInstance> scratch;
};

}  // namespace Engine
