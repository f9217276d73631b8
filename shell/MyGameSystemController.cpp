/*
 * Drives the game scene's app-level screens by showing and hiding authored objects in answer to
 * remote settings, button clicks and app events. Start applies the stored remote settings, then
 * asks for new ones; a good answer applies them again and may raise the update screen. The rating
 * prompt is decided from the last level handed in and the backend's marker balance. A rate-now
 * click sets a flag, pause and focus then time the absence, and a coroutine reads that time to
 * decide on the grant. For the incentivized prompt a second coroutine follows the coins until the
 * backend settles them.
 */
#include "shell/MyGameSystemController.h"

#include <algorithm>

#include <fmt/format.h>

#include "economy/ConfettiRain.h"
#include "economy/MyGameControllerScript.h"
#include "economy/MyPlayfabAPI.h"
#include "gameplay/GameController.h"
#include "monetization/AdsScript.h"
#include "monetization/MyBannerNativeAdsScript.h"
#include "platform/device/Device.h"
#include "platform/device/ServiceSettings.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"
#include "platform/ui/RectTransform.h"
#include "services/Multilanguage.h"
#include "services/RemoteSettings.h"
#include "shell/RemoteAdFrequencies.h"

// ---- lifecycle ----------------------------------------------------------------------------

void MyGameSystemController::Awake() {
  myGameControllerScript = Engine::Runtime::Current().FindObjectOfType<MyGameControllerScript>(true);
}

// Listens for the inventory because the rating decision reads the marker balance held by the
// backend client. Without a client at this moment nothing is subscribed until the next enable.
void MyGameSystemController::OnEnable() {
  if (MyPlayfabAPI* api = MyPlayfabAPI::instance)
    inventoryLoaded = Engine::EventSubscription(api->onUserInventoryLoaded, [this] { ShowRatingScreenFunction(); });
}

void MyGameSystemController::OnDisable() { inventoryLoaded.Reset(); }

void MyGameSystemController::Start() {
  Corvane::RemoteSettings& remote = Corvane::RemoteSettings::Current();
  // What the last good answer said holds until this scene's own answer comes.
  ApplyRemoteSettings();
  // Subscribed before Refresh, so an answer that comes at once is still heard. OnDisable leaves
  // this subscription in place, unlike the inventory one.
  remoteSettingsCompleted =
      Engine::EventSubscription(remote.updateCompleted, [this](bool fromServer, bool changed, int response) {
        RemoteSettingsUpdateCompleted(fromServer, changed, response);
      });
  remote.Refresh();

  SetActive(AppUpdateScreen, false);
  SetActive(NormalRatingScreen, false);
  SetActive(IncentivizeRatingScreen, false);
  ShowDataConcentScreenIfNeeded();
}

double MyGameSystemController::Now() const { return Engine::LocalClock::Current().Now(); }

// Screens are authored and may be left unset; a null one is skipped, so callers need no check of
// their own.
void MyGameSystemController::SetActive(Engine::GameObject* screen, bool active) {
  if (screen) screen->SetActive(active);
}

// ---- remote settings and the update check -------------------------------------------------

void MyGameSystemController::InvokeRemoteSettings() { Corvane::RemoteSettings::Current().Refresh(); }

void MyGameSystemController::ApplyRemoteSettings() {
  const Corvane::RemoteSettings& remote = Corvane::RemoteSettings::Current();
  remote.ApplyTo(RemoteKeys::FORCE_UPDATE, AppForceUpdate);
  remote.ApplyTo(RemoteKeys::LATEST_VERSION, AppLatestVersion);
  remote.ApplyTo(RemoteKeys::PACKAGE_NAME, AppPackageName);
  remote.ApplyTo(RemoteKeys::PRIVACY_POLICY_LINK, AppPrivacyPolicyLink);
  remote.ApplyTo(RemoteKeys::TERMS_OF_SERVICE_LINK, AppTermsOfServiceLink);
  remote.ApplyTo(RemoteKeys::FEEDBACK_EMAIL, AppFeedbackEmail);
  remote.ApplyTo(RemoteKeys::INCENTIVIZE_RATING, IncentivizeRating);
  remote.ApplyTo(RemoteKeys::FORCE_INCENTIVIZE_RATING, ForceIncentivizeRating);
  // With no GameController a null stands in for its ad settings, so ApplyRemoteAdFrequencies has
  // to cope with null.
  ApplyRemoteAdFrequencies(remote, GameController::instance ? GameController::instance->adsSettings.get() : nullptr,
                           AdsScript::instance);
}

