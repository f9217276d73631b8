#pragma once
// A drop-down list of text options. A click opens the list over everything else on the
// canvas (below the control, or above it when there is no room below); choosing an option
// closes the list, shows the option in `captionText` and fires onValueChanged with the new
// index when it differs from the old one. A press outside the list closes it unchanged.

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/runtime/Component.h"
#include "platform/runtime/Event.h"
#include "platform/runtime/Ref.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/Sprite.h"

namespace Engine {
class GameObject;
}

namespace Engine::UI {

class Text;
class Button;

class Dropdown : public Engine::Component, public PointerReceiver {
 public:
  std::vector<std::string> options;
  Engine::Ref<Text> captionText;
  bool interactable = true;

  // Look of the opened list (reference units and colours).
  float itemHeight = 110.0f;
  float itemFontSize = 46.0f;
  SpritePtr listSprite;
  glm::vec4 listColor{1.0f, 1.0f, 1.0f, 1.0f};
  glm::vec4 itemColor{1.0f, 1.0f, 1.0f, 0.0f};
  glm::vec4 selectedItemColor{0.26f, 0.60f, 1.0f, 0.25f};
  glm::vec4 itemTextColor{0.16f, 0.18f, 0.25f, 1.0f};

  Engine::Event<int> onValueChanged;

  int Value() const { return value; }
  // Clamped to the options; fires onValueChanged when the index changes.
  void SetValue(int index);
  void SetValueWithoutNotify(int index);
  void RefreshShownValue();

  bool IsExpanded() const { return static_cast<bool>(list); }
  void Show();
  void Hide();
  // The option buttons of the open list (empty when closed), for tests and scripts.
  std::vector<Button*> ItemButtons() const;

  void OnPointerClick(const PointerEventData&) override;
  void Start() override { RefreshShownValue(); }
  void OnDisable() override { Hide(); }

 private:
  int value = 0;
  Engine::Ref<Engine::GameObject> blocker;
  Engine::Ref<Engine::GameObject> list;
  std::vector<Engine::Ref<Button>> items;
};

}  // namespace Engine::UI
