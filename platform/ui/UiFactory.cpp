/*
 * Assembles interface objects from smaller builders. CreateUiObject makes the bare object with its
 * rect, CreateImage and CreateText put a graphic on one, and the button, input field, dropdown and
 * input zone start from an image and add their behaviour to that same object. Child parts are
 * handed to the owning component by pointer. Apart from parts that are stretched or placed inside
 * their parent, the caller positions the result through RectOf.
 */
#include "platform/ui/UiFactory.h"

#include "platform/runtime/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace Engine::UI {

// Null in gives null out. The builders here use the result unchecked, which holds because
// CreateUiObject puts a RectTransform on each object it makes.
RectTransform* RectOf(const Engine::Component* component) {
  return component ? component->GetComponent<RectTransform>() : nullptr;
}

// The rect is added here, before the caller adds its own component, so RectOf works on whatever is
// added later.
Engine::GameObject* CreateUiObject(const std::string& name, Engine::Transform* parent) {
  Engine::GameObject* object = Engine::GameObject::Create(name);
  object->SetLayer(5);  // the UI layer
  if (parent) object->transform().SetParent(parent, false);
  object->AddComponent<RectTransform>();
  return object;
}

Canvas* CreateCanvas(const std::string& name) {
  Engine::GameObject* object = CreateUiObject(name, nullptr);
  return object->AddComponent<Canvas>();
}

Image* CreateImage(Engine::Transform* parent, const std::string& name, glm::vec4 color, SpritePtr sprite) {
  Image* image = CreateUiObject(name, parent)->AddComponent<Image>();
  image->color = color;
  image->sprite = std::move(sprite);
  // Slicing is on only for a sprite with a non-zero border. The test reads image->sprite because
  // the parameter has been moved from by now.
  image->sliced = image->sprite && image->sprite->border != glm::vec4(0.0f);
  return image;
}

Text* CreateText(Engine::Transform* parent, const std::string& name, const std::string& value, float fontSize,
                 glm::vec4 color) {
  Text* text = CreateUiObject(name, parent)->AddComponent<Text>();
  text->text = value;
  text->fontSize = fontSize;
  text->color = color;
  return text;
}

Button* CreateButton(Engine::Transform* parent, const std::string& name, const std::string& label, SpritePtr sprite,
                     glm::vec4 color, float fontSize, glm::vec4 labelColor) {
  Image* image = CreateImage(parent, name, color, std::move(sprite));
  Button* button = image->gameObject().AddComponent<Button>();
  // An empty label creates no child at all, so code that looks for "Label" must allow for its
  // absence.
  if (!label.empty()) {
    Text* text = CreateText(&image->transform(), "Label", label, fontSize, labelColor);
    text->font = Font::DefaultBold();
    RectOf(text)->Stretch(12, 6, 12, 6);
  }
  return button;
}

// The nesting is background, masked area, then placeholder and text side by side, both filling the
// area. The caret is a child of the text, so it is placed relative to the text's rect and falls
// under the same mask.
InputField* CreateInputField(Engine::Transform* parent, const std::string& name, const std::string& placeholderText,
                             SpritePtr background, float fontSize) {
  Image* image = CreateImage(parent, name, glm::vec4(1.0f), std::move(background));
  InputField* field = image->gameObject().AddComponent<InputField>();

  Engine::GameObject* area = CreateUiObject("Text Area", &image->transform());
  // The mask sits on an inner area, inset by 34 and 10 units, so content is cut off before the
  // background's edge instead of at it.
  area->GetComponent<RectTransform>()->Stretch(34, 10, 34, 10);
  area->AddComponent<RectMask>();

  Text* placeholder = CreateText(&area->transform(), "Placeholder", placeholderText, fontSize,
                                 glm::vec4(0.45f, 0.48f, 0.55f, 0.8f));
  placeholder->horizontalAlign = HorizontalAlign::Left;
  RectOf(placeholder)->Stretch();
  Text* text = CreateText(&area->transform(), "Text", "", fontSize, glm::vec4(0.12f, 0.13f, 0.18f, 1.0f));
  text->horizontalAlign = HorizontalAlign::Left;
  RectOf(text)->Stretch();
  Image* caret = CreateImage(&text->transform(), "Caret", glm::vec4(0.16f, 0.45f, 0.95f, 1.0f));
  // Keeps the caret from being a raycast target, so a press on it is not caught by the caret
  // image.
  caret->raycastTarget = false;

  field->textComponent = text;
  field->placeholder = placeholder;
  field->caret = caret;
  return field;
}

// The background is taken by const reference, not moved as in the other builders, because it is
// used twice: for the closed control and for the list.
Dropdown* CreateDropdown(Engine::Transform* parent, const std::string& name, const std::vector<std::string>& options,
                         const SpritePtr& background, float fontSize) {
  Image* image = CreateImage(parent, name, glm::vec4(1.0f), background);
  Dropdown* dropdown = image->gameObject().AddComponent<Dropdown>();
  dropdown->options = options;
  dropdown->listSprite = background;
  dropdown->itemFontSize = fontSize;
  Text* caption = CreateText(&image->transform(), "Label", "", fontSize, glm::vec4(0.12f, 0.13f, 0.18f, 1.0f));
  caption->horizontalAlign = HorizontalAlign::Left;
  // The right inset of 110 keeps the caption clear of the arrow, which is 70 wide and ends 30 from
  // the right edge, so it reaches 100 units in.
  RectOf(caption)->Stretch(34, 0, 110, 0);
  // A "▼" arrow at the right end.
  Text* arrow = CreateText(&image->transform(), "Arrow", "\xE2\x96\xBC", fontSize * 0.7f,
                           glm::vec4(0.35f, 0.38f, 0.48f, 1.0f));
  RectOf(arrow)->Place({1.0f, 0.5f}, {1.0f, 0.5f}, {-30.0f, 0.0f}, {70.0f, 70.0f});
  dropdown->captionText = caption;
  // Must come after options and captionText are set: the caption was created empty and gets its
  // first text from this call.
  dropdown->RefreshShownValue();
  return dropdown;
}

// The image supplies the hit area and PointerEvents sits on the same object. Zero alpha hides it,
// while raycastTarget keeps it in hit testing.
PointerEvents* CreateInputZone(Engine::Transform* parent, const std::string& name) {
  Image* image = CreateImage(parent, name, glm::vec4(0.0f));  // invisible, but hit
  image->raycastTarget = true;
  RectOf(image)->Stretch();
  return image->gameObject().AddComponent<PointerEvents>();
}

}  // namespace Engine::UI
