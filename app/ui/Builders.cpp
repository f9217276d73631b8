/*
 * Builds the interface's widgets, taking colours, fonts, shapes and icons from the current UiKit
 * at the moment of each call. Small builders carry the larger ones: Deco makes the pictures that
 * ignore presses, Label makes the text, and cards, buttons and pills are put together from them.
 * Text given to Label or PrimaryButton goes through SetTextOrWords, which ties a word key to the
 * language service and leaves other text alone. Most builders also place what they make, and they
 * return the piece a caller is likely to adjust afterwards.
 */
#include "app/ui/Builders.h"

#include <memory>
#include <utility>

#include "app/ui/Mirror.h"
#include "platform/render/Texture.h"
#include "platform/runtime/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiFactory.h"
#include "services/Multilanguage.h"
#include "services/MultilanguageText.h"

namespace Kit {

using Engine::UI::Button;
using Engine::UI::Image;
using Engine::UI::RectOf;
using Engine::UI::Text;

// ---- theme access -------------------------------------------------------------------------------

const Theme& CurrentTheme() { return UiKit::Current().GetTheme(); }
// A reference into the current theme, as with the shapes and icons below; take it afresh for each
// build instead of storing it, so that it belongs to the kit in use.
const Palette& Colors() { return CurrentTheme().palette; }
const Shapes& Shape() { return UiKit::Current().GetShapes(); }
const Engine::UI::SpritePtr& IconSprite(IconId id) { return UiKit::Current().Icons().Get(id); }

// Replaces the alpha instead of multiplying it, so a colour that was already translucent ends at
// exactly the given value.
glm::vec4 WithAlpha(glm::vec4 color, float alpha) { return {color.r, color.g, color.b, alpha}; }

// Moves each channel the given share of the way to white and keeps the alpha: 0.2 with an amount
// of 0.5 becomes 0.6. An amount of 0 changes nothing and 1 gives white.
glm::vec4 Lighter(glm::vec4 color, float amount) {
  return glm::vec4(glm::mix(glm::vec3(color), glm::vec3(1.0f), amount), color.a);
}

void Place(Engine::UI::Graphic* graphic, glm::vec2 anchor, glm::vec2 position, glm::vec2 size) {
  RectOf(graphic)->Place(anchor, position, size);
}

// ---- text ---------------------------------------------------------------------------------------

bool IsWordKey(std::string_view text) {
  auto isWordChar = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; };
  // A key starts with a lowercase letter and has words joined by single dots, as in "win.title".
  // "x3", "Win.title" and "1.5" are plain text. Any lowercase literal with a dot inside it also
  // counts as a key, so such text should not go through the builders.
  if (text.empty() || !(text.front() >= 'a' && text.front() <= 'z')) return false;
  bool dot = false, afterDot = false;
  for (char c : text) {
    if (c == '.') {
      if (afterDot) return false;  // ".." or a leading dot: no empty word
      // afterDot stays set until a word character follows, which is how both an empty word and a
      // trailing dot are noticed.
      dot = afterDot = true;
    } else if (isWordChar(c)) {
      afterDot = false;
    } else {
      return false;
    }
  }
  // At least one dot is needed, so a single lowercase word such as "play" stays literal, and
  // "win." is refused for ending on its dot.
  return dot && !afterDot;
}

// Ties the label to a key and returns the same label, so calls can be chained; null passes
// straight through. If the language service lacks the word, the text stays as it was, which is
// empty for a new Label.
Text* Words(Text* text, const std::string& key) {
  if (!text) return text;
  auto* words = text->gameObject().GetComponent<Corvane::MultilanguageSmartText>();
  // One component per label: a second call changes its key instead of adding a rival that writes
  // to the same text.
  if (!words) words = text->gameObject().AddComponent<Corvane::MultilanguageSmartText>();
  words->key = key;
  words->textComponent = text;
  // Filled now too, so the page reads right before it wakes.
  if (Corvane::Multilanguage::HasWord(key)) text->SetText(Corvane::Multilanguage::GetWord(key));
  return text;
}

// For words with a slot for an argument. The plain version runs first because the immediate fill
// below formats the word it has just put into the label.
Text* Words(Text* text, const std::string& key, const std::string& argument) {
  if (!text) return text;
  Words(text, key);
  auto* words = text->gameObject().GetComponent<Corvane::MultilanguageSmartText>();
  // The argument is captured by value, since the component keeps this function long after the
  // caller's string is gone.
  words->textProcessor = [argument](const std::string& word) { return Corvane::Multilanguage::FormatWord(word, argument); };
  text->SetText(Corvane::Multilanguage::FormatWord(text->GetText(), argument));
  return text;
}

