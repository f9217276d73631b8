// The template's ad debug screen, for developers only: with --ads-debug the game scene gets a
// small "ADS" button (bottom left) that opens it over the game. Six buttons over the top half
// call the template's ad dispatcher; the log of the run fills the lower half.

#include "app/DeveloperOptions.h"
#include "app/SceneCatalog.h"
#include "app/ui/Builders.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Scene.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiFactory.h"
#include "services/AdsManagerExampleScript.h"

namespace {

namespace UI = Engine::UI;
using Corvane::AdsManagerExampleScript;

// The value only has to stay above the sorting orders of the scene's other canvases, since the
// page opens over the running game.
constexpr int DEBUG_SORTING_ORDER = 900;  // over every page, under the scene loader's fade

void BuildAdsDebugPage(Engine::Scene&) {
  // Leaves before anything is created, so without the option the scene gets neither the canvas nor
  // the script.
  if (!App::Developer().adsDebug) return;
  const Kit::Palette& c = Kit::Colors();
  UI::Canvas* canvas = UI::CreateCanvas("Ads Debug Canvas");
  canvas->sortingOrder = DEBUG_SORTING_ORDER;
  Engine::Transform* root = &canvas->transform();

  Engine::GameObject* page = Kit::Page(root, "Ads Manager Example", c.night);
  Engine::Transform* p = &page->transform();
  auto* script = page->AddComponent<AdsManagerExampleScript>();

  // Pointers to member functions let one loop make and wire every button; a further action needs a
  // row here and a larger loop count below.
  struct Action {
    const char* name;
    const char* label;
    void (AdsManagerExampleScript::*run)();
  };
  const Action actions[] = {
      {"Show Banner", "adsdebug.show_banner", &AdsManagerExampleScript::ShowBanner},
      {"Destroy Banner", "adsdebug.destroy_banner", &AdsManagerExampleScript::DestroyBanner},
      {"Request Interstitial", "adsdebug.request_interstitial", &AdsManagerExampleScript::RequestInterstitial},
      {"Show Interstitial", "adsdebug.show_interstitial", &AdsManagerExampleScript::ShowInterstitial},
      {"Request Video", "adsdebug.request_video", &AdsManagerExampleScript::RequestVideo},
      {"Show Video", "adsdebug.show_video", &AdsManagerExampleScript::ShowVideo},
  };
  // Two columns of three over the top half.
  for (int i = 0; i < 6; ++i) {
    // Even indices go left and odd ones right, two to a row: i = 3 gives x = 260, row 1 and y =
    // -120 - 170 = -290. Columns 520 apart with buttons 480 wide leave a gap of 40, and rows 170
    // apart with a height of 140 leave 30.
    const float x = i % 2 == 0 ? -260.0f : 260.0f;
    const int row = i / 2;
    const float y = -120.0f - 170.0f * static_cast<float>(row);
    UI::Button* button = Kit::PrimaryButton(p, actions[i].name, actions[i].label, c.violet, {0.5f, 1.0f}, {x, y},
                                            {480.0f, 140.0f}, 40.0f);
    UI::RectOf(button)->Place({0.5f, 1.0f}, {0.5f, 1.0f}, {x, y}, {480.0f, 140.0f});
    // The pointer is copied out because the table is a local, gone by the time a button is
    // clicked.
    auto run = actions[i].run;
    button->onClick.Subscribe([script, run] { (script->*run)(); });
  }
  UI::Image* well = Kit::Deco(p, "Log Well", Kit::WithAlpha(c.white, 0.08f), Kit::Shape().card);
  UI::RectOf(well)->Place({0.5f, 0.0f}, {0.5f, 0.0f}, {0.0f, 200.0f}, {1000.0f, 1100.0f});
  UI::Text* log = Kit::Label(&well->transform(), "Log Text", "", 26, c.softText, false);
  log->wrap = true;
  log->horizontalAlign = UI::HorizontalAlign::Left;
  UI::RectOf(log)->Stretch(24, 24, 24, 24);
  // The label has to be handed over here; it is the only link between the script and the well.
  script->logText = log;
  Kit::CloseButton(p, "Close Button", "common.close", {0.5f, 0.0f}, {0.0f, 60.0f}, {360.0f, 110.0f})
      ->onClick.Subscribe([page] { page->SetActive(false); });

  // Hangs on the canvas and not on the page, so that it is still there to open the page again
  // after the close button has hidden it.
  UI::Button* open = Kit::PrimaryButton(root, "Ads Debug Button", "adsdebug.button", c.violet, {0.0f, 0.0f}, {0.0f, 0.0f},
                                        {150.0f, 80.0f}, 36.0f);
  UI::RectOf(open)->Place({0.0f, 0.0f}, {0.0f, 0.0f}, {20.0f, 600.0f}, {150.0f, 80.0f});
  open->onClick.Subscribe([page] { page->SetActive(true); });
}

}  // namespace

RINGFALL_SCENE_EXTENSION("Game", 50, BuildAdsDebugPage);
