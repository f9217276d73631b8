/*
 * Builds the open list on demand as two objects under the canvas, an input zone and then a panel
 * of option buttons, and destroys both on closing. Whether the list is open is read from the
 * `list` reference alone. A click toggles between Show and Hide, and an option's button calls Hide
 * and then SetValue. Code that edits `options` directly must call RefreshShownValue or a setter to
 * update the caption.
 */
#include "platform/ui/Dropdown.h"

#include <algorithm>

#include "platform/runtime/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiFactory.h"

namespace Engine::UI {

void Dropdown::SetValueWithoutNotify(int index) {
  int count = static_cast<int>(options.size());
  // std::clamp needs a non-empty range, so no options gives 0. With three options, 7 becomes 2 and
  // -1 becomes 0.
  value = count == 0 ? 0 : std::clamp(index, 0, count - 1);
  RefreshShownValue();
}

void Dropdown::SetValue(int index) {
  int previous = value;
  SetValueWithoutNotify(index);
  // Compared after clamping: with three options and value 2, SetValue(9) fires nothing.
  if (value != previous) onValueChanged.Invoke(value);
}

void Dropdown::RefreshShownValue() {
  if (Text* caption = captionText.Get()) {
    caption->text = value >= 0 && value < static_cast<int>(options.size()) ? options[static_cast<size_t>(value)] : "";
  }
}

void Dropdown::OnPointerClick(const PointerEventData&) {
  if (!interactable) return;
  if (IsExpanded()) Hide();
  else Show();
}

std::vector<Button*> Dropdown::ItemButtons() const {
  std::vector<Button*> out;
  for (const auto& item : items)
    if (Button* b = item.Get()) out.push_back(b);
  return out;
}

void Dropdown::Show() {
  if (IsExpanded() || options.empty()) return;
  Canvas* canvas = gameObject().GetComponentInParent<Canvas>();
  RectTransform* own = GetComponent<RectTransform>();
  if (!canvas || !own) return;
  canvas->Rebuild();  // fresh corners for the current screen
  float scale = canvas->ScaleFactor();
  auto corners = own->ScreenCorners();
  // Dividing by the scale turns screen pixels into the canvas units used for the list's position
  // and size.
  glm::vec2 lo = glm::min(glm::min(corners[0], corners[1]), glm::min(corners[2], corners[3])) / scale;
  glm::vec2 hi = glm::max(glm::max(corners[0], corners[1]), glm::max(corners[2], corners[3])) / scale;
  float height = itemHeight * static_cast<float>(options.size()) + 16.0f;
  Transform* root = &canvas->transform();

  // Behind the list and over everything else: a press on it closes the list unchanged.
  PointerEvents* zone = CreateInputZone(root, "Dropdown Blocker");
  zone->onPointerDown.Subscribe([this](const PointerEventData&) { Hide(); });
  blocker = &zone->gameObject();

  Image* panel = CreateImage(root, "Dropdown List", listColor, listSprite);
  panel->sliced = listSprite != nullptr;
  panel->raycastTarget = true;  // presses between items must not reach the blocker
  list = &panel->gameObject();
  RectTransform* listRect = RectOf(panel);
  // Four options at height 110 need 456 units. With lo.y = 400 and hi.y = 500 on a 1920-unit
  // canvas, below fails and above ends at 956, so the list opens upwards. When neither side fits,
  // it opens below.
  bool roomBelow = lo.y - height >= 0.0f || hi.y + height > canvas->Size().y;
  listRect->anchorMin = listRect->anchorMax = {0.0f, 0.0f};
  listRect->pivot = roomBelow ? glm::vec2(0.0f, 1.0f) : glm::vec2(0.0f, 0.0f);
  listRect->anchoredPosition = roomBelow ? glm::vec2(lo.x, lo.y - 6.0f) : glm::vec2(lo.x, hi.y + 6.0f);
  listRect->sizeDelta = {hi.x - lo.x, height};

  items.clear();
  for (size_t i = 0; i < options.size(); ++i) {
    int index = static_cast<int>(i);
    glm::vec4 background = index == value ? selectedItemColor : itemColor;
    Button* item = CreateButton(&panel->transform(), "Item " + std::to_string(i), options[i], nullptr, background,
                                itemFontSize, itemTextColor);
    RectTransform* r = RectOf(item);
    r->anchorMin = {0.0f, 1.0f};
    r->anchorMax = {1.0f, 1.0f};
    r->pivot = {0.5f, 1.0f};
    // The 16 extra units of panel height leave 8 above the first row and 8 below the last; at
    // height 110, row 2 starts at -228.
    r->anchoredPosition = {0.0f, -8.0f - itemHeight * static_cast<float>(i)};
    r->sizeDelta = {-16.0f, itemHeight};
    if (Text* label = item->GetComponentInChildren<Text>()) {
      label->horizontalAlign = HorizontalAlign::Left;
      RectOf(label)->Stretch(32.0f, 0.0f, 16.0f, 0.0f);
    }
    item->onClick.Subscribe([this, index] {
      // Closing first lets onValueChanged handlers see a collapsed dropdown.
      Hide();
      SetValue(index);
    });
    items.emplace_back(item);
  }
}

void Dropdown::Hide() {
  // Harmless when already closed, as OnDisable requires: empty references are skipped.
  if (GameObject* b = blocker.Get()) GameObject::Destroy(b);
  if (GameObject* l = list.Get()) GameObject::Destroy(l);
  blocker.Reset();
  list.Reset();
  items.clear();
}

}  // namespace Engine::UI