// A builder's text: a key becomes its word, any other text stays as it is.
void SetTextOrWords(Text* text, const std::string& value) {
  // The one place where builders tell keys from literals, so labels and buttons follow the same
  // rule.
  if (IsWordKey(value)) Words(text, value);
  else text->SetText(value);
}

Text* Label(Transform* parent, const std::string& name, const std::string& text, float size, glm::vec4 color,
            bool bold) {
  // Created empty and filled at the end, so a word key never stands in the label as raw text.
  Text* label = Engine::UI::CreateText(parent, name, "", size, color);
  label->font = bold ? CurrentTheme().Bold() : CurrentTheme().Regular();
  // The floor follows the requested size, so large and small labels may shrink by the same
  // proportion.
  label->minFontSize = size * CurrentTheme().sizes.shrinkToFitFloor;
  SetTextOrWords(label, text);
  return label;
}

Text* Outlined(Text* text, float width) {
  const OutlineRule& rule = CurrentTheme().outline;
  text->outlineColor = rule.color;
  text->outlineWidth = width;
  text->shadowColor = WithAlpha(rule.color, rule.shadowAlpha);
  // The shadow falls downwards in proportion to the outline: a width of 4 with a drop of 0.5 would
  // give an offset of -2.
  text->shadowOffset = {0.0f, -width * rule.shadowDrop};
  return text;
}

// ---- pictures -----------------------------------------------------------------------------------

Image* Deco(Transform* parent, const std::string& name, glm::vec4 color, Engine::UI::SpritePtr sprite) {
  Image* image = Engine::UI::CreateImage(parent, name, color, std::move(sprite));
  // Decoration must not catch presses, or the mark and caption laid over a button would take them
  // from the button beneath.
  image->raycastTarget = false;
  return image;
}

// An icon's place without its picture, for callers that set or change the sprite themselves. White
// leaves the sprite's own colours untinted, and preserveAspect fits a picture that is not square
// inside the square slot.
Image* IconSlot(Transform* parent, const std::string& name, glm::vec2 position, float size, glm::vec2 anchor) {
  Image* image = Deco(parent, name, Colors().white);
  image->preserveAspect = true;
  RectOf(image)->Place(anchor, position, {size, size});
  return image;
}

Image* Icon(Transform* parent, const std::string& name, IconId id, glm::vec2 position, float size, glm::vec2 anchor) {
  Image* image = IconSlot(parent, name, position, size, anchor);
  image->sprite = IconSprite(id);
  return image;
}

Image* Pill(Transform* parent, const std::string& name, glm::vec4 color, glm::vec2 anchor, glm::vec2 position,
            glm::vec2 size) {
  Image* pill = Deco(parent, name, color, Shape().pill);
  RectOf(pill)->Place(anchor, position, size);
  return pill;
}

// ---- containers ---------------------------------------------------------------------------------

GameObject* Group(Transform* parent, const std::string& name) {
  GameObject* object = Engine::UI::CreateUiObject(name, parent);
  // Filling the parent gives children the same centre and edges to anchor to, so groups can be
  // nested without shifting positions. A group draws nothing itself.
  object->GetComponent<Engine::UI::RectTransform>()->Stretch();
  return object;
}

GameObject* Page(Transform* parent, const std::string& name) { return Page(parent, name, Colors().dim); }

GameObject* Page(Transform* parent, const std::string& name, glm::vec4 backdrop) {
  Image* page = Engine::UI::CreateImage(parent, name, backdrop);
  // The backdrop takes presses across the whole page, so nothing behind an open page can be
  // tapped.
  page->raycastTarget = true;
  RectOf(page)->Stretch();
  // Pages start hidden, and the caller activates the returned object to open one.
  page->gameObject().SetActive(false);
  return &page->gameObject();
}

// Makes a new texture one pixel wide on every call, to be stretched over its image; keep the
// sprite if the same gradient is needed repeatedly.
Engine::UI::SpritePtr VerticalGradient(glm::vec4 top, glm::vec4 bottom) {
  constexpr int HEIGHT = 64;
  auto texture = std::make_shared<Engine::Texture>(1, HEIGHT);
  for (int y = 0; y < HEIGHT; ++y) {
    // Dividing by 63 and not 64 lets the last row reach the top colour exactly; row 21 is one
    // third of the way up.
    float t = static_cast<float>(y) / (HEIGHT - 1);  // row 0 is the bottom
    texture->SetPixel(0, y, glm::mix(bottom, top, t));
  }
  // Called once after the last pixel is written, before a sprite is made from the texture.
  texture->Apply();
  return Engine::UI::Sprite::FromTexture(texture);
}

