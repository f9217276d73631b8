/*
 * Checks on each update until the current level has a colour preset, then recolours the listed
 * images once.
 */
#include "app/scenes/LevelAccentTint.h"

#include <glm/glm.hpp>

#include "gameplay/GameController.h"
#include "gameplay/Level.h"
#include "platform/ui/Image.h"

void LevelAccentTint::Update() {
  GameController* session = GameController::instance;
  if (!session || !session->CurrentLevel() || !session->CurrentLevel()->levelColorPreset) return;
  const LevelColorPreset& preset = *session->CurrentLevel()->levelColorPreset;
  // Only the colour channels change; each image keeps its own alpha.
  for (Engine::UI::Image* image : accents) image->color = glm::vec4(glm::vec3(preset.startColor), image->color.a);
  for (Engine::UI::Image* image : deepAccents) image->color = glm::vec4(glm::vec3(preset.endColor), image->color.a);
  // Images listed later stay untinted unless this is enabled again.
  SetEnabled(false);
}
