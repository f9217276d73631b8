/*
 * Runs a cash-out panel: it checks the name and account, hands the purchase and payout form to
 * PayoutDelivery, and shows the result page that fits the backend's answer. The field checks set
 * two flags, and ValidateRedeemInputDetails combines them with waiting to decide whether the
 * redeem button works. BeginCurrencyRedeemProcess keeps the key of the queued cash-out in
 * pendingCashOut, and CashOutAnswered uses it to recognise the answer. Both endings clear waiting,
 * which allows the next cash-out.
 */
#include "monetization/RedeemCurrencyScript.h"

#include <fmt/format.h>

#include "economy/CurrencyManager.h"
#include "economy/MyPlayfabAPI.h"
#include "monetization/IpAddressLocater.h"
#include "monetization/PayoutDelivery.h"
#include "platform/backend/PlayFabClient.h"
#include "platform/net/HttpService.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"

namespace {

void SetActive(Engine::GameObject* object, bool active) {
  if (object) object->SetActive(active);
}

// Without running the field checks: the flags and ticks stay until the next check.
void Empty(Engine::UI::InputField* field) {
  if (field) field->SetTextWithoutNotify("");
}

// Returns a reference, so a missing field needs a string that outlives the call; the static one
// serves for that.
const std::string& TextOf(const Engine::UI::InputField* field) {
  static const std::string none;
  return field ? field->GetText() : none;
}

}  // namespace

RedeemCurrencyScript::RedeemCurrencyScript(CashOut::Method method)
    : amount(CashOut::Rules(method).firstAmount), method(method) {}

std::string RedeemCurrencyScript::Prefix() const { return fmt::format("[{}]", CashOut::Rules(method).component); }

void RedeemCurrencyScript::Awake() {
  currencyManager = runtime().FindObjectOfType<CurrencyManager>(true);
  ipAddressLocater = runtime().FindObjectOfType<IpAddressLocater>(true);
}

// The close methods empty the input fields without running their checks, so the tick marks have to
// be switched off here separately.
void RedeemCurrencyScript::Start() {
  CloseRedeemCurrencyPanelButton();
  if (FullNameInputfieldTickmarkImage) FullNameInputfieldTickmarkImage->gameObject().SetActive(false);
  if (AccountInputFieldTickmarkImage) AccountInputFieldTickmarkImage->gameObject().SetActive(false);
  CloseRedeemCurrencySuccessResultPanal();
  CloseRedeemCurrencyFailedResultPanal();
  if (redeemButton) redeemButton->SetInteractable(false);
  amount = CashOut::Rules(method).firstAmount;
}

// ---- pages ----

void RedeemCurrencyScript::RedeemCurrencyPanelButton() { SetActive(RedeemCurrencyPanel, true); }

void RedeemCurrencyScript::CloseRedeemCurrencyPanelButton() {
  SetActive(RedeemCurrencyPanel, false);
  Empty(fullNameInputField);
  Empty(accountInputField);
}

void RedeemCurrencyScript::CloseRedeemCurrencySuccessResultPanal() {
  SetActive(RedeemCurrencySuccessResultPanal, false);
  CloseRedeemCurrencyPanelButton();
}

void RedeemCurrencyScript::CloseRedeemCurrencyFailedResultPanal() {
  SetActive(RedeemCurrencyFailedResultPanal, false);
  CloseRedeemCurrencyPanelButton();
}

void RedeemCurrencyScript::HandleRedeemDropdownInputData(int value) {
  amount = CashOut::AmountForIndex(method, value, amount);
}

// ---- field checks ----

void RedeemCurrencyScript::NameLengthValidation() {
  isNameUserInputValid = CashOut::IsValidFullName(TextOf(fullNameInputField));
  if (FullNameInputfieldTickmarkImage) FullNameInputfieldTickmarkImage->gameObject().SetActive(isNameUserInputValid);
}

void RedeemCurrencyScript::AccountValidation() {
  const std::string& text = TextOf(accountInputField);
  if (method == CashOut::Method::Paypal) {
    isAccountUserInputValid = CashOut::IsValidPaypalEmail(text);
    // Logs the verdict without the text that was typed, which is personal data.
    Engine::Log::Info(isAccountUserInputValid ? "email valid" : "email invalid");
  } else {
    isAccountUserInputValid = CashOut::IsValidPaytmNumber(text);
  }
  if (AccountInputFieldTickmarkImage) AccountInputFieldTickmarkImage->gameObject().SetActive(isAccountUserInputValid);
}

void RedeemCurrencyScript::ValidateRedeemInputDetails() {
  // While a cash-out of this panel waits for the backend the button stays off: one at a time.
  if (redeemButton) redeemButton->SetInteractable(isNameUserInputValid && isAccountUserInputValid && !waiting);
}

// ---- the cash-out ----

void RedeemCurrencyScript::RedeemButton() {
  // Switched off before anything is queued, so a second press cannot start another cash-out while
  // this one is being set up.
  if (redeemButton) redeemButton->SetInteractable(false);
  BeginCurrencyRedeemProcess();
}

