#include "app/scenes/PlayLook.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/scenes/MomentSounds.h"
#include "app/ui/Builders.h"
#include "app/ui/PopUp.h"
#include "gameplay/GameController.h"
#include "gameplay/LevelDatabase.h"
#include "gameplay/PlayerController.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/Time.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

// ---- camera shake -------------------------------------------------------------------------------

void CameraShake::Kick() {
  remaining = duration;
  phase += 1.7f;  // each kick starts the wobble elsewhere, so repeated smashes do not look canned
}

void CameraShake::TakeBack() {
  if (applied == glm::vec3(0.0f)) return;
  transform().SetPosition(transform().Position() - applied);
  applied = glm::vec3(0.0f);
}

void CameraShake::FixedUpdate() { TakeBack(); }

void CameraShake::LateUpdate() {
  TakeBack();
  if (remaining <= 0.0f) return;
  remaining = std::max(0.0f, remaining - Engine::Time::DeltaTime());
  const float strength = amplitude * (remaining / duration);
  const float t = (duration - remaining) * 55.0f + phase;
  applied = glm::vec3(std::sin(t) * strength, std::cos(t * 1.3f) * strength * 0.6f, 0.0f);
  transform().SetPosition(transform().Position() + applied);
}

// ---- the play's look ----------------------------------------------------------------------------

void PlayLook::Update() {
  if (!player) return;
  const Kit::Palette& c = Kit::Colors();

  // The ball's core: its own colour, or a hot pulsing one while the combo is full.
  Wear(ballBody && ballBody->GetMaterial() ? ballBody->GetMaterial() : ballMaterial);
  if (worn) {
    if (player->isComboReached) {
      const float beat = 0.5f + 0.5f * std::sin(static_cast<float>(Engine::Runtime::Current().GameTime()) * 18.0f);
      worn->color = glm::mix(c.ballFire, c.gold, 0.25f * beat);
      worn->emission = glm::vec3(c.ballFire) * (0.35f + 0.2f * beat);
    } else {
      worn->color = wornColor;
      worn->emission = wornEmission;
    }
  }

  // A pop-up at each step of the meter and when it fills; a shake on each smash of a full combo.
  const int score = GameController::Score();
  const bool scored = seenScore >= 0 && score > seenScore;
  if (scored && comboPop) {
    if (player->isComboReached && !seenFull) comboPop->Show("SMASH!");
    else if (player->isComboEnabled && !player->isComboReached && player->comboTimer > seenMeter)
      comboPop->Show("x" + std::to_string(player->destructInARow));
  }
  if (scored && shake && player->isComboReached) shake->Kick();
  // Their sounds: the meter filling, then each smash of the full combo.
  if (scored && player->isComboReached)
    MomentSounds::Play(seenFull ? MomentSounds::Moment::ComboSmash : MomentSounds::Moment::ComboFull);
  seenScore = score;
  seenMeter = player->comboTimer;
  seenFull = player->isComboReached;

  // The last level has no next level: a star stands where its number would be.
  if (!badgeDone && GameController::instance && GameController::instance->CurrentLevel()) {
    const auto& database = GameController::instance->levelDatabase;
    const bool last = database && GameController::CurrentLevelIndex() + 1 >= database->LevelCount();
    if (nextLevelText) nextLevelText->gameObject().SetActive(!last);
    if (nextLevelStar) nextLevelStar->gameObject().SetActive(last);
    badgeDone = true;
  }
}

void PlayLook::Wear(const std::shared_ptr<Engine::Material>& material) {
  if (material == worn) return;
  if (worn) {
    worn->color = wornColor;
    worn->emission = wornEmission;
  }
  worn = material;
  if (worn) {
    wornColor = worn->color;
    wornEmission = worn->emission;
  }
}

// A skin's material outlives the scene: it leaves with its own colours.
void PlayLook::OnDestroy() { Wear(nullptr); }

void PlayLook::LateUpdate() {
  // The pole ends at the ball: above it there is nothing left to hold, and a pole running up
  // past the camera would cut through the score and the progress bar.
  if (!pillarRoot || !pillar || !ball) return;
  const float rings = pillar->LocalScale().y;
  if (rings <= 0.0f) return;
  constexpr float BOTTOM = -0.25f;  // the pole's foot, just under ring 0
  const float fullTop = 0.5f * rings - 0.25f;
  const float baseY = pillarRoot->Parent() ? pillarRoot->Parent()->Position().y : 0.0f;
  const float top = std::clamp(ball->Position().y - baseY, BOTTOM + 0.05f, fullTop);
  const float scale = (top - BOTTOM) / (2.0f * rings);
  pillarRoot->SetLocalScale({1.0f, scale, 1.0f});
  pillarRoot->SetLocalPosition({0.0f, BOTTOM + scale, 0.0f});
}
