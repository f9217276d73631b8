/*
 * Turns presses into drops of the ball and settles what each drop leads to. MouseDown starts
 * JumpCoroutine, which tests the head ring, launches one tween and waits for it; the tween's
 * completion runs Break, which scores, removes the ring and then either ends the level or feeds
 * the combo meter. Die, a win and EndPlay close the play through isEnabled and playOver, which the
 * routine reads before every drop, and Revive opens it again. FixedUpdate drains the meter in
 * between. Awake has to come first, since it caches the animator hash, the shatter pieces and the
 * combo tuning.
 */
#include "gameplay/PlayerController.h"

#include <algorithm>

#include "gameplay/AudioController.h"
#include "gameplay/GameController.h"
#include "gameplay/GamePorts.h"
#include "gameplay/LevelController.h"
#include "gameplay/Platforms.h"
#include "gameplay/Vibration.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"
#include "services/GameSettingsPrefs.h"


namespace {
constexpr const char* TAG_PLAYER_BODY = "PlayerBody";
constexpr glm::vec4 WHITE{1.0f, 1.0f, 1.0f, 1.0f};
constexpr glm::vec4 RED{1.0f, 0.0f, 0.0f, 1.0f};

void SetActive(Engine::GameObject* object, bool active) {
  if (object) object->SetActive(active);
}

// Depth-first search with an explicit stack, testing root before its descendants. Children are
// popped from the back, so with several matches the one under the last child wins.
Engine::GameObject* FindTagged(Engine::GameObject* root, std::string_view tag) {
  if (!root) return nullptr;
  std::vector<Engine::Transform*> stack{&root->transform()};
  while (!stack.empty()) {
    Engine::Transform* t = stack.back();
    stack.pop_back();
    if (t->gameObject().CompareTag(tag)) return &t->gameObject();
    for (Engine::Transform* child : t->Children()) stack.push_back(child);
  }
  return nullptr;
}
}  // namespace

void PlayerController::Awake() {
  instance.Set(this);
  downParameterHash = Engine::Animator::StringToHash("Down");
  destructRigidbodies.clear();
  desctructPlayerPositions.clear();
  if (playerDestructedModel) {
    for (Engine::Rigidbody* body : playerDestructedModel->GetComponentsInChildren<Engine::Rigidbody>(true)) {
      // The model's root is skipped because Die places it at the ball, while the pieces are reset
      // relative to it.
      if (&body->gameObject() == playerDestructedModel) continue;
      destructRigidbodies.push_back(body);
      // Index i here belongs to body i in destructRigidbodies; Die relies on the two lists staying
      // parallel.
      desctructPlayerPositions.push_back(body->transform().LocalPosition());
    }
  }
  if (projectData) {
    comboStartColums = projectData->comboStartColums;
    comboRequireColums = projectData->comboRequireColums;
    comboActiveTime = projectData->comboActiveTime;
  }
  // The share of the meter one ring adds: 10 required rings give 0.1. The lower bound of 1 keeps a
  // zero setting from dividing by zero.
  comboTimePerDestruct = 1.0f / static_cast<float>(std::max(1, comboRequireColums));
  playerBody = FindTagged(playerTransform, TAG_PLAYER_BODY);
  // Remembers that a body existed, so FixedUpdate searches again only after losing one, not on
  // every step of a scene that has none.
  playerBodyFound = static_cast<bool>(playerBody);
  startStep = Engine::Runtime::Current().PhysicsStepCount();
}

void PlayerController::OnDestroy() {
  instance.Leave(this);
}

// ---- input -----------------------------------------------------------------------------------

void PlayerController::MouseDown() {
  // Raised ahead of the guard, so listeners also hear a press that arrives while the finger
  // already counts as down.
  onFingerInput.Invoke(true);
  if (mouseDown) return;
  mouseDown = true;
  if (!isGameStarted) {
    onGameStarted.Invoke();
    isGameStarted = true;
  }
  if (playerAnimator) playerAnimator->SetBool(downParameterHash, true);
  // mouseDown must be true by now, because the routine ends as soon as it finds the finger up.
  StartCoroutine(JumpCoroutine());
  onPlayerDown.Invoke(true);
}

void PlayerController::MouseUp() {
  onFingerInput.Invoke(false);
  Release();
}

