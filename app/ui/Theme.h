#pragma once
// The interface kit's theme: every colour, font, size and style the game's pages use, in one
// value. Pages never write a colour of their own for a shared role (gold, ink, the card, the
// primary button...): they ask the theme, so one change here shows on every page. Icons are
// painted with the palette too (the coin is the theme's gold).
//
// A theme is a plain value: a test or a later skin copies Default(), changes a field and
// installs it with UiKit::SetTheme before the scene is built.

#include <memory>

#include <glm/glm.hpp>

namespace Engine::UI {
class Font;
}

namespace Kit {

struct Palette {
  glm::vec4 white{1.0f};
  glm::vec4 ink{0.14f, 0.13f, 0.25f, 1.0f};    // text on cards
  glm::vec4 muted{0.42f, 0.40f, 0.55f, 1.0f};  // captions on cards, the quiet (close) button
  glm::vec4 card{0.99f, 0.98f, 1.0f, 1.0f};    // opaque: the tower must not show through
  glm::vec4 cardHeader{0.43f, 0.27f, 0.86f, 1.0f};
  glm::vec4 well{0.93f, 0.92f, 0.98f, 1.0f};    // a pill or row sunk into a card
  glm::vec4 dim{0.04f, 0.03f, 0.12f, 0.78f};    // the backdrop of a page over the game
  glm::vec4 night{0.07f, 0.04f, 0.20f, 1.0f};   // the opaque backdrop of a full-screen page
  glm::vec4 glass{0.08f, 0.07f, 0.18f, 0.38f};  // controls floating over the world
  glm::vec4 hudPill{0.10f, 0.08f, 0.25f, 0.45f};

  glm::vec4 gold{1.0f, 0.78f, 0.16f, 1.0f};
  glm::vec4 deepGold{0.72f, 0.52f, 0.05f, 1.0f};  // gold text on a pale gold pill
  glm::vec4 green{0.27f, 0.78f, 0.35f, 1.0f};     // go: play, collect, claim
  glm::vec4 orange{1.0f, 0.55f, 0.15f, 1.0f};     // videos, the shop, the start-up accent
  glm::vec4 red{0.92f, 0.23f, 0.28f, 1.0f};       // stop, loss
  glm::vec4 pink{0.96f, 0.31f, 0.55f, 1.0f};
  glm::vec4 blue{0.22f, 0.56f, 0.98f, 1.0f};
  glm::vec4 violet{0.52f, 0.40f, 0.95f, 1.0f};

  glm::vec4 gem1{0.95f, 0.25f, 0.35f, 1.0f};
  glm::vec4 gem2{0.25f, 0.60f, 1.0f, 1.0f};
  glm::vec4 gem3{0.30f, 0.85f, 0.45f, 1.0f};
  glm::vec4 gem4{0.70f, 0.40f, 1.0f, 1.0f};

  // The start-up screens' vertical gradient and the scene loader's fade.
  glm::vec4 screenTop{0.20f, 0.16f, 0.46f, 1.0f};
  glm::vec4 screenBottom{0.05f, 0.06f, 0.17f, 1.0f};
  glm::vec4 fade{0.04f, 0.04f, 0.10f, 1.0f};
  glm::vec4 softText{1.0f, 1.0f, 1.0f, 0.78f};  // secondary text on dark screens

  glm::vec4 toggleOn{1.0f, 1.0f, 1.0f, 1.0f};
  glm::vec4 toggleOff{1.0f, 1.0f, 1.0f, 0.32f};

  glm::vec4 toast{0.16f, 0.16f, 0.18f, 0.94f};

  // The ball in play: a bright core inside a dark rim (see Contrast.h), and the hot core it
  // takes while the combo is full.
  glm::vec4 ball{1.0f, 0.86f, 0.22f, 1.0f};
  glm::vec4 ballRim{0.08f, 0.06f, 0.16f, 1.0f};
  glm::vec4 ballFire{1.0f, 0.36f, 0.10f, 1.0f};
  // What pops up over the play: combo steps, "Level complete", "New best!".
  glm::vec4 comboPop{1.0f, 0.84f, 0.25f, 1.0f};
};

// Text over the world (the play HUD floats over the tower and a sky whose colours change
// with every level): a dark outline, and a soft drop shadow of the same colour below it.
struct OutlineRule {
  glm::vec4 color{0.09f, 0.07f, 0.20f, 0.85f};
  float shadowAlpha = 0.35f;
  float shadowDrop = 1.6f;  // the shadow's drop, in outline widths
};

// Raised (pressable) rounded rectangles; the label is bold and white.
struct ButtonStyle {
  int cornerRadius = 44;
  float fontSize = 64.0f;
  glm::vec4 labelColor{1.0f};
};

// A white card with a soft shadow under it; a header card also has a coloured band on top
// holding its title.
struct CardStyle {
  int cornerRadius = 56;
  int shadowRadius = 56;
  int shadowBlur = 30;
  glm::vec4 shadowColor{1.0f, 1.0f, 1.0f, 0.55f};  // tints the shadow sprite's black
  float shadowMargin = 70.0f;                      // the shadow is this much larger than the card
  float shadowDrop = 14.0f;                        // and sits this much lower
  float headerHeight = 170.0f;
  float titleSize = 70.0f;
};

struct PillStyle {
  int cornerRadius = 48;
};

// The reference sizes of the portrait canvas (1080 x 1920) and the text ladder.
struct Sizes {
  float screenWidth = 1080.0f;
  float screenHeight = 1920.0f;
  float title = 96.0f;
  float heading = 70.0f;
  float body = 46.0f;
  float caption = 44.0f;
  float small = 38.0f;
  // A text longer than its box (a long word in another language) shrinks to fit, down to this
  // share of its size; below that it would stop being read at a glance.
  float shrinkToFitFloor = 0.6f;
};

struct Theme {
  Palette palette;
  OutlineRule outline;
  ButtonStyle button;
  CardStyle card;
  PillStyle pill;
  Sizes sizes;
  // Fonts: null means the built-in faces (Font::Default / Font::DefaultBold).
  std::shared_ptr<Engine::UI::Font> regularFont;
  std::shared_ptr<Engine::UI::Font> boldFont;

  std::shared_ptr<Engine::UI::Font> Regular() const;
  std::shared_ptr<Engine::UI::Font> Bold() const;

  static Theme Default() { return Theme{}; }
};

}  // namespace Kit
