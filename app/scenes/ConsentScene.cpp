// "ConsentScene": the first scene of a run. Its consent panel asks once for the player's
// data-use answer before any ad network or survey provider is started; once answered (or when
// the settings ask for no consent) it goes straight on to "Init".

#include "app/AppRunner.h"
#include "app/SceneCatalog.h"
#include "app/scenes/ShellSceneParts.h"
#include "app/scenes/ShippedAdsData.h"
#include "app/ui/Builders.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Scene.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiFactory.h"
#include "services/GDPRController.h"

namespace {

void BuildConsentScene(Engine::Scene&) {
  Engine::UI::Canvas* canvas = Kit::ScreenCanvas("Consent Canvas");
  Engine::Transform* root = &canvas->transform();
  App::Shell::AddTitle(root, -260.0f);

  Engine::GameObject* panel = Kit::Page(root, "GDPR Panel", glm::vec4(0.0f));
  Engine::UI::Image* card = Kit::HeaderCard(&panel->transform(), "Card", "consent.title", {0.0f, -160.0f},
                                            {900.0f, 1040.0f}, Kit::Colors().cardHeader);
  Engine::Transform* c = &card->transform();
  Engine::UI::Text* text = Kit::Label(
      c, "Text", "consent.text", 42, Kit::Colors().ink, false);
  text->wrap = true;
  Kit::Place(text, {0.5f, 1.0f}, {0.0f, -215.0f}, {780.0f, 330.0f});
  // On an object of its own: it wakes while the panel is still hidden.
  auto* controller = Engine::GameObject::Create("GDPRController")->AddComponent<Corvane::GDPRController>();
  Engine::UI::Button* accept = Kit::PrimaryButton(c, "Accept Button", "consent.accept", Kit::Colors().green, {0.5f, 0.0f},
                                                  {0.0f, 290.0f}, {620.0f, 150.0f}, 60.0f);
  accept->onClick.Subscribe([controller] { controller->SetGDPRState(true); });
  Engine::UI::Button* refuse =
      Kit::CloseButton(c, "Refuse Button", "consent.refuse", {0.5f, 0.0f}, {0.0f, 170.0f}, {520.0f, 100.0f});
  refuse->onClick.Subscribe([controller] { controller->SetGDPRState(false); });
  // A link, not a choice: plain text in the theme's accent.
  Engine::UI::Button* privacy =
      Engine::UI::CreateButton(c, "Privacy Button", "", nullptr, glm::vec4(0.0f), 40, Kit::Colors().violet);
  Engine::UI::RectOf(Kit::Label(&privacy->transform(), "Label", "consent.privacy", 40, Kit::Colors().violet))->Stretch();
  Engine::UI::RectOf(privacy)->Place({0.5f, 0.0f}, {0.0f, 60.0f}, {600.0f, 90.0f});
  privacy->onClick.Subscribe([controller] { controller->OpenPrivacyLink(); });

  // The panel waits hidden; the controller shows it when it wakes and an answer is wanted.
  panel->SetActive(false);
  controller->gdprPanel = panel;
  controller->adsData = App::MakeShippedAdsData();
  controller->nextScene = App::INIT_SCENE;
}

}  // namespace

RINGFALL_SCENE(App::CONSENT_SCENE, BuildConsentScene);
