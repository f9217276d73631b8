/*
 * Creates a set of shared sprites, hangs the widgets built from them under one canvas, and adds a
 * component that animates the timer. The pointers to the widgets that change or get inspected are
 * gathered in an Objects value, which is both returned and copied into the animator. After that,
 * two paths change the screen: the animator's Update rewrites the gauge and its label from the
 * frame time, and the play button's click handler rewrites the title. The animator's copy has to
 * be taken after the widgets exist, so it is added last.
 */
#include "platform/ui/demo/UiDemo.h"

#include <cmath>
#include <string>

#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/SpriteFactory.h"
#include "platform/ui/UiFactory.h"

namespace Engine::UI::Demo {

namespace {

// A single value fills all four components, so this is opaque white.
const glm::vec4 WHITE{1.0f};
const glm::vec4 INK{0.13f, 0.14f, 0.22f, 1.0f};
const glm::vec4 PANEL{0.10f, 0.12f, 0.25f, 0.55f};
const glm::vec4 GOLD{1.0f, 0.80f, 0.18f, 1.0f};
const glm::vec4 GREEN{0.30f, 0.82f, 0.36f, 1.0f};
const glm::vec4 ORANGE{1.0f, 0.55f, 0.16f, 1.0f};
const glm::vec4 PURPLE{0.56f, 0.38f, 0.95f, 1.0f};

// Picks the gauge colour by strict thresholds: 20 of 30 seconds gives 0.67 and green, 9 seconds
// gives 0.3 and yellow, 3 seconds gives 0.1 and red. A fill of exactly 0.5 already counts as
// yellow.
glm::vec4 TimerTint(float fill) {
  if (fill > 0.5f) return {0.0f, 1.0f, 0.0f, 1.0f};
  if (fill > 0.2f) return {1.0f, 0.92156863f, 0.015686275f, 1.0f};
  return {1.0f, 0.0f, 0.0f, 1.0f};
}

// Runs the demo's little animations: the timer gauge counts down and starts over.
class DemoAnimator : public Engine::Component {
 public:
  // Plain pointers copied from BuildUiDemo; Update uses timerFill and timerLabel without a null
  // check, so both must be set before the first frame.
  Objects objects;
  float remaining = 30.0f;
  void Update() override {
    remaining -= static_cast<float>(Runtime::Current().DeltaTime());
    // Adding the period instead of assigning it keeps the overshoot, so the cycle does not drift:
    // -0.02 becomes 29.98.
    if (remaining < 0) remaining += 30.0f;
    float fill = remaining / 30.0f;
    objects.timerFill->SetFillAmount(fill);
    objects.timerFill->color = TimerTint(fill);
    // The cast drops the fraction: 29.98 shows as 00:29, and 00:00 stays up for the last second of
    // a cycle.
    int seconds = static_cast<int>(remaining);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "00:%02d", seconds);
    objects.timerLabel->text = buffer;
  }
};

// With bold off the label keeps the font CreateText gave it.
Text* Label(Transform* parent, const std::string& name, const std::string& text, float size, glm::vec4 color,
            bool bold = true) {
  Text* label = CreateText(parent, name, text, size, color);
  if (bold) label->font = Font::DefaultBold();
  return label;
}

}  // namespace

