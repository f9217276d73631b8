/*
 * Shows a pooled splash at each contact and hides them all when a ring breaks. Awake builds the
 * pool that OnHit draws from, and the break subscription lives from OnEnable to OnDisable, so a
 * disabled component no longer clears its splashes.
 */
#include "gameplay/PlayerHitParticle.h"

#include "gameplay/AudioController.h"
#include "gameplay/LevelController.h"
#include "gameplay/Platforms.h"
#include "gameplay/PlayerController.h"
#include "gameplay/Vibration.h"
#include "platform/runtime/GameObject.h"
#include "services/GameSettingsPrefs.h"

void PlayerHitParticle::Awake() {
  hitParticlePool = std::make_unique<Corvane::PoolSimpleComponent<Engine::ParticleSystem>>(
      "HitParticle", hitParticlePrefab, POOL_SIZE, true, nullptr);
}

void PlayerHitParticle::OnEnable() {
  if (!playerController) return;
  destructSubscription = Engine::EventSubscription(playerController->onPlayerDestructPlatform, [this](Platforms*) {
    if (!hitParticlePool) return;
    for (auto& splash : hitParticlePool->pooledObjects)
      if (splash) splash->SetActive(false);
  });
}

void PlayerHitParticle::OnDisable() { destructSubscription.Reset(); }

void PlayerHitParticle::OnHit() {
  Engine::ParticleSystem* splash = hitParticlePool ? hitParticlePool->GetPooledComponent(true) : nullptr;
  if (splash) {
    Engine::GameObject& object = splash->gameObject();
    object.SetActive(true);
    Platforms* head = levelController ? levelController->NextPlatform() : nullptr;
    // A reused splash may still hang on an earlier ring, so it is reparented first, or detached
    // when no ring is left. Setting the world position afterwards puts it at the ball whatever the
    // parent's transform.
    object.transform().SetParent(head ? &head->transform() : nullptr, true);
    const glm::vec3 ball = playerPosition ? playerPosition->transform().Position() : glm::vec3(0.0f);
    object.transform().SetPosition(ball + particleOffset);
    splash->Play();
  }
  // Sound and vibration do not depend on the pool having supplied a splash.
  if (audioSettings) Corvane::AudioController::PlaySound(audioSettings->playerHitAudioClip, Corvane::AudioType::Sound, 0.5f);
  const int shortVibration = audioSettings ? audioSettings->shortVibration : 0;
  if (Corvane::GameSettingsPrefs::Get<bool>("vibration") && shortVibration != 0) Corvane::Vibration::Vibrate(shortVibration);
}