// Lifts the finger without raising onFingerInput, which lets Die and Break share it with MouseUp.
// A drop under way is not cancelled; it still ends in Break.
void PlayerController::Release() {
  // Bounce feedback needs at least two rings broken in this press. Die and a win clear isEnabled
  // before calling here, so they get none.
  if (isEnabled && !playOver && destructInARow > 1 && levelController) {
    if (Platforms* head = levelController->NextPlatform(); head && CheckPlatformGround(head)) ObstacleFeedback(head);
  }
  if (playerAnimator) playerAnimator->SetBool(downParameterHash, false);
  onPlayerDown.Invoke(false);
  mouseDown = false;
}

// ---- the press routine -----------------------------------------------------------------------

Engine::Routine PlayerController::JumpCoroutine() {
  // The count covers one press: a drop that starts on an obstacle with nothing broken yet is fatal
  // at once, a later one gets the grace time below.
  destructInARow = 0;
  const std::uint64_t generation = winGeneration;
  while (generation == winGeneration) {
    while (movementTween.IsActive()) co_await Engine::WaitForFixedUpdate();
    // A dead or finished ball takes no more drops (a tap on it before the result panel
    // covers the play field must not break rings or shatter it again), nor does one whose
    // play the clock ended.
    if (!mouseDown || !isEnabled || playOver) co_return;
    Platforms* head = levelController ? levelController->NextPlatform() : nullptr;
    if (!head) co_return;
    // A full meter skips the obstacle test, so the drop goes through whatever lies under the ball.
    if (!isComboReached && CheckPlatformGround(head)) {
      if (destructInARow == 0) {
        Die(head);
        co_return;
      }
      // Grace time to lift the finger after a run of rings. With 0.05 s and a physics step of 0.02
      // s the loop waits three steps (0.03, 0.01, -0.01) before the ball dies.
      float timer = projectData ? projectData->playerSafeTime : 0.05f;
      const float step = static_cast<float>(Engine::Runtime::Current().FixedDeltaTime());
      while (timer > 0.0f) {
        co_await Engine::WaitForFixedUpdate();
        timer -= step;
        if (!mouseDown || playOver) co_return;
      }
      if (isEnabled) Die(head);
      co_return;
    }
    // Landing height is the usual offset above the ring below. For a head ring at y = 3 and a
    // spacing of 0.5, the ball goes to 3 - 0.5 + 0.45 = 2.95.
    const float target = head->transform().Position().y - LevelController::PLATFORM_POSITION_VALUE + playerOffset;
    const float fallTime = projectData ? projectData->playerFallTime : 0.05f;
    if (!playerTransform) co_return;
    dropStartStep = Engine::Runtime::Current().PhysicsStepCount();
    // The ring breaks on arrival, not at the start of the fall, so it remains the head of the
    // queue during the drop. The loop then waits for this tween before testing the next ring.
    movementTween = Engine::Tweens::MoveY(playerTransform->transform(), target, fallTime)
                        .SetEase(Engine::Ease::Linear)
                        .SetUpdate(Engine::TweenUpdate::PhysicsStep)
                        .OnComplete([this, head] { Break(head); });
  }
}

void PlayerController::Break(Platforms* ring) {
  Engine::Runtime& runtime = Engine::Runtime::Current();
  const int shortVibration = audioSettings ? audioSettings->shortVibration : 0;
  // At most one short vibration per cooldown, however fast rings break. vibrationTime starts at
  // the lowest float, so the first break passes; a strength of 0 switches the effect off.
  if (VibrationOn() && shortVibration != 0 &&
      runtime.GameTime() >= static_cast<double>(vibrationTime) + static_cast<double>(vibrationCooldown)) {
    Corvane::Vibration::Vibrate(shortVibration);
    vibrationTime = static_cast<float>(runtime.GameTime());
  }
  GameController::AddScore(1);
  destructInARow += 1;
  // Everything below reads the queue after this call: its count decides the win and its head is
  // the ring the ball has landed on.
  if (levelController) levelController->DestructPlatform(ring);
  if (auto* effects = GamePorts::Find<GamePorts::PlayerVFX>()) effects->PlayDestructPlatformVFX();
  onPlayerDestructPlatform.Invoke(ring);

  // A missing level controller counts as an empty tower, which also lets the code after this block
  // use the pointer unchecked.
  if (!levelController || levelController->PlatformsQueueCount() == 0) {
    if (playerTrailParticleSystem) playerTrailParticleSystem->Play();
    if (comboParticleSystem) comboParticleSystem->Stop();
    SetActive(comboObject, false);
    won = true;
    GameController::WinGame();
    // Cleared before Release so that the winning lift triggers no obstacle feedback.
    isEnabled = false;
    Release();
    ++winGeneration;
    return;
  }

  // With a start of 5 and 10 required, ring 6 of a press is the first to add 0.1, and ring 15
  // fills a meter that began at zero.
  if (!isComboReached && destructInARow > comboStartColums) {
    if (!isComboEnabled) {
      SetActive(comboObject, true);
      if (comboFillbarImage) comboFillbarImage->color = WHITE;
      isComboEnabled = true;
    }
    comboTimer += comboTimePerDestruct;
    if (comboTimer >= 1.0f) {
      if (playerTrailParticleSystem) playerTrailParticleSystem->Stop();
      if (comboParticleSystem) comboParticleSystem->Play();
      isComboReached = true;
      if (comboFillbarImage) {
        comboFillbarImage->color = RED;
        comboFillbarImage->SetFillAmount(1.0f);
      }
    }
  }

  // The finger went up during the fall, when Release could only test the ring being left. This
  // repeats the test for the ring the ball now rests on.
  if (destructInARow >= 2 && !mouseDown) {
    if (Platforms* head = levelController->NextPlatform(); head && CheckPlatformGround(head)) ObstacleFeedback(head);
  }
}

