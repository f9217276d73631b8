#pragma once
// Builders for interface objects, as scene code makes them. Each creates an object with a
// RectTransform under `parent` (null: a new root object) and returns its main component;
// RectOf() gives the rect to place it.

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/ui/Sprite.h"

namespace Engine {
class GameObject;
class Transform;
class Component;
}  // namespace Engine

namespace Engine::UI {

class Canvas;
class Image;
class Text;
class Button;
class InputField;
class Dropdown;
class PointerEvents;
class RectTransform;

RectTransform* RectOf(const Engine::Component* component);

Engine::GameObject* CreateUiObject(const std::string& name, Engine::Transform* parent);
Canvas* CreateCanvas(const std::string& name = "Canvas");
Image* CreateImage(Engine::Transform* parent, const std::string& name, glm::vec4 color, SpritePtr sprite = nullptr);
Text* CreateText(Engine::Transform* parent, const std::string& name, const std::string& text, float fontSize,
                 glm::vec4 color);
// An image with a button and a centred label child named "Label".
Button* CreateButton(Engine::Transform* parent, const std::string& name, const std::string& label, SpritePtr sprite,
                     glm::vec4 color, float fontSize = 52.0f, glm::vec4 labelColor = glm::vec4(1.0f));
// A background image with children "Text Area" (masked) holding "Placeholder", "Text" and
// "Caret".
InputField* CreateInputField(Engine::Transform* parent, const std::string& name, const std::string& placeholder,
                             SpritePtr background, float fontSize = 46.0f);
// A background image with a "Label" caption and an "Arrow" child.
Dropdown* CreateDropdown(Engine::Transform* parent, const std::string& name, const std::vector<std::string>& options,
                         const SpritePtr& background, float fontSize = 46.0f);
// A full-screen (parent-filling) invisible raycast target that reports down and up.
PointerEvents* CreateInputZone(Engine::Transform* parent, const std::string& name);

}  // namespace Engine::UI
