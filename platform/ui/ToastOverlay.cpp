/*
 * Shows one toast message at a time on a canvas of its own. Create builds the canvas with a holder
 * for shadow, pill and label, and leaves the holder inactive. From then on each LateUpdate asks
 * the source what to show and passes the answer through FadeAlpha to the group's opacity. Resize
 * runs just when the message changes, since it lays out the text to fit the pill around it. The
 * holder is active only while there is a non-empty message.
 */
#include "platform/ui/ToastOverlay.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/SpriteFactory.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/UiFactory.h"

namespace Engine::UI {

namespace {

const glm::vec4 PILL_COLOR{0.16f, 0.16f, 0.18f, 0.94f};
const glm::vec4 TEXT_COLOR{1.0f, 1.0f, 1.0f, 1.0f};
const glm::vec4 SHADOW_COLOR{1.0f, 1.0f, 1.0f, 0.55f};
constexpr int PILL_RADIUS = 48;
constexpr int SHADOW_RADIUS = 48;
constexpr int SHADOW_BLUR = 24;

// Keeps the build's deferred wake: the canvas must know its sorting order before it enables.
class BuildScope {
 public:
  explicit BuildScope(Runtime& runtime) : runtime(runtime) { runtime.BeginBuild(); }
  ~BuildScope() { runtime.EndBuild(); }
  BuildScope(const BuildScope&) = delete;
  BuildScope& operator=(const BuildScope&) = delete;

