#include "platform/ads/StandInCreatives.h"

#include <cmath>

#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/SpriteFactory.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiFactory.h"

namespace Engine::Ads {

// Built on the first call; the reference stays valid until static destruction at exit, so callers
// need no copy.
const std::vector<HouseCreative>& HouseCreatives() {
  // Process-wide constant data: the same three ads on every runtime.
  static const std::vector<HouseCreative> creatives{
      {"Tower Stack", "Build the tallest tower in town.", "INSTALL", "T", {0.36f, 0.62f, 1.0f, 1.0f}},
      {"Gem Garden", "Match gems, grow a garden.", "PLAY", "G", {0.30f, 0.80f, 0.45f, 1.0f}},
      {"Rocket Run", "Dodge, dash and fly further.", "GET IT", "R", {1.0f, 0.50f, 0.22f, 1.0f}},
  };
  return creatives;
}

namespace {

UI::Text* Line(Transform* parent, const std::string& name, const std::string& text, float size, glm::vec4 color,
               bool bold) {
  UI::Text* label = UI::CreateText(parent, name, text, size, color);
  if (bold) label->font = UI::Font::DefaultBold();
  return label;
}

}  // namespace

GameObject* PaintPlainCreative(GameObject* area, CreativeKind kind, const HouseCreative& creative) {
  const glm::vec4 white{1.0f};
  const glm::vec4 ink{0.12f, 0.13f, 0.20f, 1.0f};
  if (kind == CreativeKind::Icon) {
    UI::Image* disc = UI::CreateImage(area ? &area->transform() : nullptr, "Icon Ad", creative.accent,
                                      UI::SpriteFactory::Circle(128));
    disc->raycastTarget = true;
    UI::RectOf(disc)->Stretch();
    UI::RectOf(Line(&disc->transform(), "Glyph", creative.iconGlyph, 64, white, true))->Stretch();
    return &disc->gameObject();
  }
  UI::Image* card = UI::CreateImage(area ? &area->transform() : nullptr, "Native Ad", white,
                                    UI::SpriteFactory::RoundedRect(28));
  card->raycastTarget = true;  // a press on the ad is the ad's, never the game's
  UI::RectOf(card)->Stretch();
  Transform* c = &card->transform();
  UI::Image* icon = UI::CreateImage(c, "Icon", creative.accent, UI::SpriteFactory::RoundedRect(24));
  UI::RectOf(icon)->Place({0.0f, 0.5f}, {0.0f, 0.5f}, {24.0f, 0.0f}, {130.0f, 130.0f});
  UI::RectOf(Line(&icon->transform(), "Glyph", creative.iconGlyph, 64, white, true))->Stretch();
  UI::Text* title = Line(c, "Title", creative.title, 46, ink, true);
  title->horizontalAlign = UI::HorizontalAlign::Left;
  // The insets keep the title clear of its neighbours: the icon ends at 24 + 130 = 154 from the
  // left, and the button starts 24 + 250 = 274 from the right.
  UI::RectOf(title)->Stretch(180, 0, 300, 0);
  UI::Image* cta = UI::CreateImage(c, "Call To Action", creative.accent, UI::SpriteFactory::RoundedRect(24));
  UI::RectOf(cta)->Place({1.0f, 0.5f}, {1.0f, 0.5f}, {-24.0f, 0.0f}, {250.0f, 100.0f});
  UI::RectOf(Line(&cta->transform(), "Label", creative.callToAction, 40, white, true))->Stretch();
  return &card->gameObject();
}

// A one-shot stops once elapsed reaches CYCLE_SECONDS; an infinite one runs until its type is
// NONE.
bool IconAdMotion::Running() const {
  return animation != IconAnimationType::NONE && (infinite || elapsed < CYCLE_SECONDS);
}

void IconAdMotion::Update() {
  if (!Running()) return;
  elapsed += Runtime::Current().UnscaledDeltaTime();
  const double phase = std::fmod(elapsed, CYCLE_SECONDS) / CYCLE_SECONDS;
  // Asked again after the clock moved, to catch the frame in which a one-shot ends. Going from
  // 1.19 to 1.21 s wraps the phase to about 0.008, which would freeze a shake at about 3.7
  // degrees; done writes the rest pose instead, as later calls return early.
  const bool done = !Running();
  if (animation == IconAnimationType::SHAKE) {
    // Three quick rocks, then still for the rest of the cycle.
    const double angle = phase < 0.5 ? 12.0 * std::sin(phase * 2.0 * 6.2831853 * 3.0) : 0.0;
    // Three sine periods fit in the first 0.6 s, 0.2 s each, so the first 12 degree peak comes at
    // 0.05 s.
    transform().SetLocalEulerAngles({0.0f, 0.0f, done ? 0.0f : static_cast<float>(angle)});
  } else {
    // The scale peaks at 1.12 after 0.3 s and dips to 0.88 after 0.9 s.
    const double swell = 1.0 + 0.12 * std::sin(phase * 6.2831853);
    const float s = done ? 1.0f : static_cast<float>(swell);
    transform().SetLocalScale({s, s, 1.0f});
  }
}

}  // namespace Engine::Ads