void PlayerController::Die(Platforms* ring) {
  if (ring) ring->ScalePlatform();
  if (auto* effects = GamePorts::Find<GamePorts::PlayerVFX>()) effects->PlayDestructPlayerVFX();
  for (std::size_t i = 0; i < destructRigidbodies.size(); ++i) {
    Engine::Rigidbody* piece = destructRigidbodies[i];
    // An earlier death may have scattered the pieces, so each returns to its wake-time place with
    // no motion before it is shown.
    piece->transform().SetLocalPosition(desctructPlayerPositions[i]);
    piece->velocity = glm::vec3(0.0f);
    piece->angularVelocity = glm::vec3(0.0f);
    piece->gameObject().SetActive(true);
  }
  const glm::vec3 ballPosition = playerTransform ? playerTransform->transform().Position() : glm::vec3(0.0f);
  SetActive(playerTransform, false);
  if (playerDestructedModel) {
    playerDestructedModel->transform().SetPosition(ballPosition);
    playerDestructedModel->SetActive(true);
    glm::vec3 blast = playerDestructedModel->transform().Position();
    // The blast is centred on the plane z = 0, not on the ball: with the ball at z = -1 the pieces
    // are pushed further toward negative z.
    blast.z = 0.0f;
    for (Engine::Rigidbody* piece : destructRigidbodies)
      piece->AddExplosionForce(DEATH_EXPLOSION_FORCE, blast, DEATH_EXPLOSION_RADIUS, 0.0f);
  }
  if (audioSettings) Corvane::AudioController::PlaySound(audioSettings->gameOverAudioClip, Corvane::AudioType::Sound, 1.0f);
  // Must precede Release, which would otherwise squash the ring and play the bounce a second time.
  isEnabled = false;
  died = true;
  ++deaths;
  SetActive(comboObject, false);
  // Clears mouseDown as well; left set, it would make MouseDown ignore the first press after a
  // revive.
  Release();
  GameController::GameOver();
}

// Serves after Die and after EndPlay alike, as switching off pieces that are already hidden does
// no harm. The ball stays where it was, the death count is kept, and a new press is needed to
// drop.
void PlayerController::Revive() {
  for (Engine::Rigidbody* piece : destructRigidbodies) piece->gameObject().SetActive(false);
  SetActive(playerDestructedModel, false);
  SetActive(playerTransform, true);
  isEnabled = true;
  died = false;
  playOver = false;
  GameController::Revive();
}

void PlayerController::EndPlay() {
  // isEnabled stays true, so FixedUpdate keeps turning the body and draining the meter; only drops
  // and release feedback are blocked.
  playOver = true;
  if (movementTween.IsActive()) {
    // The ring under way must not break after the result: it would score behind the panel, and
    // the last ring broken then would leave a revived play an empty tower that can never be won.
    movementTween.Kill();
    // The killed tween leaves the ball between two rings. The head is still the ring it was
    // leaving, so it goes back to the resting height Init uses.
    if (Platforms* head = levelController ? levelController->NextPlatform() : nullptr; head && playerTransform) {
      glm::vec3 position = playerTransform->transform().Position();
      position.y = head->transform().Position().y + playerOffset;
      playerTransform->transform().SetPosition(position);
    }
  }
  // Lifted without the bounce feedback of a release: the play is over, not paused on a ring.
  if (mouseDown) {
    if (playerAnimator) playerAnimator->SetBool(downParameterHash, false);
    onPlayerDown.Invoke(false);
    mouseDown = false;
  }
}