 private:
  Runtime& runtime;
};

}  // namespace

ToastOverlay* ToastOverlay::Create(ToastSource source) {
  BuildScope scope(Runtime::Current());
  Canvas* canvas = CreateCanvas("Toast Overlay");
  canvas->sortingOrder = SORTING_ORDER;
  GameObject::DontDestroyOnLoad(&canvas->gameObject());
  ToastOverlay* overlay = canvas->gameObject().AddComponent<ToastOverlay>();
  overlay->source = std::move(source);

  GameObject* holder = CreateUiObject("Toast", &canvas->transform());
  overlay->root = holder;
  overlay->group = holder->AddComponent<CanvasGroup>();
  overlay->group->blocksRaycasts = false;
  // The size here only lasts until the first message, when Resize writes the measured one.
  RectOf(overlay->group)->Place({0.5f, 0.0f}, {0.5f, 0.0f}, {0.0f, BOTTOM_OFFSET}, {400.0f, MIN_HEIGHT});

  Image* shadow = CreateImage(&holder->transform(), "Shadow", SHADOW_COLOR, SpriteFactory::SoftShadow(SHADOW_RADIUS, SHADOW_BLUR));
  shadow->raycastTarget = false;
  // Negative insets let the shadow reach past the pill by its blur of 24 units. The 8 taken from
  // one vertical inset and added to the other (-32 and -16) shifts it vertically without changing
  // its height.
  RectOf(shadow)->Stretch(-SHADOW_BLUR, -SHADOW_BLUR - 8.0f, -SHADOW_BLUR, -SHADOW_BLUR + 8.0f);

  overlay->pill = CreateImage(&holder->transform(), "Pill", PILL_COLOR, SpriteFactory::RoundedRect(PILL_RADIUS));
  overlay->pill->raycastTarget = false;
  RectOf(overlay->pill)->Stretch();

  overlay->label = CreateText(&holder->transform(), "Message", "", FONT_SIZE, TEXT_COLOR);
  overlay->label->wrap = true;
  overlay->label->horizontalAlign = HorizontalAlign::Center;
  overlay->label->verticalAlign = VerticalAlign::Middle;
  overlay->label->raycastTarget = false;
  // A little slack on each side so that the narrower raster of a small screen never wraps a
  // line the measurement kept whole.
  RectOf(overlay->label)->Stretch(PADDING_X - 12.0f, PADDING_Y, PADDING_X - 12.0f, PADDING_Y);

  // Only the holder is switched off. The overlay component sits on the canvas object above it, so
  // LateUpdate keeps running and can switch the holder on.
  holder->SetActive(false);
  return overlay;
}

// Takes the lower of two ramps, one rising from the start and one falling to the end. With a
// duration of 2 s, 0.1 s gives 0.5 (0.1 / 0.2) and 1.85 s gives 0.5 again (0.15 / 0.3). A toast
// shorter than 0.5 s never gets to full opacity, and a zero duration gives 0.
float ToastOverlay::FadeAlpha(double elapsed, double duration) {
  if (elapsed < 0.0 || elapsed >= duration) return 0.0f;
  double in = std::min(1.0, elapsed / FADE_IN_SECONDS);
  double out = std::min(1.0, (duration - elapsed) / FADE_OUT_SECONDS);
  return static_cast<float>(std::clamp(std::min(in, out), 0.0, 1.0));
}

void ToastOverlay::LateUpdate() { Refresh(Runtime::Current().RealTime()); }

void ToastOverlay::Refresh(double realTime) {
  // An unset source counts as no toast, because calling an empty std::function throws.
  std::optional<ToastView> view = source ? source(realTime) : std::nullopt;
  float nextAlpha = view ? FadeAlpha(realTime - view->shownAt, view->duration) : 0.0f;
  // The source decides when a toast ends: a view past its duration still counts as showing, at
  // alpha 0.
  showing = view.has_value() && !view->text.empty();
  if (!showing) {
    alpha = 0.0f;
    if (root && root->ActiveSelf()) root->SetActive(false);
    return;
  }
  // The text is copied because the view's is valid only until the next ask. shownText outlives
  // hiding, so the same message shown again keeps its layout.
  if (shownText != view->text) {
    shownText = std::string(view->text);
    label->SetText(shownText);
    Resize();
  }
  alpha = nextAlpha;
  group->alpha = alpha;
  // Eases up into place while it fades in.
  double rise = std::clamp((realTime - view->shownAt) / FADE_IN_SECONDS, 0.0, 1.0);
  // A quadratic ease-out: halfway through the fade-in, lift is 24 * 0.75 = 18, which puts the pill
  // at 300 - 24 + 18 = 294, and it settles at 300.
  float lift = RISE * static_cast<float>(1.0 - (1.0 - rise) * (1.0 - rise));
  RectOf(group)->anchoredPosition = {0.0f, BOTTOM_OFFSET - RISE + lift};
  // Activated last, so the holder comes on with its text, size, opacity and position already set.
  if (!root->ActiveSelf()) root->SetActive(true);
}

void ToastOverlay::Resize() {
  // Measured in reference units: one line when it fits, else wrapped into the widest width.
  TextLayoutSettings settings;
  settings.pixelSize = FONT_SIZE;
  settings.boxWidth = MAX_TEXT_WIDTH;
  settings.wrap = true;
  TextLayoutResult layout = LayoutText(shownText, label->FontChain(), settings);
  float width = 0.0f;
  for (float line : layout.lineWidths) width = std::max(width, line);
  float height = layout.height;
  // The guess counts bytes, not characters: 20 bytes give 20 * 24.2 = 484 units, and from 35 bytes
  // on the cap of 840 applies. The height is that of one line, 55.
  if (width <= 0.0f) {  // no font to measure with: a guess from the length
    width = std::min(MAX_TEXT_WIDTH, FONT_SIZE * 0.55f * static_cast<float>(shownText.size()));
    height = FONT_SIZE * 1.25f;
  }
  width = std::min(std::ceil(width), MAX_TEXT_WIDTH);
  pillHeight = std::max(MIN_HEIGHT, std::ceil(height) + 2.0f * PADDING_Y);
  // The holder gets the text width plus 112. The label is inset by 44 on each side, so it keeps 24
  // units more than the measured width.
  RectOf(group)->sizeDelta = {width + 2.0f * PADDING_X, pillHeight};
}

}  // namespace Engine::UI
