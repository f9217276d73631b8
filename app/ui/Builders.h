#pragma once
// The interface kit's builders: the recurring pieces of the game's pages, drawn with the
// current runtime's theme (UiKit). Every page of app/scenes/ is made of these; a page adds
// only what is its own (its layout, its texts, its one-off decorations).
//
// Positions and sizes are in reference units of the 1080 x 1920 portrait canvas; `anchor` is
// the point of the parent the position is measured from (RectTransform::Place). Object names
// are given by the caller where code or tests find the object by name.
//
// Sections: theme access · text · pictures · containers · buttons · coin pill · toast.

#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "app/ui/IconPainter.h"
#include "app/ui/Theme.h"
#include "app/ui/UiKit.h"
#include "platform/ui/Sprite.h"
#include "platform/ui/ToastOverlay.h"

namespace Engine {
class GameObject;
class Transform;
namespace UI {
class Button;
class Canvas;
class Graphic;
class Image;
class Text;
}  // namespace UI
}  // namespace Engine

namespace Kit {

using Engine::GameObject;
using Engine::Transform;

// ---- theme access -------------------------------------------------------------------------------

const Theme& CurrentTheme();
const Palette& Colors();
const Shapes& Shape();
const Engine::UI::SpritePtr& IconSprite(IconId id);

glm::vec4 WithAlpha(glm::vec4 color, float alpha);
// `color` moved `amount` (0..1) of the way to white, alpha kept.
glm::vec4 Lighter(glm::vec4 color, float amount);

void Place(Engine::UI::Graphic* graphic, glm::vec2 anchor, glm::vec2 position, glm::vec2 size);

// ---- text ---------------------------------------------------------------------------------------
//
// Every text a builder takes (a label, a button's or a card's title) may be a word key: lower-
// case words joined by dots ("shop.title"). A key shows its word in the current language and
// follows language changes (a MultilanguageSmartText on the text); any other text (a number,
// "") is shown as it is. A page's visible words are always keys; the English word file
// (content/Language/Text/English.txt) holds their English.

// Whether `text` has the form of a word key.
bool IsWordKey(std::string_view text);
// Makes `text` show the word of `key` and follow language changes. Returns `text`.
Engine::UI::Text* Words(Engine::UI::Text* text, const std::string& key);
// The same for a word with a "{0}" placeholder, shown with `argument` in its place.
Engine::UI::Text* Words(Engine::UI::Text* text, const std::string& key, const std::string& argument);

Engine::UI::Text* Label(Transform* parent, const std::string& name, const std::string& text, float size,
                        glm::vec4 color, bool bold = true);
// Applies the theme's outline rule (for text over the world) with an outline `width` units wide.
Engine::UI::Text* Outlined(Engine::UI::Text* text, float width);

// ---- pictures (they never take a press: presses go on to what is behind) -----------------------

Engine::UI::Image* Deco(Transform* parent, const std::string& name, glm::vec4 color,
                        Engine::UI::SpritePtr sprite = nullptr);
// An icon of the atlas, untinted, kept square.
Engine::UI::Image* Icon(Transform* parent, const std::string& name, IconId id, glm::vec2 position, float size,
                        glm::vec2 anchor = {0.5f, 0.5f});
// A square icon slot whose sprite is chosen at run time (null until then).
Engine::UI::Image* IconSlot(Transform* parent, const std::string& name, glm::vec2 position, float size,
                            glm::vec2 anchor = {0.5f, 0.5f});
Engine::UI::Image* Pill(Transform* parent, const std::string& name, glm::vec4 color, glm::vec2 anchor,
                        glm::vec2 position, glm::vec2 size);

// ---- containers ---------------------------------------------------------------------------------

// An empty object filling its parent.
GameObject* Group(Transform* parent, const std::string& name);
// A full-screen page, hidden until shown: a backdrop (the theme's dim by default) that keeps
// presses from what is behind it.
GameObject* Page(Transform* parent, const std::string& name);
GameObject* Page(Transform* parent, const std::string& name, glm::vec4 backdrop);
// A canvas whose background is the start-up screens' vertical gradient.
Engine::UI::Canvas* ScreenCanvas(const std::string& name);
Engine::UI::SpritePtr VerticalGradient(glm::vec4 top, glm::vec4 bottom);
// A white card with the theme's soft shadow ("<name> Shadow" under it), centred on `position`
// from the parent's centre. Presses on the card stay on the card.
Engine::UI::Image* Card(Transform* parent, const std::string& name, glm::vec2 position, glm::vec2 size);
// A card with a coloured header band ("Header") holding its title ("Title").
Engine::UI::Image* HeaderCard(Transform* parent, const std::string& name, const std::string& title, glm::vec2 position,
                              glm::vec2 size, glm::vec4 header);

// ---- buttons ------------------------------------------------------------------------------------

// A raised button in `color` with a bold white "Label" (none when `label` is empty).
Engine::UI::Button* PrimaryButton(Transform* parent, const std::string& name, const std::string& label, glm::vec4 color,
                                  glm::vec2 anchor, glm::vec2 position, glm::vec2 size, float fontSize = 0.0f);
// A video offer: an orange button with a play mark in a disc ("Video Mark") before its
// "Label".
Engine::UI::Button* VideoButton(Transform* parent, const std::string& name, const std::string& label, glm::vec2 anchor,
                                glm::vec2 position, glm::vec2 size, float fontSize = 44.0f);
// The quiet way out of a page.
Engine::UI::Button* CloseButton(Transform* parent, const std::string& name, const std::string& label, glm::vec2 anchor,
                                glm::vec2 position, glm::vec2 size);
// A round button showing an icon ("Icon", returned through `icon`), no label.
Engine::UI::Button* RoundIconButton(Transform* parent, const std::string& name, glm::vec4 color, IconId id,
                                    Engine::UI::Image*& icon, float inset);

// ---- coin pill ----------------------------------------------------------------------------------

enum class CoinPillLook {
  OverWorld,  // dark glass over the game, white number on the right
  OnCard,     // sunk into a white card, ink number
};

struct CoinPillParts {
  Engine::UI::Image* pill = nullptr;
  Engine::UI::Image* coin = nullptr;
  Engine::UI::Text* value = nullptr;
};

// A pill with the coin icon ("Coin") and a number (`valueName`).
CoinPillParts CoinPill(Transform* parent, const std::string& name, const std::string& valueName,
                       const std::string& value, CoinPillLook look, glm::vec2 anchor, glm::vec2 position,
                       glm::vec2 size);

// The coin balance, at the same place (top right) on the HUD and on every full-screen page, so
// the player always sees one balance. `balance` is the label the balance is delivered to (the
// HUD's); a page's pill shows what it shows, counting as it counts. With `balance` null the pill
// is that label's own pill, showing `value`.
CoinPillParts BalancePill(Transform* parent, const std::string& name, const std::string& valueName,
                          const Engine::UI::Text* balance, const std::string& value = "0");

// ---- toast --------------------------------------------------------------------------------------

// The on-screen toasts in the theme's colours and font.
Engine::UI::ToastOverlay* Toast(Engine::UI::ToastSource source);

}  // namespace Kit
