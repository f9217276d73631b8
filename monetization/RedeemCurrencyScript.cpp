/*
 * Turns a chosen amount and two input fields into a coin purchase on the backend and, once that
 * succeeds, into a payout request. The field checks store one flag each, and
 * ValidateRedeemInputDetails combines the flags into the button's state, so it has to run after
 * them. RedeemButton switches the button off and starts the purchase, whose answer arrives in
 * OnPurchaseItemSuccess or OnPurchaseItemFailure. Success reaches PostPayout only with an item
 * instance id and a PayoutDelivery at hand; otherwise the failure page shows.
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

// The fallback string is static because the function returns a reference; a local one would be
// gone before the caller could read it. An unset field therefore reads as empty text.
const std::string& TextOf(const Engine::UI::InputField* field) {
  static const std::string none;
  return field ? field->GetText() : none;
}

}  // namespace

// amount is declared before method in the class and so is initialized first; it reads the
// constructor's parameter here, not the member that is still unset.
RedeemCurrencyScript::RedeemCurrencyScript(CashOut::Method method)
    : amount(CashOut::Rules(method).firstAmount), method(method) {}

std::string RedeemCurrencyScript::Prefix() const { return fmt::format("[{}]", CashOut::Rules(method).component); }

void RedeemCurrencyScript::Awake() {
  currencyManager = runtime().FindObjectOfType<CurrencyManager>(true);
  ipAddressLocater = runtime().FindObjectOfType<IpAddressLocater>(true);
}

// Brings the panel to its closed state: all three pages hidden, both ticks hidden, fields emptied,
// button off. The close handlers overlap, but hiding and emptying twice has no further effect.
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

// The result page opens without hiding the input page, so closing it has to close the input page
// as well. The failure page works the same way.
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
    Engine::Log::Info(isAccountUserInputValid ? "email valid" : "email invalid");
  } else {
    isAccountUserInputValid = CashOut::IsValidPaytmNumber(text);
  }
  if (AccountInputFieldTickmarkImage) AccountInputFieldTickmarkImage->gameObject().SetActive(isAccountUserInputValid);
}

// Needs both flags, so the field checks must have run on the current texts first; calling this
// alone only reapplies their last results.
void RedeemCurrencyScript::ValidateRedeemInputDetails() {
  if (redeemButton) redeemButton->SetInteractable(isNameUserInputValid && isAccountUserInputValid);
}

// ---- the cash-out ----

void RedeemCurrencyScript::RedeemButton() {
  // Switched off before the purchase starts, so a second tap does not buy again. In this code only
  // ValidateRedeemInputDetails switches it back on, when both flags are true.
  if (redeemButton) redeemButton->SetInteractable(false);
  BeginCurrencyRedeemProcess();
}

void RedeemCurrencyScript::BeginCurrencyRedeemProcess() {
  MyPlayfabAPI* api = MyPlayfabAPI::instance;
  if (!api) {
    Engine::Log::Error(Prefix() + " No backend client in this run; nothing was bought");
    // Takes the ordinary failure path with an empty error, so the player still gets a result page
    // instead of a panel that never answers.
    OnPurchaseItemFailure(PlayFab::PlayFabError{});
    return;
  }
  PlayFab::PurchaseItemRequest request;
  // Item and price come from the same method and amount and must stay in step: PlayFab refuses a
  // purchase whose expected price differs from the catalogue's. For 5 dollars that is the item "5
  // USD" at 80000 coins.
  request.ItemId = CashOut::ItemId(method, amount);
  request.Price = CashOut::CoinsCharged(method, amount);
  request.VirtualCurrency = MyPlayfabAPI::COINS_CURRENCY;
  // Set before the call: if a callback ran inside PurchaseItem, setting it afterwards would leave
  // the panel marked as waiting for good.
  waiting = true;
  // The callbacks may come after this panel is gone (a scene change while the purchase is out):
  // they then do nothing here, and the backend's answer stays the backend's.
  Engine::Ref<RedeemCurrencyScript> self(this);
  api->Client().PurchaseItem(
      request,
      [self](const PlayFab::PurchaseItemResult& result) {
        if (RedeemCurrencyScript* panel = self.Get()) panel->OnPurchaseItemSuccess(result);
      },
      [self](const PlayFab::PlayFabError& error) {
        if (RedeemCurrencyScript* panel = self.Get()) panel->OnPurchaseItemFailure(error);
      });
}

void RedeemCurrencyScript::OnPurchaseItemSuccess(const PlayFab::PurchaseItemResult& result) {
  waiting = false;
  // One item is bought per request, so the first entry is the one that counts. An empty list gives
  // an empty id and ends in the failure branch below.
  std::string instance = result.Items.empty() ? std::string() : result.Items.front().ItemInstanceId;
  // Without the instance the payout server cannot see the coins were paid, and without the
  // delivery nothing is sent: no payout would come, so the player is not told one is on its way.
  if (instance.empty() || !PayoutDelivery::instance) {
    Engine::Log::Error(Prefix() + (instance.empty() ? " The purchase answer names no item instance"
                                                    : " No payout delivery in this run") +
                       "; no payout was asked (the item stays in the player's inventory)");
    SetActive(RedeemCurrencyFailedResultPanal, true);
    return;
  }
  if (MyPlayfabAPI* api = MyPlayfabAPI::instance) api->GetUserInventoryData();
  if (RedeemedAmountValueText) RedeemedAmountValueText->SetText(CashOut::ShownAmount(method, amount));
  if (CurrencyDeductedValueText) CurrencyDeductedValueText->SetText(std::to_string(CashOut::CoinsCharged(method, amount)));
  SetActive(RedeemCurrencySuccessResultPanal, true);
  // PostPayout uses PayoutDelivery::instance without a check of its own; the test above is what
  // makes this call valid.
  PostPayout(instance);
}

// Also reached without any backend call, when there is no client. The field texts are left as they
// are until the player closes the page.
void RedeemCurrencyScript::OnPurchaseItemFailure(const PlayFab::PlayFabError& error) {
  waiting = false;
  SetActive(RedeemCurrencyFailedResultPanal, true);
  Engine::Log::Info(fmt::format("{} Purchase failed: {} ({})", Prefix(), error.Error.empty() ? "no answer" : error.Error,
                                error.ErrorCode));
}

// Requires a live PayoutDelivery. The form has the same eight fields for both methods; only the
// names of the account and amount fields and the path come from the rules. The amount goes out in
// dollars or rupees, not coins: "5", not "80000".
void RedeemCurrencyScript::PostPayout(const std::string& itemInstanceId) {
  const CashOut::MethodRules& rules = CashOut::Rules(method);
  // Stays empty when the locater is gone or has no country yet; the payout request is sent all the
  // same.
  std::string country;
  if (IpAddressLocater* locater = ipAddressLocater.Get())
    country = locater->userCountry.value_or("");
  Engine::HttpFormFields fields = {
      {"FullNameFieldValue", TextOf(fullNameInputField)},
      {rules.accountField, CashOut::LowerCase(TextOf(accountInputField))},
      {rules.amountField, std::to_string(amount)},
      {"PlayfabIdValue", MyPlayfabAPI::instance ? MyPlayfabAPI::instance->GetPlayfabId() : std::string()},
      {"UserCountryValue", country},
      {"UserPayoutDateValue", CashOut::PayoutRequestTime(Engine::HttpService::Of(runtime()).UtcNow())},
      {"GameNameValue", CashOut::PRODUCT_NAME},
      // The proof that the coins were paid: the payout server accepts a request only for this
      // player's unconsumed item of this amount, and consumes it.
      {"ItemInstanceId", itemInstanceId},
  };
  PayoutDelivery::instance->Send(rules.postPath, std::move(fields));
}
