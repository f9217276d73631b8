// The localization service of every scene, with the languages the game ships. It is built
// before each scene's own objects, so it has chosen and loaded its language before the first
// text of the scene wakes; the first one survives every load and later scenes find it live.

#include "app/SceneCatalog.h"
#include "app/scenes/LanguageService.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Scene.h"
#include "services/Multilanguage.h"

namespace App {

Corvane::MultilanguageSettings ShippedLanguages() {
  using L = Corvane::ProjectLanguages;
  Corvane::MultilanguageSettings settings;
  settings.activeLanguages.clear();
  for (L language : {L::English, L::Spanish, L::French, L::German, L::Portuguese, L::Russian, L::Turkish, L::Arabic,
                     L::Hindi, L::Thai})
    settings.activeLanguages.push_back({language});
  settings.defaultLanguage = L::English;
  return settings;
}

void EnsureLanguageService() {
  if (Corvane::Multilanguage::instance) return;
  // Woken with its authored settings in place, also when built outside a scene load; its
  // language is loaded before the scene's own texts are made.
  auto* object = Engine::GameObject::Create("Multilanguage");
  object->SetActive(false);
  auto* service = object->AddComponent<Corvane::Multilanguage>();
  service->multilanguageSettings = ShippedLanguages();
  service->Prepare();
  object->SetActive(true);
}

}  // namespace App

namespace {
void AddLanguageService(Engine::Scene&) { App::EnsureLanguageService(); }
}  // namespace

RINGFALL_SCENE_EXTENSION(App::EVERY_SCENE, -100, AddLanguageService);