// Only the response code matters: an OK answer that changed nothing still runs the check. This is
// the one path to UpdateCheck, so the values applied in Start never raise the update screen by
// themselves.
void MyGameSystemController::RemoteSettingsUpdateCompleted(bool, bool, int serverResponse) {
  if (serverResponse != Corvane::RemoteSettings::RESPONSE_OK) return;
  ApplyRemoteSettings();
  UpdateCheck();
}

// The versions are compared as text, for equality only. With the force flag off, a difference has
// no effect.
void MyGameSystemController::UpdateCheck() {
  if (Engine::Device::AppVersion() != AppLatestVersion && AppForceUpdate) SetActive(AppUpdateScreen, true);
}

void MyGameSystemController::AppUpdateButton() {
  if (AppPackageName.empty()) {
    Engine::Device::OpenStorePage();
  } else if (!Engine::Device::IsPackageName(AppPackageName)) {
    // A remote value: only a real package name may become part of the store address.
    Engine::Log::Warning(
        "[MyGameSystemController] The remote package name is not a package name; opening the "
        "app's own store page");
    Engine::Device::OpenStorePage();
  } else {
    Engine::Device::OpenStorePage(AppPackageName);
  }
}

// ---- data use, links, native ad -----------------------------------------------------------

void MyGameSystemController::ShowDataConcentScreenIfNeeded() {
  // Hidden first so that the authored state doesn't matter; a player with no stored answer reads
  // as false and gets the screen.
  SetActive(DataConcentScreen, false);
  if (!Engine::PreferenceStore::Current().GetBool(DATA_CONCENT_KEY, false)) SetActive(DataConcentScreen, true);
}

void MyGameSystemController::AcceptDataConcentScreenContinueButton() {
  Engine::PreferenceStore& store = Engine::PreferenceStore::Current();
  store.SetBool(DATA_CONCENT_KEY, true);
  // Flushed at once, so the acceptance doesn't depend on a later write of the preferences.
  store.Flush();
  SetActive(DataConcentScreen, false);
}

// An empty link means none was configured and falls back to the built-in page silently; one that
// fails the link check falls back with a warning. The last argument only names the link in that
// warning.
void MyGameSystemController::OpenLink(const std::string& link, const std::string& defaultPage, const char* what) {
  if (!link.empty() && Engine::Device::IsSafeLink(link)) {
    Engine::Device::OpenUrl(link);
    return;
  }
  if (!link.empty())
    Engine::Log::Warning(
        fmt::format("[MyGameSystemController] The {} link is not a plain web address; opening the "
                    "built-in page",
                    what));
  Engine::Device::OpenUrl(defaultPage);
}

void MyGameSystemController::PrivacyPolicyTextButton() {
  OpenLink(AppPrivacyPolicyLink, Engine::ServiceSettings::Current().privacyPolicyUrl, "privacy policy");
}

void MyGameSystemController::TermsOfServiceTextButton() {
  OpenLink(AppTermsOfServiceLink, Engine::ServiceSettings::Current().termsUrl, "terms of service");
}

