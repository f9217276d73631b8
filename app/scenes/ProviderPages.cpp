// The survey and offerwall pages of the game scene: the "EARN" button beside the shop button,
// the surveys page (Pollfish, TheoremReach and the Playtime offerwall, with a native ad slot at
// its foot), the Pollfish mode page, the please-wait and not-available pages, the survey claim
// page and the offerwall claim page. Built after the economy's panels, into their canvas (so
// the coin confetti still rains over every page), else into a canvas of their own.
//
// Sections: helpers · pages · the builder.

#include <functional>
#include <string>

#include "app/SceneCatalog.h"
#include "app/ui/Builders.h"
#include "economy/MySoundController.h"
#include "monetization/MyNativeAdsScript.h"
#include "monetization/PlaytimeAdsScript.h"
#include "monetization/SurveyRewardScript.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Scene.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiFactory.h"

namespace {

using Engine::GameObject;
using Engine::Transform;
namespace UI = Engine::UI;

// ---- helpers ----------------------------------------------------------------------------------

UI::Button* Clicking(UI::Button* button) {
  // The controller is looked up at each press, not when the page is built, so a button made before
  // the controller exists still clicks once it does, and with none live the press is just silent.
  // The button is handed back so callers can chain their own handler beside this one.
  button->onClick.Subscribe([] {
    if (MySoundController::instance) MySoundController::instance->PlayButtonClickSoundFX();
  });
  return button;
}

// Anchored to the bottom centre of its parent, so `position` counts up from the card's foot and a
// larger y sits higher.
UI::Button* Primary(Transform* parent, const std::string& name, const std::string& label, glm::vec4 color,
                    glm::vec2 position, glm::vec2 size, float fontSize = 56.0f) {
  return Clicking(Kit::PrimaryButton(parent, name, label, color, {0.5f, 0.0f}, position, size, fontSize));
}

// Anchored to the card's top centre, so `top` is negative to go down. The 760 width leaves 60
// units on each side of the 880 wide card that CardPage makes; longer text wraps within it.
UI::Text* Body(Transform* card, const std::string& name, const std::string& text, float top, float height) {
  UI::Text* label = Kit::Label(card, name, text, 44, Kit::Colors().ink, false);
  label->wrap = true;
  Kit::Place(label, {0.5f, 1.0f}, {0.0f, top}, {760.0f, height});
  return label;
}

// A dimmed page holding one header card, centred a little above the middle.
Transform* CardPage(Transform* canvas, const std::string& name, const std::string& title, glm::vec4 header,
                    GameObject*& page, float height = 760.0f) {
  // Two results: `page` receives the whole dimmed page, which callers store in the script, while
  // the returned transform is the card inside it, where the contents go.
  page = Kit::Page(canvas, name);
  return &Kit::HeaderCard(&page->transform(), "Card", title, {0.0f, 40.0f}, {880.0f, height}, header)->transform();
}

// One offer of the surveys page: a card row with an icon, a caption, a line and a button.
UI::Button* OfferRow(Transform* page, const std::string& name, Kit::IconId icon, glm::vec4 accent,
                     const std::string& caption, const std::string& line, const std::string& action, float y) {
  // `y` is the row's offset on the page. Inside the row everything is anchored to the left or
  // right edge at mid-height, so the parts keep their places whatever `y` is.
  UI::Image* row = Kit::Card(page, name, {0.0f, y}, {940.0f, 250.0f});
  Transform* r = &row->transform();
  UI::Image* disc = Kit::Deco(r, "Badge", accent, Kit::Shape().circle);
  Kit::Place(disc, {0.0f, 0.5f}, {40.0f, 0.0f}, {150.0f, 150.0f});
  Kit::Icon(&disc->transform(), "Icon", icon, {0.0f, 0.0f}, 96.0f);
  UI::Text* title = Kit::Label(r, "Caption", caption, 52, Kit::Colors().ink);
  title->horizontalAlign = UI::HorizontalAlign::Left;
  // Caption and line share a left edge at 220 and are 420 wide, so they end at 640. The button's
  // left edge is at 940 - 30 - 240 = 670, which leaves 30 units between them; widening either one
  // eats into that gap.
  UI::RectOf(title)->Place({0.0f, 0.5f}, {0.0f, 0.5f}, {220.0f, 34.0f}, {420.0f, 70.0f});
  UI::Text* note = Kit::Label(r, "Line", line, 36, Kit::Colors().muted, false);
  note->horizontalAlign = UI::HorizontalAlign::Left;
  UI::RectOf(note)->Place({0.0f, 0.5f}, {0.0f, 0.5f}, {220.0f, -38.0f}, {420.0f, 60.0f});
  UI::Button* button = Clicking(Kit::PrimaryButton(r, name + " Button", action, accent, {1.0f, 0.5f}, {-30.0f, 0.0f},
                                                   {240.0f, 120.0f}, 46.0f));
  // Placed again with the pivot on the button's own right edge, so the -30 is the margin from the
  // row's right edge to the button's.
  UI::RectOf(button)->Place({1.0f, 0.5f}, {1.0f, 0.5f}, {-30.0f, 0.0f}, {240.0f, 120.0f});
  return button;
}

// ---- pages --------------------------------------------------------------------------------------

struct SurveyPages {
  // Both are borrowed from the holder object and must be set before a page is built:
  // BuildSurveysPage dereferences `surveys` at once and captures `playtime` for a later press.
  SurveyRewardScript* surveys = nullptr;
  PlaytimeAdsScript* playtime = nullptr;
};

// `balance` is the economy's own coin read-out, or null when the builder found none; it is passed
// on unchanged to this page's pill.
void BuildSurveysPage(Transform* canvas, SurveyPages& parts, const UI::Text* balance) {
  SurveyRewardScript& s = *parts.surveys;
  const Kit::Palette& c = Kit::Colors();
  GameObject* page = Kit::Page(canvas, "Survey Reward Page", c.night);
  s.Survey_Reward_page = page;
  Transform* root = &page->transform();
  Kit::BalancePill(root, "Coin Balance", "Coin Balance Value", balance);
  Kit::Place(Kit::Label(root, "Title", "earn.title", 104, c.gold), {0.5f, 1.0f}, {0.0f, -150.0f}, {900.0f, 150.0f});
  UI::Text* intro = Kit::Label(root, "Intro", "earn.intro", 42,
                               c.softText, false);
  intro->wrap = true;
  Kit::Place(intro, {0.5f, 1.0f}, {0.0f, -300.0f}, {900.0f, 120.0f});

  // The handlers capture these pointer copies rather than `parts`, which is a local of the builder
  // and is gone long before a button is pressed.
  SurveyRewardScript* surveys = parts.surveys;
  PlaytimeAdsScript* playtime = parts.playtime;
  // Rows are 250 high and 280 apart (340, 60, -220), which leaves 30 units between neighbours. A
  // fourth row at the same step would land at -500, towards the ad slot and the close button.
  OfferRow(root, "Pollfish", Kit::IconId::Coin, c.violet, "earn.quick_survey", "earn.pollfish", "earn.start",
           340.0f)
      ->onClick.Subscribe([surveys] { surveys->ShowPollfishSurveyModePageButton(); });
  OfferRow(root, "TheoremReach", Kit::IconId::Star, c.blue, "earn.survey_wall", "earn.theoremreach", "earn.open",
           60.0f)
      ->onClick.Subscribe([surveys] { surveys->TheoremReachStartSurvey(); });
  OfferRow(root, "Playtime", Kit::IconId::Energy, c.orange, "earn.play_games", "earn.playtime", "earn.play",
           -220.0f)
      ->onClick.Subscribe([playtime] { playtime->ShowPlaytimeOfferwall(); });

  // A plain native ad slot between the offers and the way out.
  GameObject* slot = UI::CreateUiObject("Native Ad Slot", root);
  UI::RectOf(slot->GetComponent<UI::RectTransform>())->Place({0.5f, 0.0f}, {0.0f, 330.0f}, {940.0f, 200.0f});
  slot->AddComponent<MyNativeAdsScript>();

  Clicking(Kit::CloseButton(root, "Close Button", "common.close", {0.5f, 0.0f}, {0.0f, 150.0f}, {440.0f, 140.0f}))
      ->onClick.Subscribe([surveys] { surveys->CloseSurveyRewardPage(); });
}

void BuildPollfishModePage(Transform* canvas, SurveyRewardScript& s) {
  const Kit::Palette& c = Kit::Colors();
  GameObject* page = nullptr;
  // The tallest of the cards, as it stacks three buttons from its foot at 50, 170 and 330 under
  // the text. `page` is filled by this call, so it can be given to the script only afterwards.
  Transform* card = CardPage(canvas, "Pollfish Survey Mode Page", "survey.mode_title", c.violet, page, 820.0f);
  s.Pollfish_Survey_Mode_Page = page;
  Body(card, "Text", "survey.mode_text", -220.0f, 160.0f);
  SurveyRewardScript* surveys = &s;
  Primary(card, "Quick Survey Button", "survey.one", c.green, {0.0f, 330.0f}, {620.0f, 140.0f})
      ->onClick.Subscribe([surveys] { surveys->PollfishStartQuickSurveyButton(); });
  Primary(card, "Survey Wall Button", "survey.wall", c.violet, {0.0f, 170.0f}, {620.0f, 140.0f})
      ->onClick.Subscribe([surveys] { surveys->PollfishStartOfferwallSurveyButton(); });
  Clicking(Kit::CloseButton(card, "Back Button", "survey.back", {0.5f, 0.0f}, {0.0f, 50.0f}, {360.0f, 100.0f}))
      ->onClick.Subscribe([surveys] { surveys->HidePollfishSurveyModePageButton(); });
}

void BuildWaitAndNotAvailablePages(Transform* canvas, SurveyRewardScript& s) {
  const Kit::Palette& c = Kit::Colors();
  // A pointer copy for the handlers: capturing `s` by reference would tie them to a parameter of a
  // function that has returned.
  SurveyRewardScript* surveys = &s;
  GameObject* wait = nullptr;
  Transform* waitCard = CardPage(canvas, "Survey Please Wait Page", "survey.wait_title", c.cardHeader, wait, 640.0f);
  s.Survey_Reward_Please_Wait_Page = wait;
  Body(waitCard, "Text", "survey.wait_text", -220.0f, 140.0f);
  Clicking(Kit::CloseButton(waitCard, "Cancel Button", "survey.cancel", {0.5f, 0.0f}, {0.0f, 60.0f}, {400.0f, 120.0f}))
      ->onClick.Subscribe([surveys] { surveys->HideSurveyRewardPleaseWaitPage(); });

  GameObject* none = nullptr;
  Transform* noneCard = CardPage(canvas, "Survey Not Available Page", "survey.none_title", c.red, none, 680.0f);
  s.Survey_Not_Available_Page = none;
  Body(noneCard, "Text", "survey.none_text", -220.0f, 180.0f);
  Primary(noneCard, "OK Button", "survey.ok", c.green, {0.0f, 60.0f}, {400.0f, 130.0f})
      ->onClick.Subscribe([surveys] { surveys->HideSurveyNotAvailablePage(); });
}

// A claim page: the credited coins in a coin pill and one button.
UI::Text* BuildClaimPage(Transform* canvas, const std::string& name, const std::string& title, const std::string& line,
                         GameObject*& page, std::function<void()> claim) {
  // Shared by the survey and playtime claims. The caller passes the script's own field as `page`,
  // so building the page also wires it, and `claim` is moved into the button as its last use.
  const Kit::Palette& c = Kit::Colors();
  Transform* card = CardPage(canvas, name, title, c.green, page, 760.0f);
  Body(card, "Text", line, -210.0f, 110.0f);
  // "+ 0" only stands until an amount is written; the label is returned so the caller can give it
  // to the script that owns the reward.
  UI::Text* amount = Kit::CoinPill(card, "Reward Pill", "Reward Amount", "+ 0", Kit::CoinPillLook::OnCard,
                                   {0.5f, 1.0f}, {0.0f, -340.0f}, {460.0f, 130.0f})
                         .value;
  Primary(card, "Claim Button", "common.claim", c.green, {0.0f, 60.0f}, {460.0f, 150.0f}, 62.0f)
      ->onClick.Subscribe(std::move(claim));
  return amount;
}

// ---- the builder ----------------------------------------------------------------------------------

void BuildProviderPages(Engine::Scene& scene) {
  // Both stay null unless found by exact object name: the canvas among the scene's roots, then the
  // pill and its text beneath it. Renaming any of these in the economy's panels breaks the link
  // without an error.
  Transform* canvas = nullptr;
  const UI::Text* balance = nullptr;
  for (GameObject* root : scene.RootObjects()) {
    if (root->Name() != "Economy Canvas") continue;
    canvas = &root->transform();
    if (Transform* pill = canvas->Find("Coin Balance"))
      if (Transform* value = pill->Find("Coin Currency Text")) balance = value->gameObject().GetComponent<UI::Text>();
  }
  if (!canvas) {
    UI::Canvas* own = UI::CreateCanvas("Provider Pages Canvas");
    // The same order as the economy's pages, so these pages also cover the native ad canvas, which
    // sorts at 5.
    own->sortingOrder = 10;
    canvas = &own->transform();
  }

  // The scripts come before the pages, because each page builder stores its page in them and binds
  // its buttons to them.
  GameObject* holder = GameObject::Create("Survey And Offerwall");
  SurveyPages parts;
  parts.surveys = holder->AddComponent<SurveyRewardScript>();
  parts.playtime = holder->AddComponent<PlaytimeAdsScript>();

  // The way in: under the shop button, top right.
  SurveyRewardScript* surveys = parts.surveys;
  UI::Button* earn = Clicking(
      Kit::PrimaryButton(canvas, "Earn Button", "earn.button", Kit::Colors().green, {1.0f, 1.0f}, {0.0f, 0.0f}, {210, 96}, 44));
  // Replaces the zero position given above: with the pivot at its top-right corner, the button
  // sits 36 units in from the right edge and 290 down from the top.
  UI::RectOf(earn)->Place({1.0f, 1.0f}, {1.0f, 1.0f}, {-36.0f, -290.0f}, {210.0f, 96.0f});
  earn->onClick.Subscribe([surveys] { surveys->ShowSurveyRewardPage(); });
  // Among the read-outs, right after the shop button: every page drawn later covers it.
  if (Transform* shop = canvas->Find("Shop Button")) earn->transform().SetSiblingIndex(shop->SiblingIndex() + 1);

  // Later siblings draw over earlier ones, so the surveys page is built first and the mode, wait,
  // not-available and claim pages can open on top of it.
  BuildSurveysPage(canvas, parts, balance);
  BuildPollfishModePage(canvas, *parts.surveys);
  BuildWaitAndNotAvailablePages(canvas, *parts.surveys);
  // One call fills two fields: the page through the reference argument, and the amount label
  // through the return value.
  parts.surveys->SurveyRewardCurrencyAmountText =
      BuildClaimPage(canvas, "Claim Survey Reward Page", "survey.claim_title", "survey.claim_text",
                     parts.surveys->Claim_Survey_Reward_Currency_Page,
                     [surveys] { surveys->HideClaimSurveyRewardCurrencyPage(); });
  PlaytimeAdsScript* playtime = parts.playtime;
  parts.playtime->PlaytimeRewardCurrencyAmountText =
      BuildClaimPage(canvas, "Claim Playtime Reward Page", "playtime.claim_title", "playtime.claim_text",
                     parts.playtime->Claim_Playtime_Reward_Currency_Page,
                     [playtime] { playtime->HideClaimPlaytimeRewardCurrencyPage(); });

  // The coin confetti rains over every page, these included.
  if (Transform* confetti = canvas->Find("Coin Confetti Rain")) confetti->SetAsLastSibling();
}

}  // namespace

// Order 30 must stay after the step that builds the economy's canvas; run earlier, the search by
// name would find nothing and the pages would fall back to their own canvas, without the balance
// or the confetti.
RINGFALL_SCENE_EXTENSION("Game", 30, BuildProviderPages);
