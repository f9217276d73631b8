/*
 * Builds the cash-out button, the chooser and both methods' pages in code, and connects their
 * controls to the redeem scripts. BuildCashOutPart finds the scene's coin label and passes it to
 * BuildCashOutPanels, which adds the scripts to one holder object before it builds the pages. The
 * open button shows the chooser, whose choice buttons hide it and call the chosen script.
 * BuildMethod stores the fields, labels and pages in that script, so both sides work on the same
 * objects. Handlers keep plain pointers to scripts and pages, which must therefore exist before
 * they are wired.
 */
#include "app/scenes/CashOutPanels.h"

// Sections: helpers · one method's panel and pages · the chooser · the builder.

#include <string>
#include <vector>

#include "app/SceneCatalog.h"
#include "app/ui/Builders.h"
#include "app/ui/FormBuilders.h"
#include "economy/CurrencyManager.h"
#include "economy/MySoundController.h"
#include "monetization/CashOutChecks.h"
#include "monetization/IpAddressLocater.h"
#include "monetization/RedeemCurrencyScript.h"
#include "platform/device/ServiceSettings.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Scene.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiFactory.h"
#include "services/Multilanguage.h"
#include "services/MultilanguageText.h"

namespace App {
namespace {

using Engine::GameObject;
using Engine::Transform;
using Engine::UI::Button;
using Engine::UI::HorizontalAlign;
using Engine::UI::Image;
using Engine::UI::RectOf;
using Engine::UI::Text;

// Above the economy's canvas (10) and its pages; the button's canvas below it.
constexpr int PAGES_SORTING_ORDER = 12;
constexpr int BUTTON_SORTING_ORDER = 9;

constexpr float CARD_WIDTH = 920.0f;
constexpr float FIELD_WIDTH = 700.0f;
constexpr float FIELD_HEIGHT = 120.0f;
constexpr float TICK_SIZE = 86.0f;
// Room for long names and addresses; the Paytm number is checked, not cut (nor filtered to
// digits: any ten characters pass).
constexpr int NAME_LIMIT = 100;
constexpr int EMAIL_LIMIT = 254;
constexpr int PHONE_LIMIT = 32;

// Hands back the button it was given, so a builder call can be wrapped in place. The sound
// controller is looked up at each click, not while building, so a scene without one still works,
// silently.
Button* Clicking(Button* button) {
  button->onClick.Subscribe([] {
    if (MySoundController::instance) MySoundController::instance->PlayButtonClickSoundFX();
  });
  return button;
}

Text* Caption(Transform* parent, const std::string& name, const std::string& text, float y) {
  Text* caption = Kit::Label(parent, name, text, Kit::CurrentTheme().sizes.caption, Kit::Colors().muted, false);
  caption->horizontalAlign = HorizontalAlign::Left;
  // A caption sits 70 above its field: -300 and -370, -520 and -590, -740 and -810. Being 60 high,
  // it leaves a gap of 10, so a caption and its field must be moved together.
  RectOf(caption)->Place({0.0f, 1.0f}, {0.0f, 1.0f}, {70.0f, y}, {FIELD_WIDTH, 60.0f});
  return caption;
}

// What differs between the two methods' pages. BuildCashOutPanels fills it by position, and four
// neighbouring members are strings: swapping two of them still compiles but puts the wrong words
// on the page.
struct MethodLook {
  CashOut::Method method;
  std::string name;       // "PayPal": object names
  std::string title;      // word keys: the card's title,
  std::string account;    // the account field's caption
  std::string hint;       // and its placeholder
  Engine::UI::ContentType type;
  int limit;
  glm::vec4 color;
};

// Makes the three drop-down options, in index order. The running amount starts at the method's
// firstAmount, and each call of AmountForIndex receives what the previous one returned, so the
// loop has to go upwards from 0.
std::vector<std::string> AmountCaptions(CashOut::Method method) {
  std::vector<std::string> captions;
  int amount = CashOut::Rules(method).firstAmount;
  for (int index = 0; index < 3; ++index) {
    amount = CashOut::AmountForIndex(method, index, amount);
    captions.push_back(CashOut::ShownAmount(method, amount) + "  " +
                       Corvane::Multilanguage::GetWord("cashout.for_coins",
                                                       std::to_string(CashOut::CoinsCharged(method, amount))));
  }
  return captions;
}

// ---- one method's panel and pages ----------------------------------------------------------

GameObject* ResultPage(Transform* canvas, const std::string& name, const std::string& title, glm::vec4 header,
                       Transform*& body) {
  // Two results come back: the page, which is what gets shown and hidden, and through body the
  // card's transform, which is where the caller adds its content.
  GameObject* page = Kit::Page(canvas, name);
  Image* card = Kit::HeaderCard(&page->transform(), "Card", title, {0.0f, 0.0f}, {CARD_WIDTH, 1000.0f}, header);
  body = &card->transform();
  return page;
}

void BuildMethod(Transform* canvas, RedeemCurrencyScript& script, const MethodLook& look, const Text* balance) {
  const Kit::Palette& colors = Kit::Colors();
  const Kit::Sizes& sizes = Kit::CurrentTheme().sizes;

  // The input page.
  GameObject* page = Kit::Page(canvas, look.name + " Panel");
  Kit::BalancePill(&page->transform(), "Coin Balance", "Coin Balance Value", balance);
  Image* card = Kit::HeaderCard(&page->transform(), "Card", look.title, {0.0f, -40.0f}, {CARD_WIDTH, 1400.0f},
                                look.color);
  Transform* root = &card->transform();
  Text* intro = Kit::Label(root, "Intro", "cashout.intro", sizes.body, colors.ink, false);
  RectOf(intro)->Place({0.5f, 1.0f}, {0.0f, -220.0f}, {800, 60});

  Caption(root, "Name Caption", "cashout.name_caption", -300.0f);
  script.fullNameInputField = Kit::TextField(root, look.name + " Name Field", "cashout.name_hint", {0.0f, 1.0f},
                                             {70.0f, -370.0f}, {FIELD_WIDTH, FIELD_HEIGHT},
                                             Engine::UI::ContentType::Standard, NAME_LIMIT);
  // Centred on its field: a field at -370 and 120 high has its middle at -430, as has a tick at
  // -387 and 86 high. Changing TICK_SIZE or FIELD_HEIGHT means working out this offset again, and
  // the account tick's too.
  script.FullNameInputfieldTickmarkImage =
      Kit::Tick(root, look.name + " Name Tick", {1.0f, 1.0f}, {-50.0f, -387.0f}, TICK_SIZE);

  Caption(root, "Account Caption", look.account, -520.0f);
  script.accountInputField = Kit::TextField(root, look.name + " Account Field", look.hint, {0.0f, 1.0f},
                                            {70.0f, -590.0f}, {FIELD_WIDTH, FIELD_HEIGHT}, look.type, look.limit);
  script.AccountInputFieldTickmarkImage = Kit::Tick(root, look.name + " Account Tick", {1.0f, 1.0f}, {-50.0f, -607.0f}, TICK_SIZE);

  Caption(root, "Amount Caption", "cashout.amount_caption", -740.0f);
  // No tick stands beside this one, so it is 80 wider than the fields: 70 + 780 leaves 70 free on
  // the right of the 920 card, the same as on the left.
  Engine::UI::Dropdown* amounts = Kit::Choice(root, look.name + " Amount", AmountCaptions(look.method), {0.0f, 1.0f},
                                              {70.0f, -810.0f}, {FIELD_WIDTH + 80.0f, FIELD_HEIGHT});
  // The options are words with amounts in them: built again in a new language, the choice kept.
  Corvane::MultilanguageRefresh::Attach(amounts->gameObject(), [amounts, method = look.method] {
    // Replaces the words alone and leaves the selected index as it is. That index stays valid
    // because AmountCaptions gives three options in the same order in every language.
    amounts->options = AmountCaptions(method);
    amounts->RefreshShownValue();
  });

  script.redeemButton = Clicking(Kit::PrimaryButton(root, look.name + " Redeem Button", "cashout.redeem", colors.green,
                                                    {0.5f, 0.0f}, {0.0f, 230.0f}, {520, 150}));
  Button* close = Clicking(
      Kit::CloseButton(root, look.name + " Close Button", "common.close", {0.5f, 0.0f}, {0.0f, 70.0f}, {360, 120}));
  script.RedeemCurrencyPanel = page;

  // The result pages, over the input page.
  Transform* body = nullptr;
  // The same body variable serves both result pages. The second ResultPage call points it at the
  // failure card, so everything for the success card has to be added before that.
  GameObject* success = ResultPage(canvas, look.name + " Success Page", "cashout.sent_title", colors.green, body);
  Text* redeemedCaption = Kit::Label(body, "Redeemed Caption", "cashout.you_cash_out", sizes.body, colors.muted, false);
  RectOf(redeemedCaption)->Place({0.5f, 1.0f}, {0.0f, -230.0f}, {760, 60});
  script.RedeemedAmountValueText = Kit::Label(body, look.name + " Redeemed Amount", "", 150.0f, colors.ink);
  RectOf(script.RedeemedAmountValueText)->Place({0.5f, 1.0f}, {0.5f, 1.0f}, {0.0f, -300.0f}, {760, 170});
  Image* deducted = Kit::Pill(body, "Coins Deducted", colors.well, {0.5f, 1.0f}, {0.0f, -500.0f}, {560, 100});
  RectOf(deducted)->Place({0.5f, 1.0f}, {0.5f, 1.0f}, {0.0f, -500.0f}, {560, 100});
  Kit::Icon(&deducted->transform(), "Coin", Kit::IconId::Coin, {24.0f, 0.0f}, 80, {0.0f, 0.5f});
  script.CurrencyDeductedValueText = Kit::Label(&deducted->transform(), look.name + " Coins Deducted Value", "", 60.0f, colors.ink);
  // The left inset of 110 clears the coin icon, which starts at 24 and is 80 wide, so ends at 104.
  RectOf(script.CurrencyDeductedValueText)->Stretch(110, 0, 30, 0);
  Text* onItsWay = Kit::Label(body, "Note", "cashout.on_its_way",
                              sizes.caption, colors.muted, false);
  onItsWay->wrap = true;
  // The box ends at -770 on the 1000 high card, and the button below it reaches up to 70 + 140 =
  // 210 from the bottom, which is -790. Only 20 remain between them, so a longer note needs a
  // taller card.
  RectOf(onItsWay)->Place({0.5f, 1.0f}, {0.5f, 1.0f}, {0.0f, -640.0f}, {760, 130});
  Button* done = Clicking(Kit::PrimaryButton(body, look.name + " Success Button", "cashout.ok", colors.green, {0.5f, 0.0f},
                                             {0.0f, 70.0f}, {400, 140}));
  script.RedeemCurrencySuccessResultPanal = success;

  GameObject* failure = ResultPage(canvas, look.name + " Failure Page", "cashout.failed_title", colors.red, body);
  Text* why = Kit::Label(body, "Reason",
                         "cashout.failed_reason",
                         sizes.body, colors.ink, false);
  why->wrap = true;
  RectOf(why)->Place({0.5f, 1.0f}, {0.0f, -260.0f}, {760, 260});
  Button* back = Clicking(Kit::PrimaryButton(body, look.name + " Failure Button", "cashout.ok", colors.red, {0.5f, 0.0f},
                                             {0.0f, 70.0f}, {400, 140}));
  script.RedeemCurrencyFailedResultPanal = failure;

  // The controls' handlers: the checks run on every change of a field.
  RedeemCurrencyScript* panel = &script;
  // The new text is ignored, since the script holds the field itself. The field's own check comes
  // first, so that ValidateRedeemInputDetails runs after it; the account handler keeps the same
  // order.
  script.fullNameInputField->onValueChanged.Subscribe([panel](const std::string&) {
    panel->NameLengthValidation();
    panel->ValidateRedeemInputDetails();
  });
  script.accountInputField->onValueChanged.Subscribe([panel](const std::string&) {
    panel->AccountValidation();
    panel->ValidateRedeemInputDetails();
  });
  // The index, 0 to 2, is the only thing passed on, so the script must read it in the order in
  // which AmountCaptions built the options.
  amounts->onValueChanged.Subscribe([panel](int index) { panel->HandleRedeemDropdownInputData(index); });
  script.redeemButton->onClick.Subscribe([panel] { panel->RedeemButton(); });
  close->onClick.Subscribe([panel] { panel->CloseRedeemCurrencyPanelButton(); });
  done->onClick.Subscribe([panel] { panel->CloseRedeemCurrencySuccessResultPanal(); });
  back->onClick.Subscribe([panel] { panel->CloseRedeemCurrencyFailedResultPanal(); });
}

// ---- the chooser -----------------------------------------------------------------------------

GameObject* BuildChooser(Transform* canvas, CashOutParts& parts, const Text* balance) {
  const Kit::Palette& colors = Kit::Colors();
  GameObject* page = Kit::Page(canvas, "Cash Out Page");
  Kit::BalancePill(&page->transform(), "Coin Balance", "Coin Balance Value", balance);
  Image* card = Kit::HeaderCard(&page->transform(), "Card", "cashout.chooser_title", {0.0f, 0.0f}, {CARD_WIDTH, 960.0f},
                                colors.cardHeader);
  Transform* root = &card->transform();
  Text* intro = Kit::Label(root, "Intro", "cashout.chooser_intro", Kit::CurrentTheme().sizes.body, colors.ink,
                           false);
  RectOf(intro)->Place({0.5f, 1.0f}, {0.0f, -240.0f}, {800, 70});
  Button* paypal = Clicking(Kit::PrimaryButton(root, "PayPal Button", "cashout.paypal_choice", colors.blue, {0.5f, 1.0f},
                                               {0.0f, -340.0f}, {640, 150}));
  Button* paytm = Clicking(Kit::PrimaryButton(root, "Paytm Button", "cashout.paytm_choice", colors.violet, {0.5f, 1.0f},
                                              {0.0f, -530.0f}, {640, 150}));
  Button* close =
      Clicking(Kit::CloseButton(root, "Close Button", "common.close", {0.5f, 0.0f}, {0.0f, 70.0f}, {360, 120}));
  // The pointers are copied out because parts is a local variable of BuildCashOutPanels: a handler
  // that captured the reference would use it after that function has returned.
  PaypalRedeemCurrencyScript* paypalScript = parts.paypal;
  PaytmRedeemCurrencyScript* paytmScript = parts.paytm;
  paypal->onClick.Subscribe([page, paypalScript] {
    page->SetActive(false);
    paypalScript->RedeemCurrencyPanelButton();
  });
  paytm->onClick.Subscribe([page, paytmScript] {
    page->SetActive(false);
    paytmScript->RedeemCurrencyPanelButton();
  });
  close->onClick.Subscribe([page] { page->SetActive(false); });
  return page;
}

// ---- the builder -------------------------------------------------------------------------------

void BuildCashOutPart(Engine::Scene& scene) {
  const Text* balance = nullptr;
  // Takes the first label that is not null: a manager without one does not end the search through
  // the remaining roots. If none is found, the panels are built with a null balance.
  for (GameObject* root : scene.RootObjects())
    if (auto* currency = root->GetComponentInChildren<CurrencyManager>(true); currency && !balance)
      balance = currency->coinCurrencyText;
  BuildCashOutPanels(balance);
}

}  // namespace

CashOutParts BuildCashOutPanels(const Text* balance) {
  CashOutParts parts;
  const Kit::Palette& colors = Kit::Colors();

  Engine::UI::Canvas* buttonCanvas = Engine::UI::CreateCanvas("Cash Out Button Canvas");
  buttonCanvas->sortingOrder = BUTTON_SORTING_ORDER;
  // Beside the shop button, on its row (the row below holds the level's progress).
  parts.openButton = Clicking(Kit::PrimaryButton(&buttonCanvas->transform(), "Cash Out Button", "cashout.button",
                                                 colors.green, {1.0f, 1.0f}, {0.0f, 0.0f}, {250, 96}, 40));
  // Replaces the position given to the builder above. Measured from the top right corner, the shop
  // button's right edge is at -36 and it is 210 wide, so its left edge is at -246; this button
  // ends at -266, which leaves a gap of 20. Moving or widening the shop button means changing this
  // offset.
  RectOf(parts.openButton)->Place({1.0f, 1.0f}, {1.0f, 1.0f}, {-266.0f, -180.0f}, {250, 96});

  Engine::UI::Canvas* canvas = Engine::UI::CreateCanvas("Cash Out Canvas");
  canvas->sortingOrder = PAGES_SORTING_ORDER;
  Transform* root = &canvas->transform();
  // Always active: the scripts' first frame sets the pages up, and the look-up starts with the scene.
  GameObject* holder = Engine::UI::CreateUiObject("Cash Out", root);
  parts.locater = holder->AddComponent<IpAddressLocater>();
  // Set while the scene is still being built, because the look-up that starts with the scene needs
  // the address by then.
  parts.locater->OriginalJsonSite = Engine::ServiceSettings::Current().geolocationUrl;
  parts.paypal = holder->AddComponent<PaypalRedeemCurrencyScript>();
  parts.paytm = holder->AddComponent<PaytmRedeemCurrencyScript>();

  // Needs parts.paypal and parts.paytm already filled in, as the chooser's click handlers copy
  // both pointers here.
  parts.chooser = BuildChooser(root, parts, balance);
  BuildMethod(root, *parts.paypal,
              {CashOut::Method::Paypal, "PayPal", "cashout.paypal_title", "cashout.paypal_account", "cashout.paypal_hint",
               Engine::UI::ContentType::Email, EMAIL_LIMIT, colors.blue},
              balance);
  BuildMethod(root, *parts.paytm,
              {CashOut::Method::Paytm, "Paytm", "cashout.paytm_title", "cashout.paytm_account", "cashout.paytm_hint",
               Engine::UI::ContentType::Standard,
               PHONE_LIMIT, colors.violet},
              balance);
  GameObject* chooser = parts.chooser;
  parts.openButton->onClick.Subscribe([chooser] { chooser->SetActive(true); });
  return parts;
}

}  // namespace App

// The economy panels register for the same scene with 10. The higher number puts this builder
// after them, so the CurrencyManager that BuildCashOutPart searches for already exists.
RINGFALL_SCENE_EXTENSION("Game", 20, App::BuildCashOutPart);
