/*
 * Picks a random entry of the authored colours and writes it to the image on the same object.
 */
#include "services/BGPanelColorChanger.h"

#include "platform/runtime/GameObject.h"
#include "platform/runtime/Random.h"
#include "platform/ui/Image.h"

namespace Corvane {

void BGPanelColorChanger::ChangeColor() {
  if (myColors.empty()) return;  // nothing to choose from: the authored colour stays
  auto* image = gameObject().GetComponent<Engine::UI::Image>();
  if (!image) return;
  const glm::u8vec4 chosen = myColors[static_cast<std::size_t>(Engine::Random::Range(0, static_cast<int>(myColors.size())))];
  // Bytes become fractions of one: 255 gives 1.0 and 51 gives 0.2.
  image->color = glm::vec4(chosen) / 255.0f;
}

}  // namespace Corvane
