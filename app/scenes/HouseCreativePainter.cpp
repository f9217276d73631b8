/*
 * Builds the widget tree of one house ad inside the given area, in one of two layouts: a single
 * glyph for the icon kind, or a wide card with icon, texts and call to action for any other kind.
 * Either root stretches over the area and is returned to the caller. No click handler is attached
 * here; the root only takes the raycast.
 */
#include "app/scenes/HouseCreativePainter.h"

#include "app/ui/Builders.h"
#include "platform/runtime/GameObject.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiFactory.h"

namespace App {

namespace UI = Engine::UI;

Engine::GameObject* PaintHouseCreative(Engine::GameObject* area, Engine::Ads::CreativeKind kind,
                                       const Engine::Ads::HouseCreative& creative) {
  Engine::Transform* parent = area ? &area->transform() : nullptr;
  const Kit::Palette& c = Kit::Colors();
  if (kind == Engine::Ads::CreativeKind::Icon) {
    UI::Image* disc = Kit::Deco(parent, "Icon Ad", creative.accent, Kit::Shape().button);
    disc->raycastTarget = true;  // a press on the ad is the ad's
    UI::RectOf(disc)->Stretch();
    UI::RectOf(Kit::Outlined(Kit::Label(&disc->transform(), "Glyph", creative.iconGlyph, 72, c.white), 3.0f))->Stretch();
    UI::Image* badge = Kit::Pill(&disc->transform(), "Ad Badge", c.gold, {1.0f, 1.0f}, {-4.0f, -4.0f}, {64.0f, 38.0f});
    // Replaces the position given to the pill above: the badge's corner now lies 6 units beyond
    // the disc's top right corner.
    UI::RectOf(badge)->Place({1.0f, 1.0f}, {1.0f, 1.0f}, {6.0f, 6.0f}, {64.0f, 38.0f});
    UI::RectOf(Kit::Label(&badge->transform(), "Text", "AD", 26, c.ink))->Stretch();
    return &disc->gameObject();
  }
  UI::Image* card = Kit::Deco(parent, "Native Ad", c.card, Kit::Shape().card);
  card->raycastTarget = true;
  UI::RectOf(card)->Stretch();
  Engine::Transform* t = &card->transform();
  UI::Image* icon = Kit::Deco(t, "Icon", creative.accent, Kit::Shape().button);
  UI::RectOf(icon)->Place({0.0f, 0.5f}, {0.0f, 0.5f}, {24.0f, 0.0f}, {140.0f, 140.0f});
  UI::RectOf(Kit::Label(&icon->transform(), "Glyph", creative.iconGlyph, 72, c.white))->Stretch();
  UI::Text* title = Kit::Label(t, "Title", creative.title, 48, c.ink);
  title->horizontalAlign = UI::HorizontalAlign::Left;
  // Texts start at 188: the icon's inset of 24, its width of 140 and a gap of 24.
  UI::RectOf(title)->Place({0.0f, 0.5f}, {0.0f, 0.5f}, {188.0f, 30.0f}, {470.0f, 64.0f});
  UI::Text* body = Kit::Label(t, "Body", creative.body, 34, c.muted, false);
  body->horizontalAlign = UI::HorizontalAlign::Left;
  UI::RectOf(body)->Place({0.0f, 0.5f}, {0.0f, 0.5f}, {188.0f, -34.0f}, {520.0f, 50.0f});
  UI::Image* badge = Kit::Pill(t, "Ad Badge", c.gold, {0.0f, 1.0f}, {0.0f, 0.0f}, {70.0f, 40.0f});
  UI::RectOf(badge)->Place({0.0f, 1.0f}, {0.0f, 1.0f}, {14.0f, -12.0f}, {70.0f, 40.0f});
  UI::RectOf(Kit::Label(&badge->transform(), "Text", "AD", 26, c.ink))->Stretch();
  UI::Image* cta = Kit::Deco(t, "Call To Action", creative.accent, Kit::Shape().button);
  // The button reaches 274 in from the right edge (24 + 250) and the body ends at 708 from the
  // left, so the two stay apart only on a card at least 982 wide.
  UI::RectOf(cta)->Place({1.0f, 0.5f}, {1.0f, 0.5f}, {-24.0f, 0.0f}, {250.0f, 110.0f});
  UI::RectOf(Kit::Label(&cta->transform(), "Label", creative.callToAction, 42, c.white))->Stretch();
  return &card->gameObject();
}

}  // namespace App
