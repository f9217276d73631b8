/*
 * Polls the particle system from a coroutine and deactivates the object at the first check that
 * finds nothing alive.
 */
#include "gameplay/ParticleDisabler.h"

#include "platform/runtime/GameObject.h"

void ParticleDisabler::OnEnable() {
  ps = GetComponent<Engine::ParticleSystem>();
  if (ps) StartCoroutine(CheckIfAlive());
}

Engine::Routine ParticleDisabler::CheckIfAlive() {
  while (true) {
    co_await Engine::WaitForSeconds(checkDelay);
    if (!ps || !ps->IsAlive(true)) {
      gameObject().SetActive(false);
      co_return;
    }
  }
}
