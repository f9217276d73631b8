#pragma once
// The language setting of the settings page: a row that shows the current language by its own
// name and opens a page listing every shipped language, each by its own name (so a player
// who cannot read the current language still finds theirs). A tap there changes the language
// at once (the choice is stored) and closes the page.

#include <string>

#include "services/MultilanguageSettings.h"

namespace Engine {
class GameObject;
class Transform;
}  // namespace Engine

namespace App {

// The row goes on `card` at `rowY` (from the card's top); the page under `pageParent`, on top of
// what is already there. Returns the page (hidden).
Engine::GameObject* AddLanguageSetting(Engine::Transform* card, float rowY, Engine::Transform* pageParent);

// A language's name in its own words (its word file's "language.name"), read once per process.
const std::string& OwnLanguageName(Corvane::ProjectLanguages language);

}  // namespace App
