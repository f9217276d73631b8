#pragma once
// A rectangle of colour, optionally textured with a sprite, drawn stretched, nine-sliced or
// partly filled.
//
// Fill methods: Horizontal (from the left or right edge), Vertical (from the bottom or top)
// and Radial360 (a clock sweep from the top, right, bottom or left; clockwise by default).
// The radial fill works in the rect's normalised square, so a fill of 0.25 from the top
// clockwise covers exactly the top-right quarter of any rect.

#include "platform/ui/Graphic.h"
#include "platform/ui/Sprite.h"

namespace Engine::UI {

enum class FillMethod { None, Horizontal, Vertical, Radial360 };
enum class FillOrigin { Left, Right, Bottom, Top };

class Image : public Graphic {
 public:
  SpritePtr sprite;
  // Nine-slice the sprite by its border (when it has one). With a horizontal or vertical
  // fill the sliced shape is drawn over the filled length, so a rounded bar keeps its round
  // ends at any fill; radial fills ignore slicing.
  bool sliced = false;
  // Keep the sprite's aspect ratio, fitted and centred in the rect.
  bool preserveAspect = false;
  FillMethod fillMethod = FillMethod::None;
  FillOrigin fillOrigin = FillOrigin::Top;
  bool fillClockwise = true;

  float FillAmount() const { return fillAmount; }
  // Clamped to 0..1.
  void SetFillAmount(float amount);
  float Alpha() const { return color.a; }
  void SetAlpha(float alpha) { color.a = alpha; }

  void Populate(UiMesh& mesh, const GraphicContext& context) override;

 private:
  bool CanSlice() const;
  void AddSliced(UiMesh& mesh, const GraphicContext& context, Rect rect, glm::vec4 uv, glm::vec4 finalColor) const;

  float fillAmount = 1.0f;
};

// A background image: an Image that lets presses through by default (panels are hit only
// when they must block what is behind them).
class Panel : public Image {
 public:
  Panel() {
    color = {0.0f, 0.0f, 0.0f, 0.6f};
    raycastTarget = false;
  }
};

}  // namespace Engine::UI
