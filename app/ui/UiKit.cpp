#include "app/ui/UiKit.h"

#include <array>
#include <utility>
#include <vector>

#include "platform/runtime/Runtime.h"
#include "platform/ui/SpriteFactory.h"

namespace Kit {

namespace SF = Engine::UI::SpriteFactory;

namespace {

// The palette entries the icons are painted with.
using AtlasKey = std::array<glm::vec4, 5>;
AtlasKey AtlasKeyOf(const Palette& p) { return {p.gold, p.gem1, p.gem2, p.gem3, p.gem4}; }

using ShapesKey = std::array<int, 5>;
ShapesKey ShapesKeyOf(const Theme& t) {
  return {t.button.cornerRadius, t.card.cornerRadius, t.pill.cornerRadius, t.card.shadowRadius, t.card.shadowBlur};
}

// Process-wide on purpose: painting is pure and costs tens of milliseconds, and a process makes
// many runtimes (one per level in the level checker and the benchmarks, one per test).
template <typename Key, typename Value>
std::vector<std::pair<Key, std::shared_ptr<const Value>>>& Cache() {
  static std::vector<std::pair<Key, std::shared_ptr<const Value>>> cache;
  return cache;
}

template <typename Key, typename Value, typename Make>
std::shared_ptr<const Value> Shared(const Key& key, Make make) {
  auto& cache = Cache<Key, Value>();
  for (const auto& [k, value] : cache)
    if (k == key) return value;
  cache.emplace_back(key, std::make_shared<const Value>(make()));
  return cache.back().second;
}

}  // namespace

UiKit::UiKit(Engine::Runtime&) {}

UiKit& UiKit::Current() { return Engine::Runtime::Current().Service<UiKit>(); }

void UiKit::SetTheme(Theme replacement) {
  theme = std::move(replacement);
  shapes.reset();
  atlas.reset();
}

const Shapes& UiKit::GetShapes() {
  if (!shapes) {
    shapes = Shared<ShapesKey, Shapes>(ShapesKeyOf(theme), [this] {
      return Shapes{
          SF::RoundedRect(theme.button.cornerRadius, SF::Shading::Raised),
          SF::RoundedRect(theme.card.cornerRadius),
          SF::RoundedRect(theme.pill.cornerRadius),
          SF::SoftShadow(theme.card.shadowRadius, theme.card.shadowBlur),
          SF::Circle(256),
          SF::Ring(256, 30),
      };
    });
  }
  return *shapes;
}

const IconAtlas& UiKit::Icons() {
  if (!atlas) atlas = Shared<AtlasKey, IconAtlas>(AtlasKeyOf(theme.palette), [this] { return IconAtlas(theme.palette); });
  return *atlas;
}

}  // namespace Kit