Objects BuildUiDemo() {
  Objects o;
  // The sprites are made once up front; pill, circle, ring, field and button are each handed to
  // more than one widget.
  auto button = SpriteFactory::RoundedRect(40, SpriteFactory::Shading::Raised);
  auto rounded = SpriteFactory::RoundedRect(40);
  auto pill = SpriteFactory::RoundedRect(48);
  auto field = SpriteFactory::RoundedRect(28);
  auto shadow = SpriteFactory::SoftShadow(40, 24);
  auto circle = SpriteFactory::Circle(128);
  auto ring = SpriteFactory::Ring(256, 34);

  o.canvas = CreateCanvas("UI Demo Canvas");
  Transform* root = &o.canvas->transform();

  // ---- top bar: coin pill and level progress ----
  Image* coinPill = CreateImage(root, "Coin Pill", PANEL, pill);
  RectOf(coinPill)->Place({1.0f, 1.0f}, {1.0f, 1.0f}, {-40.0f, -60.0f}, {330.0f, 100.0f});
  Image* coin = CreateImage(&coinPill->transform(), "Coin Icon", GOLD, circle);
  RectOf(coin)->Place({0.0f, 0.5f}, {0.0f, 0.5f}, {12.0f, 0.0f}, {76.0f, 76.0f});
  Text* coinMark = Label(&coin->transform(), "Coin Mark", "$", 46, glm::vec4(0.75f, 0.5f, 0.05f, 1.0f));
  RectOf(coinMark)->Stretch();
  o.coinLabel = Label(&coinPill->transform(), "Coin Label", "1250", 54, WHITE);
  o.coinLabel->horizontalAlign = HorizontalAlign::Right;
  RectOf(o.coinLabel)->Stretch(100, 0, 34, 0);

  Image* levelStart = CreateImage(root, "Level Current", ORANGE, circle);
  RectOf(levelStart)->Place({0.5f, 1.0f}, {-300.0f, -250.0f}, {110.0f, 110.0f});
  RectOf(Label(&levelStart->transform(), "Number", "7", 54, WHITE))->Stretch();
  Image* levelEnd = CreateImage(root, "Level Next", glm::vec4(0.85f, 0.87f, 0.92f, 1.0f), circle);
  RectOf(levelEnd)->Place({0.5f, 1.0f}, {300.0f, -250.0f}, {110.0f, 110.0f});
  RectOf(Label(&levelEnd->transform(), "Number", "8", 54, INK))->Stretch();
  Image* track = CreateImage(root, "Progress Track", glm::vec4(1.0f, 1.0f, 1.0f, 0.35f), pill);
  RectOf(track)->Place({0.5f, 1.0f}, {0.0f, -250.0f}, {460.0f, 44.0f});
  track->sliced = true;
  o.progressFill = CreateImage(&track->transform(), "Progress Fill", ORANGE);
  o.progressFill->fillMethod = FillMethod::Horizontal;
  o.progressFill->fillOrigin = FillOrigin::Left;
  // A fixed value: the animator moves only the timer, so the progress bar stays at 62 percent
  // until other code changes it.
  o.progressFill->SetFillAmount(0.62f);
  RectOf(o.progressFill)->Stretch(6, 6, 6, 6);

  // ---- title and timer gauge ----
  o.title = Label(root, "Title", "RINGFALL", 150, WHITE);
  RectOf(o.title)->Place({0.5f, 1.0f}, {0.0f, -330.0f}, {1000.0f, 190.0f});
  Text* subtitle = Label(root, "Subtitle", "Tap and hold to smash the rings", 48, glm::vec4(1, 1, 1, 0.85f), false);
  RectOf(subtitle)->Place({0.5f, 1.0f}, {0.0f, -500.0f}, {1000.0f, 80.0f});

  Image* gaugeBack = CreateImage(root, "Timer Back", glm::vec4(0.0f, 0.0f, 0.0f, 0.3f), ring);
  RectOf(gaugeBack)->Place({0.0f, 1.0f}, {0.0f, 1.0f}, {40.0f, -40.0f}, {170.0f, 170.0f});
  // Uses the same ring sprite as its backing and stretches over it, so the coloured arc lies on
  // the dark ring. The tint for a full gauge matches what the animator computes at the start of a
  // cycle.
  o.timerFill = CreateImage(&gaugeBack->transform(), "Timer Fill", TimerTint(1.0f), ring);
  o.timerFill->fillMethod = FillMethod::Radial360;
  o.timerFill->fillOrigin = FillOrigin::Top;
  RectOf(o.timerFill)->Stretch();
  o.timerLabel = Label(&gaugeBack->transform(), "Timer Label", "00:30", 40, WHITE);
  RectOf(o.timerLabel)->Stretch();

  // ---- the card with the controls ----
  Image* cardShadow = CreateImage(root, "Card Shadow", glm::vec4(1, 1, 1, 0.45f), shadow);
  RectOf(cardShadow)->Place({0.5f, 0.0f}, {0.5f, 0.0f}, {0.0f, 20.0f}, {960.0f, 740.0f});
  Image* card = CreateImage(root, "Card", glm::vec4(0.97f, 0.97f, 1.0f, 0.96f), rounded);
  RectOf(card)->Place({0.5f, 0.0f}, {0.5f, 0.0f}, {0.0f, 40.0f}, {920.0f, 700.0f});
  card->raycastTarget = false;
  Transform* cardT = &card->transform();

  Text* cashTitle = Label(cardT, "Card Title", "Cash out", 60, INK);
  RectOf(cashTitle)->Place({0.5f, 1.0f}, {0.0f, -60.0f}, {800.0f, 80.0f});

  o.emailField = CreateInputField(cardT, "Email Field", "PayPal e-mail address", field);
  // Relies on CreateInputField putting an Image on the same object as the field; the result is
  // used without a null check. The drop-down below depends on the same arrangement.
  o.emailField->GetComponent<Image>()->color = glm::vec4(0.92f, 0.93f, 0.97f, 1.0f);
  o.emailField->contentType = ContentType::Email;
  o.emailField->characterLimit = 64;
  RectOf(o.emailField)->Place({0.5f, 1.0f}, {0.0f, -170.0f}, {800.0f, 110.0f});

  o.amountDropdown = CreateDropdown(cardT, "Amount Dropdown", {"$1  (1,000 coins)", "$3  (3,000 coins)", "$5  (5,000 coins)"},
                                    field);
  o.amountDropdown->GetComponent<Image>()->color = glm::vec4(0.92f, 0.93f, 0.97f, 1.0f);
  RectOf(o.amountDropdown)->Place({0.5f, 1.0f}, {0.0f, -300.0f}, {800.0f, 110.0f});

  o.playButton = CreateButton(cardT, "Play Button", "PLAY", button, GREEN, 72);
  RectOf(o.playButton)->Place({0.5f, 1.0f}, {-200.0f, -425.0f}, {380.0f, 130.0f});
  o.disabledButton = CreateButton(cardT, "Redeem Button", "REDEEM", button, ORANGE, 60);
  RectOf(o.disabledButton)->Place({0.5f, 1.0f}, {200.0f, -425.0f}, {380.0f, 130.0f});
  o.disabledButton->SetInteractable(false);

  // The adjacent literals join into one string of UTF-8 bytes. Bold is off here, unlike for the
  // other labels of the card.
  o.languagesLabel = Label(cardT, "Languages",
                           "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7  \xC2\xB7  "
                           "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87  \xC2\xB7  "
                           "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5",
                           52, PURPLE, false);
  RectOf(o.languagesLabel)->Place({0.5f, 0.0f}, {0.0f, 35.0f}, {820.0f, 90.0f});

  // The counter has to outlive this function, so the click handler shares ownership of it. The
  // title pointer is copied into a local because the handler must not refer to `o`, which is gone
  // after the return. The increment comes first, so the first click shows "PLAYS: 1".
  auto clicks = std::make_shared<int>(0);
  Text* title = o.title;
  o.playButton->onClick.Subscribe([clicks, title] { title->text = "PLAYS: " + std::to_string(++*clicks); });

  // Added only now, because the assignment copies `o` as it stands: a widget created later would
  // stay null in the animator.
  auto* animator = o.canvas->gameObject().AddComponent<DemoAnimator>();
  animator->objects = o;
  return o;
}

}  // namespace Engine::UI::Demo
