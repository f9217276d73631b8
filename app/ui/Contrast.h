#pragma once
// Telling things apart on screen: the luminance contrast of two colours (1 = the same
// brightness, 21 = black on white) and the rule the ball is drawn by. The ball sits on rings
// whose colours run through a level's whole preset, from pale tops to deep bottoms, so no one
// colour can stand apart from all of them; the ball is a bright core inside a dark rim, and it
// stands apart from a surface when either part does.

#include <glm/glm.hpp>

namespace Kit {

// Relative luminance of an sRGB colour (components 0..1).
float RelativeLuminance(glm::vec3 srgb);
// (lighter + 0.05) / (darker + 0.05): 1 for equal brightness, 21 for black against white.
float ContrastRatio(glm::vec3 a, glm::vec3 b);

// The least contrast the ball may have against any ring colour it can sit on.
inline constexpr float BALL_MIN_CONTRAST = 3.0f;

struct RimmedLook {
  glm::vec4 core;
  glm::vec4 rim;
};

// How far a rimmed look stands apart from `surface`: the better of its two parts.
float StandOut(const RimmedLook& look, glm::vec3 surface);

}  // namespace Kit
