#pragma once
// The kit's icons, painted from distance functions with anti-aliased edges (the game ships no
// art files). Painting is pure: the same palette gives the same pixels. IconAtlas paints each
// icon once and packs them into one texture; nothing else paints icons.
//
// Two kinds: coloured icons (coin, gems, heart, ...) carry their colours, the coin and the
// gems taken from the palette; white icons (the settings toggles, the gear, the play mark,
// the star, the wheel's wedge, the tick) are white on clear for an image to tint.

#include <cstdint>
#include <vector>

namespace Kit {

struct Palette;

enum class IconId {
  Coin,
  Gem1,
  Gem2,
  Gem3,
  Gem4,
  Heart,
  Energy,
  Money,
  Star,
  Pointer,     // the wheel's pointer, pointing down
  WheelWedge,  // a 45-degree wedge of the eight-piece wheel, centred on the left direction
  MusicOn,
  MusicOff,
  SoundOn,
  SoundOff,
  Vibration,
  Gear,
  Play,
  Tick,  // a check mark: a field's entry is valid
  Count
};

inline constexpr int ICON_COUNT = static_cast<int>(IconId::Count);

// A square RGBA image, rows top-down.
struct IconImage {
  int size = 0;
  std::vector<std::uint8_t> rgba;
};

// The icon's edge in pixels (128, the wedge 512: it is drawn as large as the wheel).
int IconSize(IconId id);
IconImage PaintIcon(IconId id, const Palette& palette);

}  // namespace Kit
