#pragma once
// The cash-out panels: PaypalRedeemCurrencyScript pays out US dollars to a PayPal account named
// by an e-mail address, PaytmRedeemCurrencyScript Indian rupees to a Paytm account named by a
// 10-character phone number. Both ask for the full name and the account, offer three amounts
// in a drop-down list, and on "redeem" buy the matching catalogue item with coins on the
// backend ("5 USD" for 80000 "CO"), through PayoutDelivery's cash-out: the payout request (with
// the ItemInstanceId of the purchase: the server pays only against that unconsumed item) is on
// disk before the purchase goes, and it is posted once the backend confirmed the purchase. Only
// the backend's answer picks the page: bought, the success page; refused (too few coins among
// others), the failure page, and nothing is posted. While the answer is unknown (no connection,
// a lost answer sent again under its idempotency key) the panel stays in its waiting state: the
// input page with the redeem button disabled; a request that may have been applied never shows
// the failure page. A cash-out outlives the panel: closed, or the scene gone, its purchase and
// request still go through.
//
// The twins differ only in data (CashOut::Rules); RedeemCurrencyScript holds their shared
// fields and operations, and each twin names its account field, tick, flag and amount as its
// own (paypalEmailInputField, dollar, ...).
//
// Lifecycle: closed -> input page (button disabled) -> input valid (button enabled) ->
// waiting for the backend (button disabled) -> success page or failure page -> closed (fields
// emptied). The chosen amount survives closing and reopening; it is the first entry again only
// when the scene starts again. Emptying the fields does not clear the validity flags or hide
// the ticks; only the next run of the field checks does.
//
// Names, e-mail addresses and phone numbers are never logged; the e-mail check logs only
// "email valid" / "email invalid". Main thread only.

#include <string>

#include "monetization/CashOutChecks.h"
#include "monetization/PayoutDelivery.h"
#include "platform/backend/PlayFabTypes.h"
#include "platform/net/HttpClient.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/Ref.h"

namespace Engine {
class GameObject;
namespace UI {
class Button;
class Image;
class InputField;
class Text;
}  // namespace UI
}  // namespace Engine
class CurrencyManager;
class IpAddressLocater;

class RedeemCurrencyScript : public Engine::Component {
 public:
  explicit RedeemCurrencyScript(CashOut::Method method);

  // ---- fields (the authored ones are set by the scene) ----
  Engine::Ref<CurrencyManager> currencyManager;    // found on wake; not used further
  Engine::Ref<IpAddressLocater> ipAddressLocater;  // found on wake
  Engine::GameObject* RedeemCurrencyPanel = nullptr;
  Engine::UI::InputField* fullNameInputField = nullptr;
  Engine::UI::InputField* accountInputField = nullptr;
  Engine::UI::Button* redeemButton = nullptr;
  Engine::UI::Image* FullNameInputfieldTickmarkImage = nullptr;
  Engine::UI::Image* AccountInputFieldTickmarkImage = nullptr;
  Engine::GameObject* RedeemCurrencySuccessResultPanal = nullptr;
  Engine::UI::Text* RedeemedAmountValueText = nullptr;
  Engine::UI::Text* CurrencyDeductedValueText = nullptr;
  Engine::GameObject* RedeemCurrencyFailedResultPanal = nullptr;
  bool isNameUserInputValid = false;
  bool isAccountUserInputValid = false;
  int amount = 0;  // dollars or rupees

  // ---- operations (handlers of the panel's controls) ----
  void RedeemCurrencyPanelButton();
  void CloseRedeemCurrencyPanelButton();
  void CloseRedeemCurrencySuccessResultPanal();
  void CloseRedeemCurrencyFailedResultPanal();
  void HandleRedeemDropdownInputData(int value);
  void NameLengthValidation();
  void AccountValidation();
  void ValidateRedeemInputDetails();
  void RedeemButton();
  void BeginCurrencyRedeemProcess();
  void OnPurchaseItemSuccess(const PlayFab::PurchaseItemResult& result);
  void OnPurchaseItemFailure(const PlayFab::PlayFabError& error);

  CashOut::Method Method() const { return method; }
  // Whether a purchase is outstanding.
  bool WaitingForBackend() const { return waiting; }

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  // The request's form, without the item instance (added when the purchase is bought).
  Engine::HttpFormFields PayoutFields() const;
  void CashOutAnswered(const PayoutDelivery::CashOutAnswer& answer);
  std::string Prefix() const;

  CashOut::Method method;
  bool waiting = false;
  std::string pendingCashOut;  // the key of this panel's cash-out while its answer is unknown
  Engine::Ref<PayoutDelivery> delivery;  // whose answers are listened to
  Engine::SubscriptionId answerSubscription = 0;
};

class PaypalRedeemCurrencyScript : public RedeemCurrencyScript {
 public:
  PaypalRedeemCurrencyScript() : RedeemCurrencyScript(CashOut::Method::Paypal) {}

  Engine::UI::InputField*& paypalEmailInputField = accountInputField;
  Engine::UI::Image*& PaypalEmailInputFieldTickmarkImage = AccountInputFieldTickmarkImage;
  bool& isPaypalEmailUserInputValid = isAccountUserInputValid;
  int& dollar = amount;

  void PaypalEmailValidation() { AccountValidation(); }
};

class PaytmRedeemCurrencyScript : public RedeemCurrencyScript {
 public:
  PaytmRedeemCurrencyScript() : RedeemCurrencyScript(CashOut::Method::Paytm) {}

  Engine::UI::InputField*& paytmNumberInputField = accountInputField;
  Engine::UI::Image*& PaytmNumberInputFieldTickmarkImage = AccountInputFieldTickmarkImage;
  bool& isPaytmNumberUserInputValid = isAccountUserInputValid;
  int& rupees = amount;

  void PaytmNumberValidation() { AccountValidation(); }
};