// Moves the tagged ad object far below its shown place (y from 360 to -1000) and hides the banner
// separately; either step is skipped when its object is absent.
void MyGameSystemController::ChangeNativeAdPosition() {
  if (Engine::GameObject* ad = Engine::Runtime::Current().FindWithTag(NATIVE_AD_TAG))
    if (auto* rect = ad->GetComponent<Engine::UI::RectTransform>()) rect->anchoredPosition = NATIVE_AD_HIDDEN_POSITION;
  if (auto* banner = Engine::Runtime::Current().FindObjectOfType<MyBannerNativeAdsScript>(true)) banner->HideNativeAd();
}

void MyGameSystemController::RestoreNativeAdPosition() {
  if (Engine::GameObject* ad = Engine::Runtime::Current().FindWithTag(NATIVE_AD_TAG))
    if (auto* rect = ad->GetComponent<Engine::UI::RectTransform>()) rect->anchoredPosition = NATIVE_AD_SHOWN_POSITION;
  if (auto* banner = Engine::Runtime::Current().FindObjectOfType<MyBannerNativeAdsScript>(true))
    banner->ShowNativeAdFunction();
}

// ---- the rating decision ------------------------------------------------------------------

void MyGameSystemController::GetCurrentLevelForShowRatingScreen(int currentLevelIndex) {
  // Only stored here; the decision is taken in ShowRatingScreenFunction. The initial 0 is not a
  // rating level, so no automatic prompt comes before a level is given.
  currentLevelForShowRatingScreen = currentLevelIndex;
}

void MyGameSystemController::ShowRatingScreenFunction() {
  MyPlayfabAPI* api = MyPlayfabAPI::instance;
  // A single marker grant of 100 reaches this limit, so one counted rating ends the automatic
  // prompts. Without a client the player counts as not rated.
  if (api && api->ratingScreenCount >= RATED_MARKER_BALANCE) return;
  if (std::find(RATING_LEVELS.begin(), RATING_LEVELS.end(), currentLevelForShowRatingScreen) == RATING_LEVELS.end())
    return;
  // With the incentive on and not forced, level 7 gets the normal prompt (7 < 10) and level 10 the
  // incentivized one. Forcing gives level 7 the incentivized one too; with the incentive off every
  // level gets the normal one.
  if (!IncentivizeRating || (!ForceIncentivizeRating && currentLevelForShowRatingScreen < INCENTIVIZE_FROM_LEVEL))
    SetActive(NormalRatingScreen, true);
  else
    SetActive(IncentivizeRatingScreen, true);
}

void MyGameSystemController::OpenRatingPageButton() { SetActive(NormalRatingScreen, true); }

void MyGameSystemController::NotNowButton() {
  SetActive(NormalRatingScreen, false);
  SetActive(IncentivizeRatingScreen, false);
}

void MyGameSystemController::HideFailedToGetIncentivizeRatingCoinsPage() {
  SetActive(FailedToGetIncentivizeRatingCoinsPage, false);
}

// ---- the store visit ----------------------------------------------------------------------

void MyGameSystemController::OnApplicationPause(bool paused) {
  if (!paused) return;
  const double now = Now();
  if (checkNormalRatingRateNowButtonIsClicked) normalRatingLastMinimize = now;
  if (checkIncentivizeRatingRateNowButtonIsClicked) incentivizeRatingLastMinimize = now;
}

// Leaving at 100 s and returning at 112 s gives 12: enough for the normal prompt's 10, too short
// for the incentivized prompt's 20.
void MyGameSystemController::OnApplicationFocus(bool focused) {
  if (!focused) return;
  const double now = Now();
  if (checkNormalRatingRateNowButtonIsClicked) normalRatingMinimizedSeconds = now - normalRatingLastMinimize;
  if (checkIncentivizeRatingRateNowButtonIsClicked)
    incentivizeRatingMinimizedSeconds = now - incentivizeRatingLastMinimize;
}

void MyGameSystemController::NormalRatingRateNowButton() {
  // Set before the routine opens the store, since the pause that follows is timed only while this
  // flag is up.
  checkNormalRatingRateNowButtonIsClicked = true;
  StartCoroutine(NormalRatingRoutine());
}

