// The app system controller's part of the game scene: the data-use screen with its privacy and
// terms links, the forced-update page, the two rating prompts and the failure page of the
// incentivized one, on a canvas of their own above the economy's pages (the update page on
// top of everything: it has no way out). Built after the economy's panels, so the controller
// finds the scene's MyGameControllerScript when it wakes.

#include <string>

#include "app/SceneCatalog.h"
#include "app/ui/Builders.h"
#include "economy/MySoundController.h"
#include "platform/runtime/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiFactory.h"
#include "shell/MyGameSystemController.h"

namespace {

using Engine::GameObject;
using Engine::Transform;
using namespace Engine::UI;

// Ranks the whole canvas against other canvases; among the pages on it, build order decides what
// covers what. It has to stay below the scene loader's 1000 so that the fade and curtain still
// cover these pages.
constexpr int SYSTEM_PAGES_SORTING_ORDER = 20;  // above the economy's canvas (10)

// Gives a button its click sound and hands the same button back, so the call can wrap a kit
// builder. The sound controller is looked up at the click, not while building: with none present
// at that moment the button stays silent and its other handlers are unaffected.
Button* Clicking(Button* button) {
  button->onClick.Subscribe([] {
    if (MySoundController::instance) MySoundController::instance->PlayButtonClickSoundFX();
  });
  return button;
}

// A wrapped text block in the card's ink colour. `position` is measured from the parent's centre
// with y upwards, and `size` is the box the words wrap in, so a longer text needs a taller box
// here.
Text* Body(Transform* parent, const std::string& name, const std::string& text, glm::vec2 position, glm::vec2 size,
           float fontSize = 44.0f) {
  Text* body = Kit::Label(parent, name, text, fontSize, Kit::Colors().ink, false);
  body->wrap = true;
  RectOf(body)->Place({0.5f, 0.5f}, position, size);
  return body;
}

// A pale pill with blue words: it reads as a link.
Button* LinkButton(Transform* parent, const std::string& name, const std::string& label, glm::vec2 position) {
  Button* link =
      Clicking(Kit::PrimaryButton(parent, name, label, Kit::Colors().well, {0.5f, 0.5f}, position, {560, 96}, 44));
  // The colour given to the kit above is the pill's, so the words are recoloured afterwards. If no
  // label is found, the button simply keeps the kit's text colour.
  if (Text* text = link->gameObject().GetComponentInChildren<Text>(true)) text->color = Kit::Colors().blue;
  return link;
}

// The click handlers keep `system` as a plain pointer, here and in the other page builders, so the
// controller must live as long as the buttons can be clicked. The links only call the controller;
// accepting is the one button meant to move on from this page.
GameObject* BuildDataUseScreen(Transform* root, MyGameSystemController* system) {
  GameObject* page = Kit::Page(root, "DataConcentScreen");
  Image* card =
      Kit::HeaderCard(&page->transform(), "Card", "system.data.title", {0.0f, 0.0f}, {900, 1120}, Kit::Colors().blue);
  Transform* c = &card->transform();
  Body(c, "Text", "system.data.text", {0.0f, 170.0f}, {780, 420});
  Button* privacy = LinkButton(c, "Privacy Policy Button", "system.data.privacy", {0.0f, -100.0f});
  privacy->onClick.Subscribe([system] { system->PrivacyPolicyTextButton(); });
  Button* terms = LinkButton(c, "Terms Of Service Button", "system.data.terms", {0.0f, -210.0f});
  terms->onClick.Subscribe([system] { system->TermsOfServiceTextButton(); });
  // Anchored to the card's bottom edge, while the text and links hang from its centre. On the
  // 1120-high card the anchor offset of 110 lies at -560 + 110 = -450 from the centre, well under
  // the lower link, which ends at -210 - 48 = -258. A shorter card brings the two together.
  Button* accept = Clicking(Kit::PrimaryButton(c, "Data Use Continue Button", "system.data.accept", Kit::Colors().green,
                                               {0.5f, 0.0f}, {0.0f, 110.0f}, {640, 150}, 52));
  accept->onClick.Subscribe([system] { system->AcceptDataConcentScreenContinueButton(); });
  return page;
}

// Takes an explicit night backdrop where the other pages use the kit's default. Its single button
// goes to the controller, and no handler here hides the page.
GameObject* BuildUpdatePage(Transform* root, MyGameSystemController* system) {
  GameObject* page = Kit::Page(root, "AppUpdateScreen", Kit::Colors().night);
  Image* card = Kit::HeaderCard(&page->transform(), "Card", "system.update.title", {0.0f, 0.0f}, {880, 880},
                                Kit::Colors().orange);
  Transform* c = &card->transform();
  Kit::Icon(c, "Star", Kit::IconId::Star, {0.0f, 180.0f}, 200)->color = Kit::Colors().gold;
  Body(c, "Text", "system.update.text", {0.0f, -60.0f}, {760, 220});
  Button* update = Clicking(Kit::PrimaryButton(c, "Update Button", "system.update.button", Kit::Colors().green,
                                               {0.5f, 0.0f}, {0.0f, 110.0f}, {520, 150}, 60));
  update->onClick.Subscribe([system] { system->AppUpdateButton(); });
  return page;
}

// Five stars in a row centred on the card: x runs -240, -120, 0, 120, 240, and at size 110
// neighbours stand 10 apart. Another number of stars needs a new starting x to stay centred.
void Stars(Transform* card, float y) {
  for (int i = 0; i < 5; ++i)
    Kit::Icon(card, "Star " + std::to_string(i + 1), Kit::IconId::Star, {-240.0f + 120.0f * i, y}, 110)->color =
        Kit::Colors().gold;
}

// Its two buttons carry the same object names as those of the incentivized prompt, so a lookup by
// name has to start from the page, not from the canvas.
GameObject* BuildNormalRating(Transform* root, MyGameSystemController* system) {
  GameObject* page = Kit::Page(root, "NormalRatingScreen");
  Image* card = Kit::HeaderCard(&page->transform(), "Card", "system.rating.title", {0.0f, 0.0f}, {880, 900},
                                Kit::Colors().violet);
  Transform* c = &card->transform();
  Stars(c, 190.0f);
  Body(c, "Text", "system.rating.text", {0.0f, 0.0f}, {760, 170});
  Button* rate = Clicking(Kit::PrimaryButton(c, "Rating Rate Now Button", "system.rating.rate", Kit::Colors().green,
                                             {0.5f, 0.0f}, {0.0f, 230.0f}, {520, 150}, 60));
  rate->onClick.Subscribe([system] { system->NormalRatingRateNowButton(); });
  Button* later = Clicking(
      Kit::CloseButton(c, "Rating Not Now Button", "system.rating.later", {0.5f, 0.0f}, {0.0f, 90.0f}, {420, 110}));
  later->onClick.Subscribe([system] { system->NotNowButton(); });
  return page;
}

// Shares the "not now" handler with the plain prompt, but rating goes to a handler of its own,
// because this page promises coins.
GameObject* BuildIncentivizedRating(Transform* root, MyGameSystemController* system) {
  GameObject* page = Kit::Page(root, "IncentivizeRatingScreen");
  Image* card = Kit::HeaderCard(&page->transform(), "Card", "system.rating.earn_title", {0.0f, 0.0f}, {880, 1000},
                                Kit::Colors().orange);
  Transform* c = &card->transform();
  Stars(c, 245.0f);
  Kit::Icon(c, "Coin", Kit::IconId::Coin, {-150.0f, 110.0f}, 130);
  // The figure comes from the controller's constant, so the promise on screen follows any change
  // to it. The coin covers x -215 to -85 and the amount's box -80 to 220, which leaves a gap of 5
  // and keeps the pair about centred.
  Text* amount =
      Kit::Label(c, "Amount", std::to_string(MyGameSystemController::RATING_REWARD_COINS), 110, Kit::Colors().deepGold);
  RectOf(amount)->Place({0.5f, 0.5f}, {70.0f, 110.0f}, {300, 140});
  Body(c, "Text", "system.rating.earn_text", {0.0f, -50.0f}, {760, 160}, 40.0f);
  Button* rate = Clicking(Kit::PrimaryButton(c, "Rating Rate Now Button", "system.rating.rate", Kit::Colors().green,
                                             {0.5f, 0.0f}, {0.0f, 190.0f}, {520, 150}, 60));
  rate->onClick.Subscribe([system] { system->IncentivizeRatingRateNowButton(); });
  Button* later = Clicking(
      Kit::CloseButton(c, "Rating Not Now Button", "system.rating.later", {0.5f, 0.0f}, {0.0f, 50.0f}, {420, 110}));
  later->onClick.Subscribe([system] { system->NotNowButton(); });
  return page;
}

// Built after both prompts, so it draws over them; its button only asks the controller to hide it.
GameObject* BuildRatingFailedPage(Transform* root, MyGameSystemController* system) {
  GameObject* page = Kit::Page(root, "FailedToGetIncentivizeRatingCoinsPage");
  Image* card = Kit::HeaderCard(&page->transform(), "Card", "system.rating.failed_title", {0.0f, 0.0f}, {820, 700},
                                Kit::Colors().red);
  Transform* c = &card->transform();
  Body(c, "Text", "system.rating.failed_text", {0.0f, 60.0f}, {700, 280});
  Button* ok = Clicking(Kit::PrimaryButton(c, "Rating Failed OK Button", "system.rating.retry", Kit::Colors().blue,
                                           {0.5f, 0.0f}, {0.0f, 100.0f}, {460, 140}, 52));
  ok->onClick.Subscribe([system] { system->HideFailedToGetIncentivizeRatingCoinsPage(); });
  return page;
}

void BuildSystemPages(Engine::Scene&) {
  GameObject* holder = GameObject::Create("MyGameSystemController");
  // The controller comes first because every page builder captures it. Its page fields are filled
  // further down, so nothing it runs while being added can count on them.
  auto* system = holder->AddComponent<MyGameSystemController>();

  Canvas* canvas = CreateCanvas("System Canvas");
  canvas->sortingOrder = SYSTEM_PAGES_SORTING_ORDER;
  Transform* root = &canvas->transform();
  // Back to front: a rating prompt and its failure page, the data-use screen over them, the
  // update page over everything.
  system->NormalRatingScreen = BuildNormalRating(root, system);
  system->IncentivizeRatingScreen = BuildIncentivizedRating(root, system);
  system->FailedToGetIncentivizeRatingCoinsPage = BuildRatingFailedPage(root, system);
  system->DataConcentScreen = BuildDataUseScreen(root, system);
  system->AppUpdateScreen = BuildUpdatePage(root, system);
  // The builders leave their pages as the kit made them, and hiding happens here for all five at
  // once. A new page must join this list too, or nothing here keeps it from showing when the scene
  // starts.
  for (GameObject* page :
       {system->NormalRatingScreen, system->IncentivizeRatingScreen, system->FailedToGetIncentivizeRatingCoinsPage,
        system->DataConcentScreen, system->AppUpdateScreen})
    page->SetActive(false);
}

}  // namespace

// Adds these pages to the scene registered as "Game" instead of defining a scene of their own.
RINGFALL_SCENE_EXTENSION("Game", 20, BuildSystemPages);
