/*
 * Starts the Playtime offerwall with the player's id, asks it for earned coins and turns its
 * answers into backend credits. Provider events drive it: OnEnable subscribes the handlers, a
 * successful start or a closed wall begins the delayed payout routine, and the resulting payout
 * event leads to a credit and the claim page. The payout handle is shared between these steps and
 * keeps one wait running at a time.
 */
#include "monetization/PlaytimeAdsScript.h"

#include "economy/ConfettiRain.h"
#include "economy/EconomyServices.h"
#include "economy/MyPlayfabAPI.h"
#include "economy/MySoundController.h"
#include "monetization/AdsScript.h"
#include "monetization/SurveyRewardScript.h"
#include "platform/device/ServiceSettings.h"
#include "platform/providers/ProviderBridge.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Text.h"

namespace Events = Engine::Providers::Events;

PlaytimeAdsScript::PlaytimeAdsScript() {
  const auto& values = Engine::ServiceSettings::Current().values;
  if (auto it = values.find("adjoeSdkHash"); it != values.end()) adjoeSDKHash = it->second;
}

void PlaytimeAdsScript::Start() {
  if (Claim_Playtime_Reward_Currency_Page) Claim_Playtime_Reward_Currency_Page->SetActive(false);
  Initialize();
}

// The handlers capture this component, so each subscription id is kept in listening for OnDisable
// to take back.
void PlaytimeAdsScript::OnEnable() {
  auto& bridge = Engine::Providers::ProviderBridge::Of(runtime());
  auto on = [&](const char* event, auto handler) { listening.push_back(bridge.Listen(event, handler)); };
  on(Events::ADJOE_INIT_SUCCESS, [this](const std::string&) { AdjoeInitialisationSuccess(); });
  on(Events::ADJOE_INIT_ERROR, [this](const std::string& message) { AdjoeInitialisationError(message); });
  // Back from the wall: what was played there is paid out.
  on(Events::ADJOE_OFFERWALL_CLOSED, [this](const std::string&) { AdjoeInitialisationSuccess(); });
  on(Events::ADJOE_PAYOUT_SUCCESS, [this](const std::string& coins) { AdjoePayoutSuccess(coins); });
  on(Events::ADJOE_PAYOUT_ERROR, [this](const std::string& message) { AdjoePayoutError(message); });
}

void PlaytimeAdsScript::OnDisable() {
  // During shutdown there may be no current runtime to reach the bridge through; the ids are then
  // just forgotten.
  if (Engine::Runtime::HasCurrent()) {
    auto& bridge = Engine::Providers::ProviderBridge::Of(runtime());
    for (Engine::SubscriptionId id : listening) bridge.Unlisten(id);
  }
  listening.clear();
  // An empty handle lets the first event after the component is enabled again start a new wait; a
  // leftover one would make AdjoeInitialisationSuccess return early.
  payout = {};
}

void PlaytimeAdsScript::Initialize() {
  Engine::Providers::PlaytimeStart start;
  start.sdkHash = adjoeSDKHash;
  if (MyPlayfabAPI::instance) start.userId = MyPlayfabAPI::instance->GetPlayfabId();
  // The consent is passed on before the offerwall is initialized, so keep this order.
  AdsScript::TellProvidersConsent();
  Engine::Providers::ProviderBridge::Of(runtime()).InitializePlaytime(start);
}

void PlaytimeAdsScript::ShowPlaytimeOfferwall() { Engine::Providers::ProviderBridge::Of(runtime()).ShowPlaytimeOfferwall(); }

void PlaytimeAdsScript::AdjoeInitialisationSuccess() {
  if (payout) return;  // one payout routine at a time
  payout = StartCoroutine(DoPlaytimePayout());
}

void PlaytimeAdsScript::AdjoeInitialisationError(const std::string& exception) {
  Engine::Log::Warning("[PlaytimeAdsScript] The Playtime offerwall did not start: " + exception);
}

// The handle stays set during the wait, so a wall closed one second after a successful start adds
// no second request: both events are served by the one already pending.
Engine::Routine PlaytimeAdsScript::DoPlaytimePayout() {
  co_await Engine::WaitForSecondsRealtime(PAYOUT_WAIT_SECONDS);
  // Cleared before the request, so an event that arrives from here on can begin the next wait.
  payout = {};
  Engine::Providers::ProviderBridge::Of(runtime()).RequestPlaytimePayout();
}

void PlaytimeAdsScript::AdjoePayoutSuccess(const std::string& coins) {
  // The text is an amount, optionally followed by a comma and a transaction. "120,abc" gives "120"
  // and "abc"; "120" has no comma, so substr takes the whole text and the transaction stays empty.
  const std::size_t comma = coins.find(',');
  const std::string amountText = coins.substr(0, comma);
  // The payout's transaction, whose postback the backend pays the credit against.
  const std::string transaction = comma == std::string::npos ? std::string() : coins.substr(comma + 1);
  int amount = 0;
  if (!SurveyRewardScript::ParseRewardValue(amountText, amount)) {
    Engine::Log::Warning("[PlaytimeAdsScript] The offerwall's payout \"" + coins + "\" is not a number of coins");
    return;
  }
  if (amount <= 0) return;  // nothing earned since the last payout
  const std::string key =
      EconomyServices::Credit(SurveyRewardScript::COINS_CURRENCY, amount, GrantSource::Offerwall, transaction);
  if (PlaytimeRewardCurrencyAmountText) PlaytimeRewardCurrencyAmountText->SetText("+ " + std::to_string(amount));
  if (Claim_Playtime_Reward_Currency_Page) Claim_Playtime_Reward_Currency_Page->SetActive(true);
  // Without a key there is no credit to follow, so nothing is remembered or celebrated. Otherwise
  // the celebration waits in its own routine and this handler returns at once.
  if (key.empty()) return;
  creditKeys.push_back(key);
  StartCoroutine(SurveyRewardScript::CelebrateWhenCredited(key, amount));
}

void PlaytimeAdsScript::AdjoePayoutError(const std::string& message) {
  Engine::Log::Warning("[PlaytimeAdsScript] The offerwall's payout failed: " + message);
}

// Opens the claim page with confetti and sound, leaving out whichever has no instance.
// AdjoePayoutSuccess opens the page itself and does not come through here.
void PlaytimeAdsScript::ShowClaimPlaytimeRewardCurrencyPage() {
  if (Claim_Playtime_Reward_Currency_Page) Claim_Playtime_Reward_Currency_Page->SetActive(true);
  if (ConfettiRain::instance) ConfettiRain::instance->ShowCoinConfettiRain();
  if (MySoundController::instance) MySoundController::instance->PlayCoinsCollectSoundFX(0.5f);
}

void PlaytimeAdsScript::HideClaimPlaytimeRewardCurrencyPage() {
  if (Claim_Playtime_Reward_Currency_Page) Claim_Playtime_Reward_Currency_Page->SetActive(false);
}
