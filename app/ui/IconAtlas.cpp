/*
 * Every icon gets its place first; then the texture is sized, painted and cut into sprites. The
 * order matters, since the height is known only after the last shelf and both the pixel buffer and
 * the sprite regions need it.
 */
#include "app/ui/IconAtlas.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#include "platform/render/Texture.h"

namespace Kit {

IconAtlas::IconAtlas(const Palette& palette) {
  // Shelf packing, tallest first: a row takes icons left to right until the width is used.
  std::vector<int> order(ICON_COUNT);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [](int a, int b) { return IconSize(static_cast<IconId>(a)) > IconSize(static_cast<IconId>(b)); });
  struct Slot {
    int x = 0, y = 0;  // top-left, rows top-down
  };
  std::array<Slot, ICON_COUNT> slots;
  int x = PADDING, y = PADDING, shelf = 0;
  for (int index : order) {
    const int size = IconSize(static_cast<IconId>(index));
    // With the 512 wedge at x = 4, icons of 128 follow at 520, 652 and 784; the next would reach
    // 1048, so it opens a shelf at y = 520.
    if (x + size + PADDING > WIDTH) {
      x = PADDING;
      y += shelf + PADDING;
      shelf = 0;
    }
    slots[static_cast<std::size_t>(index)] = {x, y};
    x += size + PADDING;
    shelf = std::max(shelf, size);
  }
  int height = 1;
  while (height < y + shelf + PADDING) height *= 2;

  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(WIDTH) * height * 4, 0);
  for (int index = 0; index < ICON_COUNT; ++index) {
    const IconImage icon = PaintIcon(static_cast<IconId>(index), palette);
    const Slot slot = slots[static_cast<std::size_t>(index)];
    for (int row = 0; row < icon.size; ++row) {
      // Copied row by row because atlas rows are WIDTH pixels long. The painted size must equal
      // IconSize, or the copy would run outside its slot.
      std::memcpy(&rgba[(static_cast<std::size_t>(slot.y + row) * WIDTH + slot.x) * 4],
                  &icon.rgba[static_cast<std::size_t>(row) * icon.size * 4], static_cast<std::size_t>(icon.size) * 4);
    }
  }
  texture = Engine::Texture::FromImageRows(WIDTH, height, rgba);
  for (int index = 0; index < ICON_COUNT; ++index) {
    const int size = IconSize(static_cast<IconId>(index));
    const Slot slot = slots[static_cast<std::size_t>(index)];
    // Sprite regions count rows from the bottom.
    sprites[static_cast<std::size_t>(index)] =
        Engine::UI::Sprite::FromRegion(texture, slot.x, height - slot.y - size, size, size);
  }
}

}  // namespace Kit