Engine::UI::Canvas* ScreenCanvas(const std::string& name) {
  Engine::UI::Canvas* canvas = Engine::UI::CreateCanvas(name);
  // Made first, so it is the canvas's first child and lies behind whatever is added later.
  Image* background = Deco(&canvas->transform(), "Background", Colors().white,
                           VerticalGradient(Colors().screenTop, Colors().screenBottom));
  RectOf(background)->Stretch();
  return canvas;
}

// The shadow is a sibling and not a child of the returned card, so moving, hiding or scaling the
// card alone leaves it behind. To animate both, act on a parent that holds them, as the win panel
// does.
Image* Card(Transform* parent, const std::string& name, glm::vec2 position, glm::vec2 size) {
  const CardStyle& style = CurrentTheme().card;
  Image* shadow = Deco(parent, name + " Shadow", style.shadowColor, Shape().shadow);
  RectOf(shadow)->Place({0.5f, 0.5f}, position - glm::vec2(0.0f, style.shadowDrop),
                        size + glm::vec2(style.shadowMargin));
  Image* card = Engine::UI::CreateImage(parent, name, Colors().card, Shape().card);
  card->raycastTarget = true;  // presses on the card stay on the card
  RectOf(card)->Place({0.5f, 0.5f}, position, size);
  return card;
}

Image* HeaderCard(Transform* parent, const std::string& name, const std::string& title, glm::vec2 position,
                  glm::vec2 size, glm::vec4 header) {
  const CardStyle& style = CurrentTheme().card;
  Image* card = Card(parent, name, position, size);
  Image* band = Deco(&card->transform(), "Header", header, Shape().card);
  // Anchor and pivot are both the middle of the top edge, so the band hangs down from the card's
  // top across its full width, whatever the card's height.
  RectOf(band)->Place({0.5f, 1.0f}, {0.5f, 1.0f}, {0.0f, 0.0f}, {size.x, style.headerHeight});
  Text* heading = Label(&band->transform(), "Title", title, style.titleSize, Colors().white);
  RectOf(heading)->Stretch(20, 10, 20, 10);
  return card;
}

// ---- buttons ------------------------------------------------------------------------------------

Button* PrimaryButton(Transform* parent, const std::string& name, const std::string& label, glm::vec4 color,
                      glm::vec2 anchor, glm::vec2 position, glm::vec2 size, float fontSize) {
  const ButtonStyle& style = CurrentTheme().button;
  Button* button = Engine::UI::CreateButton(parent, name, label, Shape().button, color,
                                            fontSize > 0.0f ? fontSize : style.fontSize, style.labelColor);
  // The label is looked up by name because the platform's factory returns only the button. Without
  // one, the button is still placed and returned.
  if (Transform* child = button->transform().Find("Label")) {
    if (auto* text = child->gameObject().GetComponent<Text>()) {
      text->font = CurrentTheme().Bold();
      // Taken from the size the label really has, so the theme's default size gets a fitting floor
      // too.
      text->minFontSize = text->fontSize * CurrentTheme().sizes.shrinkToFitFloor;
      SetTextOrWords(text, label);
    }
  }
  RectOf(button)->Place(anchor, position, size);
  return button;
}

Button* VideoButton(Transform* parent, const std::string& name, const std::string& label, glm::vec2 anchor,
                    glm::vec2 position, glm::vec2 size, float fontSize) {
  const Palette& colors = Colors();
  // The button's own label is left empty, because the caption needs room for the disc and is made
  // separately below.
  Button* button = PrimaryButton(parent, name, "", colors.orange, anchor, position, size);
  // The disc follows the button's height, which therefore has to be more than 44. At 150 it is 106
  // wide and ends at 26 + 106 = 132, while the caption starts at 146.
  const float disc = size.y - 44.0f;
  Image* mark = Deco(&button->transform(), "Video Mark", WithAlpha(colors.white, 0.95f), Shape().circle);
  RectOf(mark)->Place({0.0f, 0.5f}, {0.0f, 0.5f}, {26.0f, 4.0f}, {disc, disc});
  Image* play = Deco(&mark->transform(), "Play", colors.orange, IconSprite(IconId::Play));
  // The left inset is larger than the right one, which sets the symbol slightly right of the
  // disc's centre: about 17 against 13 for a disc of 106.
  RectOf(play)->Stretch(disc * 0.16f, disc * 0.18f, disc * 0.12f, disc * 0.18f);
  Text* caption = Label(&button->transform(), "Label", label, fontSize, CurrentTheme().button.labelColor);
  RectOf(caption)->Stretch(size.y - 4.0f, 6, 16, 6);
  return button;
}

