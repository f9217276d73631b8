/*
 * Each builder has the factory or Deco make the object, then recolours its parts from the current
 * theme and places it under the parent. Text sizes derive from the field's height, and Dress
 * applies them together with colour and font.
 */
#include "app/ui/FormBuilders.h"

#include "app/ui/Builders.h"
#include "platform/runtime/GameObject.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiFactory.h"

namespace Kit {

using Engine::UI::Image;
using Engine::UI::RectOf;
using Engine::UI::Text;

namespace {

constexpr float FIELD_TEXT_SHARE = 0.42f;  // of the field's height

// The floor for shrinking follows the given size, so smaller text also gets a smaller floor. A
// null text is skipped, which lets callers pass on a part without checking it.
void Dress(Text* text, glm::vec4 color, float size, bool bold) {
  if (!text) return;
  text->color = color;
  text->fontSize = size;
  text->font = bold ? CurrentTheme().Bold() : CurrentTheme().Regular();
  text->minFontSize = size * CurrentTheme().sizes.shrinkToFitFloor;
}

}  // namespace

Engine::UI::InputField* TextField(Engine::Transform* parent, const std::string& name, const std::string& placeholder,
                                  glm::vec2 anchor, glm::vec2 position, glm::vec2 size, Engine::UI::ContentType type,
                                  int characterLimit) {
  const Palette& colors = Colors();
  // A field 100 units high gets text of size 42.
  const float fontSize = size.y * FIELD_TEXT_SHARE;
  Engine::UI::InputField* field = Engine::UI::CreateInputField(parent, name, "", Shape().pill, fontSize);
  field->contentType = type;
  field->characterLimit = characterLimit;
  if (auto* background = field->gameObject().GetComponent<Image>()) background->color = colors.well;
  Dress(field->textComponent.Get(), colors.ink, fontSize, false);
  Dress(field->placeholder.Get(), WithAlpha(colors.muted, 0.8f), fontSize, false);
  if (Text* hint = field->placeholder.Get()) {
    // A word key goes through Words so that the hint follows language changes; other text is set
    // once as it stands.
    if (IsWordKey(placeholder))
      Words(hint, placeholder);
    else
      hint->SetText(placeholder);
  }
  if (Image* caret = field->caret.Get()) caret->color = colors.blue;
  RectOf(field)->Place(anchor, anchor, position, size);
  return field;
}

Engine::UI::Dropdown* Choice(Engine::Transform* parent, const std::string& name, const std::vector<std::string>& options,
                             glm::vec2 anchor, glm::vec2 position, glm::vec2 size) {
  const Palette& colors = Colors();
  const float fontSize = size.y * FIELD_TEXT_SHARE;
  Engine::UI::Dropdown* dropdown = Engine::UI::CreateDropdown(parent, name, options, Shape().pill, fontSize);
  if (auto* background = dropdown->gameObject().GetComponent<Image>()) background->color = colors.well;
  Dress(dropdown->captionText.Get(), colors.ink, fontSize, true);
  // The arrow is found by its object name; without a child of that name it keeps the factory's
  // look.
  if (Engine::Transform* arrow = dropdown->transform().Find("Arrow"))
    Dress(arrow->gameObject().GetComponent<Text>(), colors.muted, fontSize * 0.7f, false);
  dropdown->listSprite = Shape().card;
  dropdown->listColor = colors.card;
  // Rows of the open list are as tall as the closed field, so the same text size fits both.
  dropdown->itemHeight = size.y;
  dropdown->itemTextColor = colors.ink;
  dropdown->selectedItemColor = WithAlpha(colors.blue, 0.22f);
  RectOf(dropdown)->Place(anchor, anchor, position, size);
  return dropdown;
}

Image* Tick(Engine::Transform* parent, const std::string& name, glm::vec2 anchor, glm::vec2 position, float size) {
  Image* disc = Deco(parent, name, Colors().green, Shape().circle);
  RectOf(disc)->Place(anchor, anchor, position, {size, size});
  Image* mark = Deco(&disc->transform(), "Mark", Colors().white, IconSprite(IconId::Tick));
  // The inset is 14% on each side: a disc of 50 keeps 7 clear all round and leaves 36 for the
  // mark.
  RectOf(mark)->Stretch(size * 0.14f, size * 0.14f, size * 0.14f, size * 0.14f);
  // The mark is the disc's child, so activating the returned disc shows both.
  disc->gameObject().SetActive(false);
  return disc;
}

}  // namespace Kit
