#pragma once
// Switches an effect object off once its particles (and its child effects') have died out,
// checking every checkDelay seconds of game time from each enable. For a pooled effect that is
// its return to the pool.

#include "platform/render/ParticleSystem.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/Routine.h"

class ParticleDisabler : public Engine::Component {
 public:
  Engine::ParticleSystem* ps = nullptr;
  float checkDelay = 0.1f;

  void OnEnable() override;

 private:
  Engine::Routine CheckIfAlive();
};