void MyGameSystemController::IncentivizeRatingRateNowButton() {
  checkIncentivizeRatingRateNowButtonIsClicked = true;
  StartCoroutine(IncentivizeRatingRoutine());
}

Engine::Routine MyGameSystemController::NormalRatingRoutine() {
  Engine::Device::OpenStorePage();
  co_await Engine::WaitForSeconds(STORE_VISIT_WAIT_SECONDS);
  if (normalRatingMinimizedSeconds >= NORMAL_RATING_SECONDS) {
    SetActive(NormalRatingScreen, false);
    if (MyPlayfabAPI* api = MyPlayfabAPI::instance)
      api->IncrementVirtualCurrency(MyPlayfabAPI::RATING_CURRENCY, RATING_MARKER_AMOUNT);
  }
  // Cleared after a visit of any length, so the next click is measured afresh. After a short one
  // the prompt stays open for another try.
  normalRatingMinimizedSeconds = 0.0;
  checkNormalRatingRateNowButtonIsClicked = false;
}

Engine::Routine MyGameSystemController::IncentivizeRatingRoutine() {
  Engine::Device::OpenStorePage();
  co_await Engine::WaitForSeconds(STORE_VISIT_WAIT_SECONDS);
  // Too short a visit pays nothing and leaves the incentivized prompt open under the failure page.
  if (incentivizeRatingMinimizedSeconds < INCENTIVIZE_RATING_SECONDS) {
    incentivizeRatingMinimizedSeconds = 0.0;
    checkIncentivizeRatingRateNowButtonIsClicked = false;
    SetActive(FailedToGetIncentivizeRatingCoinsPage, true);
    co_return;
  }
  SetActive(IncentivizeRatingScreen, false);
  if (MyPlayfabAPI* api = MyPlayfabAPI::instance) {
    api->IncrementVirtualCurrency(MyPlayfabAPI::RATING_CURRENCY, RATING_MARKER_AMOUNT);
    std::string coins =
        api->IncrementVirtualCurrency(MyPlayfabAPI::COINS_CURRENCY, RATING_REWARD_COINS, MyPlayfabAPI::SOURCE_RATING);
    // Only the coins' key is followed, not the marker's; an empty key leaves no credit to wait
    // for, so no celebration starts.
    if (!coins.empty()) StartCoroutine(CelebrateWhenCredited(coins));
  }
  incentivizeRatingMinimizedSeconds = 0.0;
  checkIncentivizeRatingRateNowButtonIsClicked = false;
}

std::string MyGameSystemController::CreditedToast() {
  return Corvane::Multilanguage::GetWord(CREDITED_TOAST_KEY, std::to_string(RATING_REWARD_COINS));
}

// The coins are shown as credited once the backend has applied them. A refusal is told by the
// backend client itself; a credit still waiting (no connection) is kept in its outbox and
// arrives later, so this keeps waiting while the scene lasts.
Engine::Routine MyGameSystemController::CelebrateWhenCredited(std::string creditKey) {
  using Outcome = MyPlayfabAPI::CreditOutcome;
  // Kept outside the lambda so that the value that ended the wait can be tested after it.
  Outcome outcome = Outcome::Unknown;
  co_await Engine::WaitUntil([&] {
    // Looked up on every check, as the client may go away during the wait; that reads as Unknown
    // and ends it.
    MyPlayfabAPI* api = MyPlayfabAPI::instance;
    outcome = api ? api->CreditStatus(creditKey) : Outcome::Unknown;
    return outcome == Outcome::Applied || outcome == Outcome::Refused || outcome == Outcome::Unknown;
  });
  if (outcome != Outcome::Applied) co_return;
  if (ConfettiRain* rain = ConfettiRain::instance) rain->ShowCoinConfettiRain();
  Engine::Device::ShowToast(CreditedToast(), Engine::ToastLength::Long);
}
