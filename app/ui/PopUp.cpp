/*
 * Replays one label's short animation from a single clock: Show resets elapsed and activates the
 * object, Update advances the clock, and Apply derives scale, height and alpha from it. Unless
 * stay is set, the object is switched off once duration has passed.
 */
#include "app/ui/PopUp.h"

#include <algorithm>

#include "app/ui/Builders.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Time.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiFactory.h"
#include "platform/ui/Text.h"

namespace Kit {

void PopUp::Show(const std::string& message) {
  // Only the first Show records the resting position and colour. Apply moves and fades the label
  // later, so recording again would make it drift upwards and lose its alpha.
  if (!placed) {
    if (auto* rect = Engine::UI::RectOf(text)) home = rect->anchoredPosition;
    if (text) color = text->color;
    placed = true;
  }
  if (text) text->SetText(message);
  elapsed = 0.0f;
  gameObject().SetActive(true);
  // Poses the label at once, so the last run's faded end is not what shows until the next Update.
  Apply();
}

void PopUp::Update() {
  elapsed += Engine::Time::DeltaTime();
  if (!stay && elapsed >= duration) {
    gameObject().SetActive(false);
    return;
  }
  Apply();
}

void PopUp::Apply() {
  const float t = std::clamp(elapsed / std::max(duration, 0.01f), 0.0f, 1.0f);
  // Grows in over the first fifth with a small overshoot, then holds its size.
  const float grow = std::min(elapsed / std::max(duration * 0.2f, 0.01f), 1.0f);
  // Climbs from 0.6 to 1.15, then settles to 1.0 at t = 0.325; with a duration of 0.7 that is
  // about 0.23 seconds.
  const float scale = grow < 1.0f ? 0.6f + 0.55f * grow : 1.0f + 0.15f * std::max(0.0f, 1.0f - (t - 0.2f) * 8.0f);
  transform().SetLocalScale(glm::vec3(scale, scale, 1.0f));
  // A staying pop-up stops at 0.3 of its rise: 27 units of the default 90.
  const float climb = stay ? rise * std::min(t, 0.3f) : rise * t;
  if (auto* rect = Engine::UI::RectOf(text)) rect->anchoredPosition = home + glm::vec2(0.0f, climb);
  // Fades over the last third.
  const float alpha = stay ? 1.0f : std::clamp((1.0f - t) * 3.0f, 0.0f, 1.0f);
  if (text) text->color = glm::vec4(glm::vec3(color), color.a * alpha);
}

PopUp* MakePopUp(Engine::Transform* parent, const std::string& name, float size, glm::vec4 color, glm::vec2 position,
                 glm::vec2 box) {
  Engine::UI::Text* label = Outlined(Label(parent, name, "", size, color), std::max(3.0f, size / 16.0f));
  Place(label, {0.5f, 0.5f}, position, box);
  auto* popUp = label->gameObject().AddComponent<PopUp>();
  popUp->text = label;
  label->gameObject().SetActive(false);
  return popUp;
}

}  // namespace Kit