// Needs the level's rings to be queued already; with no head ring the ball keeps its authored
// position.
void PlayerController::Init() {
  Platforms* head = levelController ? levelController->NextPlatform() : nullptr;
  if (!head || !playerTransform) return;
  glm::vec3 position = playerTransform->transform().Position();
  position.y = head->transform().Position().y + playerOffset;
  playerTransform->transform().SetPosition(position);
}

// ---- ground test and feedback ------------------------------------------------------------------

glm::vec3 PlayerController::GroundProbe(const Platforms* ring) const {
  glm::vec3 probe = playerTransform ? playerTransform->transform().Position() : glm::vec3(0.0f);
  if (ring) probe.y = const_cast<Platforms*>(ring)->transform().Position().y;
  return probe;
}

bool PlayerController::CheckPlatformGround(const Platforms* ring) const {
  // Only the ring's own segments can lie within the probe's radius of its plane under the ball
  // (neighbouring rings are half a unit away), so the probe asks them directly.
  return ring && ring->IsObstacleAt(GroundProbe(ring), GROUND_TEST_RADIUS);
}

// The ring must not be null; both callers test the head first. Unlike the vibration in Break, this
// one ignores the cooldown.
void PlayerController::ObstacleFeedback(Platforms* ring) {
  LongVibration();
  ring->ScalePlatform();
  PlayBounceSound();
}

void PlayerController::LongVibration() {
  const int longVibration = audioSettings ? audioSettings->longVibration : 0;
  if (VibrationOn() && longVibration != 0) Corvane::Vibration::Vibrate(longVibration);
}

bool PlayerController::VibrationOn() { return Corvane::GameSettingsPrefs::Get<bool>("vibration"); }

void PlayerController::PlayDestructSound(float pitch) {
  if (!instance || !instance->audioSettings) return;
  const float clamped = std::clamp(pitch, 0.0f, 1.0f);
  // Runs opposite to the argument: 0 plays at pitch 2, 0.25 at 1.75 and 1 at 1.
  Corvane::AudioController::PlaySound(instance->audioSettings->platformDestructAudioClip, Corvane::AudioType::Sound,
                                      1.0f, PITCH_MAX + (PITCH_MIN - PITCH_MAX) * clamped);
}

void PlayerController::PlayBounceSound() {
  if (!instance || !instance->audioSettings) return;
  Corvane::AudioController::PlaySound(instance->audioSettings->platformBounceAudioClip, Corvane::AudioType::Sound, 1.0f);
}

// ---- every physics step ----------------------------------------------------------------------

void PlayerController::FixedUpdate() {
  if (!isEnabled) return;
  const float step = static_cast<float>(Engine::Runtime::Current().FixedDeltaTime());
  // The reference empties when the body is replaced. One failed search clears playerBodyFound and
  // ends the searching.
  if (!playerBody && playerBodyFound) {
    playerBody = FindTagged(playerTransform, TAG_PLAYER_BODY);
    playerBodyFound = static_cast<bool>(playerBody);
  }
  if (playerBody) playerBody->transform().Rotate(glm::vec3(0.0f, -rotationSpeed * step, 0.0f), Engine::Space::Self);
  if (!isComboEnabled) return;
  // The meter drains while the finger is up, or while it is down with a full combo; during a press
  // that is still filling it, it holds. At 1 s of active time a full meter lasts 1 s, and the
  // warning shows after about 0.7 s of holding.
  if (!mouseDown) {
    comboTimer -= step / comboActiveTime;
  } else if (isComboReached) {
    comboTimer -= step / comboActiveTime;
    if (comboTimer <= COMBO_WARNING_LEVEL) SetActive(comboWarningObject, true);
  }
  if (comboFillbarImage) comboFillbarImage->SetFillAmount(comboTimer);
  if (comboTimer <= 0.0f) EndCombo();
}

void PlayerController::EndCombo() {
  if (playerTrailParticleSystem) playerTrailParticleSystem->Play();
  if (comboParticleSystem) comboParticleSystem->Stop();
  isComboEnabled = false;
  isComboReached = false;
  SetActive(comboObject, false);
  SetActive(comboWarningObject, false);
  // Rings count afresh, so even within the same press the next combo needs more than
  // comboStartColums breaks before the meter fills again.
  destructInARow = 0;
}
