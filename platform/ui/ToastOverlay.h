#pragma once
// The on-screen view of the phone's toasts: a dark rounded pill with the message, centred
// near the bottom of the screen above everything else (the game, its panels, the banner and
// full-screen ad cards). It fades in when a message starts and out just before its time is up.
//
// The overlay only draws; what to show comes from a source asked every frame with the real
// time since start (so a toast keeps its time while the game clock is paused). The app binds
// the source to the device's toast queue:
//
//   Engine::UI::ToastOverlay::Create([](double now) -> std::optional<Engine::UI::ToastView> { ... });
//
// Its canvas survives scene loads and never takes a press: touches go through to the game.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/Component.h"

namespace Engine::UI {

class Canvas;
class CanvasGroup;
class Image;
class Text;

// The message on screen at a moment: its text (valid until the source is asked again), the
// real time it started and how long it stays.
struct ToastView {
  std::string_view text;
  double shownAt = 0.0;
  double duration = 0.0;
};

using ToastSource = std::function<std::optional<ToastView>(double realTime)>;

class ToastOverlay : public Engine::Component {
 public:
  // Above the stand-in ad network's banner (32000) and cards (32100).
  static constexpr int SORTING_ORDER = 32700;
  static constexpr double FADE_IN_SECONDS = 0.2;
  static constexpr double FADE_OUT_SECONDS = 0.3;
  // Layout in reference units (1080 x 1920 portrait).
  static constexpr float FONT_SIZE = 44.0f;
  static constexpr float MAX_TEXT_WIDTH = 840.0f;
  static constexpr float PADDING_X = 56.0f;
  static constexpr float PADDING_Y = 30.0f;
  static constexpr float MIN_HEIGHT = 112.0f;
  // The pill's bottom edge above the screen's bottom: clear of a bottom banner.
  static constexpr float BOTTOM_OFFSET = 300.0f;
  // How far the pill rises while it fades in.
  static constexpr float RISE = 24.0f;

  ToastSource source;

  // Builds the overlay's canvas (kept across scene loads) in the current runtime.
  static ToastOverlay* Create(ToastSource source);

  // Opacity of a toast `elapsed` seconds after it started, for a toast of `duration` seconds.
  static float FadeAlpha(double elapsed, double duration);

  void LateUpdate() override;

  // ---- what the last frame showed ----
  bool IsShowing() const { return showing; }
  const std::string& ShownText() const { return shownText; }
  float Alpha() const { return alpha; }
  Image* Pill() const { return pill; }
  Text* Message() const { return label; }
  Engine::GameObject* Root() const { return root; }

 private:
  void Refresh(double realTime);
  void Resize();

  Engine::GameObject* root = nullptr;  // the pill's holder, shown only while a toast is on
  CanvasGroup* group = nullptr;
  Image* pill = nullptr;
  Text* label = nullptr;
  bool showing = false;
  std::string shownText;
  float alpha = 0.0f;
  float pillHeight = MIN_HEIGHT;
};

}  // namespace Engine::UI
