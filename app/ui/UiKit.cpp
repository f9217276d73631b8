#include "app/ui/UiKit.h"

#include "platform/runtime/Runtime.h"
#include "platform/ui/SpriteFactory.h"

namespace Kit {

namespace SF = Engine::UI::SpriteFactory;

UiKit::UiKit(Engine::Runtime&) {}

UiKit& UiKit::Current() { return Engine::Runtime::Current().Service<UiKit>(); }

void UiKit::SetTheme(Theme replacement) {
  theme = std::move(replacement);
  shapes.reset();
  atlas.reset();
}

const Shapes& UiKit::GetShapes() {
  if (!shapes) {
    shapes = Shapes{
        SF::RoundedRect(theme.button.cornerRadius, SF::Shading::Raised),
        SF::RoundedRect(theme.card.cornerRadius),
        SF::RoundedRect(theme.pill.cornerRadius),
        SF::SoftShadow(theme.card.shadowRadius, theme.card.shadowBlur),
        SF::Circle(256),
        SF::Ring(256, 30),
    };
  }
  return *shapes;
}

const IconAtlas& UiKit::Icons() {
  if (!atlas) atlas = std::make_unique<IconAtlas>(theme.palette);
  return *atlas;
}

}  // namespace Kit