void RedeemCurrencyScript::BeginCurrencyRedeemProcess() {
  MyPlayfabAPI* api = MyPlayfabAPI::instance;
  PayoutDelivery* payouts = PayoutDelivery::instance;
  if (!api || !payouts) {
    Engine::Log::Error(Prefix() + (api ? " No payout delivery in this run" : " No backend client in this run") +
                       "; nothing was bought");
    OnPurchaseItemFailure(PlayFab::PlayFabError{});
    return;
  }
  // Subscribes once per delivery object. A second cash-out through the same delivery skips this
  // block; subscribing again would run CashOutAnswered twice for one answer. If the delivery has
  // been replaced, the subscription on the old one is taken back first, provided that object still
  // exists.
  if (payouts != delivery.Get()) {
    if (PayoutDelivery* old = delivery.Get()) old->onCashOutAnswered.Unsubscribe(answerSubscription);
    delivery = payouts;
    // The answer may come after this panel is gone (a scene change while the purchase is out):
    // the subscription leaves with the panel, and the cash-out goes on without it.
    answerSubscription = payouts->onCashOutAnswered.Subscribe(
        [this](const PayoutDelivery::CashOutAnswer& answer) { CashOutAnswered(answer); });
  }
  PayoutPurchase purchase;
  purchase.itemId = CashOut::ItemId(method, amount);
  purchase.price = CashOut::CoinsCharged(method, amount);
  purchase.currency = MyPlayfabAPI::COINS_CURRENCY;
  // PayoutFields reads the inputs at this moment, and the request keeps that copy. Closing the
  // panel empties the inputs, so the form must be built before that; later edits do not reach a
  // queued cash-out.
  std::string key = payouts->BeginCashOut(CashOut::Rules(method).postPath, PayoutFields(), purchase);
  // An empty key means no answer will come, so the failed page is shown now and waiting is left
  // unset.
  if (key.empty()) {
    Engine::Log::Error(Prefix() + " The cash-out could not be queued; nothing was bought");
    OnPurchaseItemFailure(PlayFab::PlayFabError{});
    return;
  }
  waiting = true;
  pendingCashOut = key;
}

void RedeemCurrencyScript::CashOutAnswered(const PayoutDelivery::CashOutAnswer& answer) {
  // The event reports every cash-out of the delivery, including those begun by another panel or in
  // an earlier run. After a restart pendingCashOut is empty, so an answer to an old cash-out
  // changes nothing on this page.
  if (answer.key != pendingCashOut) return;
  // Forgotten before the result is shown, so the same key arriving again is passed over.
  pendingCashOut.clear();
  // Tests requested and not bought: the success page promises a payout, so it needs a payout
  // request that is on its way, not just coins that were taken.
  if (answer.requested) {
    PlayFab::PurchaseItemResult result;
    result.Items = answer.items;
    OnPurchaseItemSuccess(result);
  } else {
    OnPurchaseItemFailure(answer.error);
  }
}

// The subscribed handler captures this panel and must not outlive it. The delivery may already be
// gone, hence the check.
void RedeemCurrencyScript::OnDestroy() {
  if (PayoutDelivery* payouts = delivery.Get()) payouts->onCashOutAnswered.Unsubscribe(answerSubscription);
  delivery = {};
}

// The payout request goes out from PayoutDelivery once the purchase is confirmed: this page
// only shows what the backend decided.
void RedeemCurrencyScript::OnPurchaseItemSuccess(const PlayFab::PurchaseItemResult& result) {
  waiting = false;
  if (result.Items.empty()) {
    Engine::Log::Error(Prefix() + " The purchase answer names no item instance; no payout was asked");
    SetActive(RedeemCurrencyFailedResultPanal, true);
    return;
  }
  if (MyPlayfabAPI* api = MyPlayfabAPI::instance) api->GetUserInventoryData();
  if (RedeemedAmountValueText) RedeemedAmountValueText->SetText(CashOut::ShownAmount(method, amount));
  if (CurrencyDeductedValueText) CurrencyDeductedValueText->SetText(std::to_string(CashOut::CoinsCharged(method, amount)));
  SetActive(RedeemCurrencySuccessResultPanal, true);
}

// The common ending for a missing service, a cash-out that could not be queued and a purchase the
// backend refused. The first two pass a default error, so the log line is the place to tell them
// apart from a refusal.
void RedeemCurrencyScript::OnPurchaseItemFailure(const PlayFab::PlayFabError& error) {
  waiting = false;
  SetActive(RedeemCurrencyFailedResultPanal, true);
  Engine::Log::Info(fmt::format("{} Purchase failed: {} ({})", Prefix(), error.Error.empty() ? "no answer" : error.Error,
                                error.ErrorCode));
}

// Builds the form in the order it is posted. The account and amount fields take their names from
// the method's rules, so one function serves each method. An unknown country is sent as empty text
// and does not hold up the cash-out.
Engine::HttpFormFields RedeemCurrencyScript::PayoutFields() const {
  const CashOut::MethodRules& rules = CashOut::Rules(method);
  std::string country;
  if (IpAddressLocater* locater = ipAddressLocater.Get())
    country = locater->userCountry.value_or("");
  // The date is fixed here and stored with the form, so a request sent again hours later still
  // carries the time at which the player asked.
  return {
      {"FullNameFieldValue", TextOf(fullNameInputField)},
      {rules.accountField, CashOut::LowerCase(TextOf(accountInputField))},
      {rules.amountField, std::to_string(amount)},
      {"PlayfabIdValue", MyPlayfabAPI::instance ? MyPlayfabAPI::instance->GetPlayfabId() : std::string()},
      {"UserCountryValue", country},
      {"UserPayoutDateValue", CashOut::PayoutRequestTime(Engine::HttpService::Of(runtime()).UtcNow())},
      {"GameNameValue", CashOut::PRODUCT_NAME},
      // The proof that the coins were paid, "ItemInstanceId", joins when the purchase is bought:
      // the payout server accepts a request only for this player's unconsumed item of this
      // amount, and consumes it.
  };
}