Button* CloseButton(Transform* parent, const std::string& name, const std::string& label, glm::vec2 anchor,
                    glm::vec2 position, glm::vec2 size) {
  return PrimaryButton(parent, name, label, Colors().muted, anchor, position, size, 56.0f);
}

// Returned without a position or size, so the caller has to place it. The icon comes back through
// the reference, letting the caller change its sprite or colour later.
Button* RoundIconButton(Transform* parent, const std::string& name, glm::vec4 color, IconId id, Image*& icon,
                        float inset) {
  Button* button = Engine::UI::CreateButton(parent, name, "", Shape().circle, color);
  icon = Deco(&button->transform(), "Icon", Colors().white, IconSprite(id));
  RectOf(icon)->Stretch(inset, inset, inset, inset);
  return button;
}

// ---- coin pill ----------------------------------------------------------------------------------

CoinPillParts CoinPill(Transform* parent, const std::string& name, const std::string& valueName,
                       const std::string& value, CoinPillLook look, glm::vec2 anchor, glm::vec2 position,
                       glm::vec2 size) {
  const Palette& colors = Colors();
  const bool onCard = look == CoinPillLook::OnCard;
  // Coin, font and insets all follow from the pill's height, so a pill can be resized through size
  // alone. On a card at height 140 the coin is 112 and the font 93.8.
  CoinPillParts parts;
  parts.pill = Deco(parent, name, onCard ? colors.well : colors.hudPill, Shape().pill);
  // The pivot equals the anchor, so a pill tied to a corner grows inwards from it and its position
  // is the distance from that corner.
  RectOf(parts.pill)->Place(anchor, anchor, position, size);
  const float coinSize = size.y * (onCard ? 0.8f : 0.84f);
  parts.coin =
      Icon(&parts.pill->transform(), "Coin", IconId::Coin, {onCard ? 24.0f : 10.0f, 0.0f}, coinSize, {0.0f, 0.5f});
  parts.value = Label(&parts.pill->transform(), valueName, value, size.y * (onCard ? 0.67f : 0.58f),
                      onCard ? colors.ink : colors.white);
  // Keeps the last digit in place over the world while the amount grows or shrinks.
  if (!onCard) parts.value->horizontalAlign = Engine::UI::HorizontalAlign::Right;
  // The value starts after the coin's width plus a fixed allowance and ends 30 before the right
  // edge, so a long amount cannot run under the coin.
  RectOf(parts.value)->Stretch(coinSize + (onCard ? 34.0f : 20.0f), 0, 30, 0);
  return parts;
}

CoinPillParts BalancePill(Transform* parent, const std::string& name, const std::string& valueName,
                          const Engine::UI::Text* balance, const std::string& value) {
  // Stands 36 in from the parent's right edge and 60 down from its top. The fallback value counts
  // only when there is no balance label.
  CoinPillParts parts = CoinPill(parent, name, valueName, balance ? balance->GetText() : value,
                                 CoinPillLook::OverWorld, {1.0f, 1.0f}, {-36.0f, -60.0f}, {330.0f, 96.0f});
  if (balance) {
    auto* mirror = parts.pill->gameObject().AddComponent<MirrorText>();
    // The mirror holds a plain pointer, so the balance label has to live as long as the pill.
    mirror->source = balance;
    mirror->target = parts.value;
  }
  return parts;
}

// ---- toast --------------------------------------------------------------------------------------

Engine::UI::ToastOverlay* Toast(Engine::UI::ToastSource source) {
  Engine::UI::ToastOverlay* overlay = Engine::UI::ToastOverlay::Create(std::move(source));
  // The overlay arrives already built, so only its colours and font are set here; either piece may
  // be absent and is then skipped.
  if (Image* pill = overlay->Pill()) pill->color = Colors().toast;
  if (Text* message = overlay->Message()) {
    message->color = Colors().white;
    message->font = CurrentTheme().Regular();
  }
  return overlay;
}

}  // namespace Kit
