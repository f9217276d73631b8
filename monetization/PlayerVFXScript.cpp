#include "monetization/PlayerVFXScript.h"

#include "economy/MySoundController.h"
#include "monetization/BurstSound.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Routine.h"
#include "platform/runtime/Runtime.h"

namespace {

// Ends its own object after a while of game time: a burst outlives whoever made it (the ball
// is switched off as it shatters).
class TimedDestroy : public Engine::Component {
 public:
  double seconds = 1.0;
  void Start() override { StartCoroutine(Run()); }

 private:
  Engine::Routine Run() {
    co_await Engine::WaitForSeconds(seconds);
    Engine::GameObject::Destroy(&gameObject());
  }
};

}  // namespace

void PlayerVFXScript::Awake() {
  if (!mySoundController) mySoundController = Engine::Runtime::Current().FindObjectOfType<MySoundController>(true);
}

void PlayerVFXScript::PlayDestructPlatformVFX() {
  Burst(DestructPlatformVFX, transform().Position() + PlayDestructPlatformVFXOffset, DESTRUCT_PLATFORM_VFX_SECONDS);
}

void PlayerVFXScript::PlayDestructPlayerVFX() {
  Burst(DestructPlayerVFX, transform().Position(), DESTRUCT_PLAYER_VFX_SECONDS);
}

Engine::GameObject* PlayerVFXScript::Burst(const Engine::PrefabRef& burst, glm::vec3 position, double lifetime) {
  if (!burst) return nullptr;
  Engine::GameObject* copy = Engine::GameObject::Instantiate(burst);
  if (!copy) return nullptr;
  copy->transform().SetPosition(position);
  copy->transform().SetRotation(transform().Rotation());
  // The setting is read as the burst is made; its sound starts on its first frame.
  const bool muted = MySoundController::GetGameSoundStatus();
  for (BurstSound* sound : copy->GetComponentsInChildren<BurstSound>(true)) sound->SetMuted(muted);
  copy->AddComponent<TimedDestroy>()->seconds = lifetime;
  return copy;
}
