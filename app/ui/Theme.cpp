/*
 * Resolves the theme's fonts at each call, falling back to the built-in face when the theme has
 * none of its own.
 */
#include "app/ui/Theme.h"

#include "platform/ui/Font.h"

namespace Kit {

std::shared_ptr<Engine::UI::Font> Theme::Regular() const {
  return regularFont ? regularFont : Engine::UI::Font::Default();
}

std::shared_ptr<Engine::UI::Font> Theme::Bold() const { return boldFont ? boldFont : Engine::UI::Font::DefaultBold(); }

}  // namespace Kit
