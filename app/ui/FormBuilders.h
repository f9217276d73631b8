#pragma once
// The interface kit's form pieces: a text field, a drop-down list and the tick that says a
// field's entry is valid, in the theme's colours, sizes and shapes. Positions and sizes are in
// reference units of the portrait canvas; `anchor` is the point of the parent the position is
// measured from (as in Builders.h).

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/ui/InputField.h"

namespace Engine {
class Transform;
namespace UI {
class Dropdown;
class Image;
}  // namespace UI
}  // namespace Engine

namespace Kit {

// A field sunk into a card (the theme's well colour), ink text, a muted placeholder (a word
// key, or text as it stands), and a caret in the theme's blue. `characterLimit` 0: none.
Engine::UI::InputField* TextField(Engine::Transform* parent, const std::string& name, const std::string& placeholder,
                                  glm::vec2 anchor, glm::vec2 position, glm::vec2 size,
                                  Engine::UI::ContentType type = Engine::UI::ContentType::Standard,
                                  int characterLimit = 0);

// A drop-down in the field's look; its list opens on a white card with the theme's blue for
// the chosen option.
Engine::UI::Dropdown* Choice(Engine::Transform* parent, const std::string& name, const std::vector<std::string>& options,
                             glm::vec2 anchor, glm::vec2 position, glm::vec2 size);

// A green disc with a white check mark, hidden until the entry next to it is valid.
Engine::UI::Image* Tick(Engine::Transform* parent, const std::string& name, glm::vec2 anchor, glm::vec2 position,
                        float size);

}  // namespace Kit
