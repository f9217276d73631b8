#pragma once
// The localization service every catalogued scene gets before its own objects.

#include "services/MultilanguageSettings.h"

namespace App {

// The languages the game ships, English first and the default.
Corvane::MultilanguageSettings ShippedLanguages();
// Adds the service to the scene being built unless one is live already.
void EnsureLanguageService();

}  // namespace App
