/*
 * Button handlers switch the survey pages and start a provider through the bridge; the bridge's
 * events come back as text, which is parsed here into a coin amount. Both reward handlers go
 * through ParseRewardValue and Credit, and Credit starts a coroutine that celebrates once the
 * backend has answered. Awake fills in missing credentials, Start hides the pages, and OnEnable
 * subscribes to the events that OnDisable unsubscribes from. surveyOpened and surveyClosed form a
 * pair over the music volume and the time scale, with musicSilenced recording that a survey
 * currently holds them.
 */
#include "monetization/SurveyRewardScript.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <sstream>

#include "economy/ConfettiRain.h"
#include "economy/EconomyServices.h"
#include "economy/MyPlayfabAPI.h"
#include "economy/MySoundController.h"
#include "gameplay/AudioController.h"
#include "monetization/AdsScript.h"
#include "platform/device/ServiceSettings.h"
#include "platform/providers/ProviderBridge.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Text.h"
#include "services/Multilanguage.h"

namespace Events = Engine::Providers::Events;

namespace {

// Page references are authored and may be left null, so the handlers below can switch a page
// without a check of their own.
void SetActive(Engine::GameObject* object, bool active) {
  if (object) object->SetActive(active);
}

// A key absent from the settings reads as an empty string, the same as a credential that was never
// filled in.
std::string Setting(const char* key) {
  const auto& values = Engine::ServiceSettings::Current().values;
  auto it = values.find(key);
  return it == values.end() ? std::string() : it->second;
}

std::vector<std::string> SplitAtCommas(const std::string& text) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(text);
  while (std::getline(in, field, ',')) fields.push_back(field);
  // getline yields nothing after a final comma, so the empty last field is added by hand: "1,2,"
  // gives "1", "2" and "". Without it the field count would be one short. Empty text gives no
  // fields at all.
  if (!text.empty() && text.back() == ',') fields.emplace_back();
  return fields;
}

// How long the confetti waits for the backend's answer to a survey credit (real seconds).
constexpr double CREDIT_ANSWER_WAIT_SECONDS = 4.0;

}  // namespace

// Static, with its key taken by value: the coroutine keeps its own copy for the frames it waits
// and touches no member of the component.
Engine::Routine SurveyRewardScript::CelebrateWhenCredited(std::string key, int amount) {
  // The confetti and the coin sound say the coins arrived, so they wait for the backend's
  // answer; the claim page and the toast, which say what was earned, do not.
  double waited = 0.0;
  while (!EconomyServices::CreditSettled(key) && waited < CREDIT_ANSWER_WAIT_SECONDS) {
    co_await Engine::NextFrame{};
    // Unscaled time is counted because an open survey sets the time scale to 0; scaled time would
    // stand still and the wait would never run out.
    waited += Engine::Runtime::Current().UnscaledDeltaTime();
  }
  // Leaving the loop shows only that an answer came or that the time ran out, so the result is
  // asked for separately. Anything other than an applied credit is told to the player without
  // confetti or sound.
  if (EconomyServices::CreditApplied(key)) {
    if (ConfettiRain::instance) ConfettiRain::instance->ShowCoinConfettiRain();
    if (MySoundController::instance) MySoundController::instance->PlayCoinsCollectSoundFX(0.5f);
  } else {
    EconomyServices::TellCreditOutcome(key, amount, false);
  }
}

// The text is trimmed and checked character by character before it is converted, and value is
// written only on success. " +25 " gives 25, while "2.5", "1e3" and "12 3" are refused.
bool SurveyRewardScript::ParseRewardValue(const std::string& text, int& value) {
  std::size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return false;
  std::size_t end = text.find_last_not_of(" \t\r\n");
  std::string core = text.substr(begin, end - begin + 1);
  // Index of the first digit: 1 after a sign, otherwise 0. A lone "-" has size 1 and digits 1, so
  // the next line refuses it.
  std::size_t digits = (core[0] == '+' || core[0] == '-') ? 1 : 0;
  if (digits >= core.size()) return false;
  for (std::size_t i = digits; i < core.size(); ++i)
    if (core[i] < '0' || core[i] > '9') return false;
  // strtoll reports overflow through errno and does not reset it on success, so an old ERANGE has
  // to be cleared first. The int bounds catch what fits a long long but not an int: 3000000000
  // converts without ERANGE and is still refused.
  errno = 0;
  long long parsed = std::strtoll(core.c_str(), nullptr, 10);
  if (errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) return false;
  value = static_cast<int>(parsed);
  return true;
}

// ---------------------------------------------------------------- lifecycle

void SurveyRewardScript::Awake() {
  // A value authored on the component wins; the settings only fill what is empty. The TapResearch
  // token is static, so once one component has filled it the others find it set.
  if (apiKeyOfPollfish.empty()) apiKeyOfPollfish = Setting("pollfishApiKey");
  if (theoremReachApiKey.empty()) theoremReachApiKey = Setting("theoremReachApiKey");
  if (apiTokenOfTapResearch.empty()) apiTokenOfTapResearch = Setting("tapResearchApiToken");
}

void SurveyRewardScript::Start() {
  SetActive(Survey_Reward_page, false);
  SetActive(Claim_Survey_Reward_Currency_Page, false);
  SetActive(Survey_Not_Available_Page, false);
  SetActive(Survey_Reward_Please_Wait_Page, false);
  SetActive(Pollfish_Survey_Mode_Page, false);
  // A first attempt only: both provider starts ask again while requestUUID is empty.
  if (MyPlayfabAPI::instance) requestUUID = MyPlayfabAPI::instance->GetPlayfabId();
}

void SurveyRewardScript::OnEnable() {
  auto& bridge = Engine::Providers::ProviderBridge::Of(runtime());
  // Every handler captures this, so each subscription id is kept in listening for OnDisable to
  // remove. An event added here needs no extra clean-up as long as it goes through this helper.
  auto on = [&](const char* event, auto handler) { listening.push_back(bridge.Listen(event, handler)); };
  on(Events::SURVEY_COMPLETED, [this](const std::string& info) { surveyCompleted(info); });
  on(Events::SURVEY_OPENED, [this](const std::string&) { surveyOpened(); });
  on(Events::SURVEY_CLOSED, [this](const std::string&) { surveyClosed(); });
  on(Events::SURVEY_NOT_AVAILABLE, [this](const std::string&) { surveyNotAvailable(); });
  on(Events::USER_NOT_ELIGIBLE, [this](const std::string&) { userNotEligible(); });
  on(Events::USER_REJECTED_SURVEY, [this](const std::string&) { userRejectedSurvey(); });
  on(Events::ON_REWARD, [this](const std::string& quantity) { OnReward(quantity); });
  on(Events::ON_REWARD_CENTER_OPENED, [this](const std::string&) { OnRewardCenterOpened(); });
  on(Events::ON_REWARD_CENTER_CLOSED, [this](const std::string&) { OnRewardCenterClosed(); });
  on(Events::SURVEY_AVAILABLE, [this](const std::string& available) { TheoremReachSurveyAvailable(available); });
}

void SurveyRewardScript::OnDisable() {
  // The bridge is reached only while a runtime exists; without one the ids are simply forgotten.
  if (Engine::Runtime::HasCurrent()) {
    auto& bridge = Engine::Providers::ProviderBridge::Of(runtime());
    for (Engine::SubscriptionId id : listening) bridge.Unlisten(id);
  }
  listening.clear();
  // A survey left open when the scene goes must not leave the game frozen and silent.
  if (musicSilenced) surveyClosed();
}

// ---------------------------------------------------------------- pages

void SurveyRewardScript::ShowSurveyRewardPage() { SetActive(Survey_Reward_page, true); }
void SurveyRewardScript::CloseSurveyRewardPage() { SetActive(Survey_Reward_page, false); }

// The mode page takes the surveys page's place, and the Hide handler below swaps them back.
void SurveyRewardScript::ShowPollfishSurveyModePageButton() {
  SetActive(Pollfish_Survey_Mode_Page, true);
  SetActive(Survey_Reward_page, false);
}

void SurveyRewardScript::HidePollfishSurveyModePageButton() {
  SetActive(Pollfish_Survey_Mode_Page, false);
  SetActive(Survey_Reward_page, true);
}

// offerwallMode and rewardMode are the flags that PreparePollfishStart sends, so they must be set
// before it is called. The wait page stays up until a survey event or its own hide button takes it
// down.
void SurveyRewardScript::PollfishStartQuickSurveyButton() {
  rewardModePollfishSurvey = true;
  offerwallModePollfishSurvey = false;
  offerwallMode = false;
  rewardMode = true;
  SetActive(Survey_Reward_Please_Wait_Page, true);
  PreparePollfishStart();
}

// The mirror image of the quick survey. All four flags are written each time, so a choice made
// earlier leaves nothing behind.
void SurveyRewardScript::PollfishStartOfferwallSurveyButton() {
  rewardModePollfishSurvey = false;
  offerwallModePollfishSurvey = true;
  offerwallMode = true;
  rewardMode = false;
  SetActive(Survey_Reward_Please_Wait_Page, true);
  PreparePollfishStart();
}

void SurveyRewardScript::PreparePollfishStart() {
  // The provider's optional user attributes: this app sends none of them (the set stays here,
  // unsent, as the list of what a provider could be told).
  const std::map<std::string, std::string> userAttributes{
      {"gender", "0"},      {"year_of_birth", "1990"}, {"marital_status", "0"}, {"parental", "0"},
      {"education", "0"},   {"employment", "0"},       {"career", "0"},         {"race", "0"},
      {"income", "0"},      {"email", ""},             {"google_id", ""},       {"linkedin_id", ""},
      {"twitter_id", ""},   {"facebook_id", ""},       {"phone", ""},           {"name", ""},
      {"surname", ""}};
  (void)userAttributes;
  // Covers the case where Start found no id to store. An id already held is kept.
  if (requestUUID.empty() && MyPlayfabAPI::instance) requestUUID = MyPlayfabAPI::instance->GetPlayfabId();
  Engine::Providers::PollfishStart start;
  start.apiKey = apiKeyOfPollfish;
  start.releaseMode = releaseMode;
  start.offerwallMode = offerwallMode;
  start.rewardMode = rewardMode;
  start.indPadding = indPadding;
  start.requestUUID = requestUUID;
  // Consent is passed on before the provider is started; both start methods keep this order.
  AdsScript::TellProvidersConsent();
  Engine::Providers::ProviderBridge::Of(runtime()).StartPollfish(start);
}

// Follows the same steps as the Pollfish start but has no mode to choose, and the player's id
// travels as userId.
void SurveyRewardScript::TheoremReachStartSurvey() {
  SetActive(Survey_Reward_Please_Wait_Page, true);
  if (requestUUID.empty() && MyPlayfabAPI::instance) requestUUID = MyPlayfabAPI::instance->GetPlayfabId();
  Engine::Providers::TheoremReachStart start;
  start.apiKey = theoremReachApiKey;
  start.userId = requestUUID;
  AdsScript::TellProvidersConsent();
  Engine::Providers::ProviderBridge::Of(runtime()).ShowTheoremReach(start);
}

void SurveyRewardScript::HideClaimSurveyRewardCurrencyPage() { SetActive(Claim_Survey_Reward_Currency_Page, false); }
void SurveyRewardScript::HideSurveyNotAvailablePage() { SetActive(Survey_Not_Available_Page, false); }
void SurveyRewardScript::HideSurveyRewardPleaseWaitPage() { SetActive(Survey_Reward_Please_Wait_Page, false); }

void SurveyRewardScript::ShowClaimPage() { SetActive(Claim_Survey_Reward_Currency_Page, true); }

// Both callers have already refused amounts of zero or less. The returned key is what the
// celebration waits on and what CreditKeys() lists.
void SurveyRewardScript::Credit(int amount, const std::string& transactionId) {
  const std::string key = EconomyServices::Credit(COINS_CURRENCY, amount, GrantSource::Survey, transactionId);
  if (key.empty()) return;  // nothing to send it with; Credit logged it
  creditKeys.push_back(key);
  StartCoroutine(CelebrateWhenCredited(key, amount));
}

// ---------------------------------------------------------------- Pollfish

void SurveyRewardScript::surveyCompleted(const std::string& surveyInfo) {
  // Fields are read by position, 0 to 5, with an optional seventh. An event with fewer than six is
  // dropped before any page or credit is touched.
  const std::vector<std::string> fields = SplitAtCommas(surveyInfo);
  if (fields.size() < SURVEY_INFO_FIELDS) return;
  Engine::Log::Info("PollfishEventListener: Survey was completed - SurveyInfo with CPA: " + fields[0] +
                    " and IR: " + fields[1] + " and LOI: " + fields[2] + " and SurveyClass: " + fields[3] +
                    " and RewardName: " + fields[4] + " and RewardValue: " + fields[5]);
  int amount = 0;
  if (!ParseRewardValue(fields[5], amount)) return;
  // A reward of no coins or fewer is no reward: nothing is shown as earned.
  if (amount <= 0) {
    Engine::Log::Warning("[SurveyRewardScript] A survey reward of " + std::to_string(amount) + " is not credited");
    return;
  }
  // SURVEY_INFO_FIELDS is 6, so this index is the seventh field. When it is absent the id is
  // cleared, so the credit cannot carry the id of an earlier reward.
  lastTransactionId = fields.size() > SURVEY_INFO_FIELDS ? fields[SURVEY_INFO_FIELDS] : std::string();
  ShowClaimPage();
  Credit(amount, lastTransactionId);
  // The provider's reward name stays in the log: what is credited is the game's own coins, told
  // in the player's language.
  EconomyServices::ShowLongToast(Corvane::Multilanguage::GetWord("survey.earned_coins", std::to_string(amount)));
  // Adds up the surveys completed until surveyClosed resets it: rewards of 20 and 15 show "+ 20"
  // and then "+ 35", while each credit carries only its own amount.
  totalSumOfPollfishSurveyRewardValue += amount;
  if (SurveyRewardCurrencyAmountText)
    SurveyRewardCurrencyAmountText->SetText("+ " + std::to_string(totalSumOfPollfishSurveyRewardValue));
}

void SurveyRewardScript::surveyOpened() {
  HideSurveyRewardPleaseWaitPage();
  // The volume is saved on the first opening only. A second opened event would otherwise save the
  // silent 0 and lose the player's setting.
  if (!musicSilenced) musicVolumeBeforeSurvey = Corvane::AudioController::GetMusicVolume();
  musicSilenced = true;
  Corvane::AudioController::SetMusicVolume(0.0f);
  Engine::Runtime::Current().SetTimeScale(0.0f);
}

// Runs on the closed event, and from OnDisable when a survey is still open. Clearing musicSilenced
// lets the next opening save the volume afresh, and zeroing the total starts the claim page's sum
// again.
void SurveyRewardScript::surveyClosed() {
  HideSurveyRewardPleaseWaitPage();
  // The music comes back at the player's own volume (1 unless they turned it down).
  Corvane::AudioController::SetMusicVolume(musicSilenced ? musicVolumeBeforeSurvey : 1.0f);
  musicSilenced = false;
  Engine::Runtime::Current().SetTimeScale(1.0f);
  totalSumOfPollfishSurveyRewardValue = 0;
}

// Unlike the not-eligible and rejected handlers, this one also raises a page, which
// HideSurveyNotAvailablePage takes down.
void SurveyRewardScript::surveyNotAvailable() {
  SetActive(Survey_Not_Available_Page, true);
  HideSurveyRewardPleaseWaitPage();
  EconomyServices::ShowLongToast(Corvane::Multilanguage::GetWord("survey.not_available"));
}

void SurveyRewardScript::userNotEligible() {
  HideSurveyRewardPleaseWaitPage();
  EconomyServices::ShowLongToast(Corvane::Multilanguage::GetWord("survey.not_eligible"));
}

void SurveyRewardScript::userRejectedSurvey() {
  HideSurveyRewardPleaseWaitPage();
  EconomyServices::ShowLongToast(Corvane::Multilanguage::GetWord("survey.rejected"));
}

// ---------------------------------------------------------------- TheoremReach

void SurveyRewardScript::OnReward(const std::string& quantity) {
  // "N", or "N,TransactionId" when the provider names the reward its server posted back.
  const std::size_t comma = quantity.find(',');
  int amount = 0;
  // Without a comma the position is npos and substr takes the whole text, so "30" and "30,tx9"
  // both give 30.
  if (!ParseRewardValue(quantity.substr(0, comma), amount)) return;
  // The id is everything after the first comma, further commas included.
  lastTransactionId = comma == std::string::npos ? std::string() : quantity.substr(comma + 1);
  if (amount <= 0) {
    Engine::Log::Warning("[SurveyRewardScript] A survey reward of " + std::to_string(amount) + " is not credited");
    return;
  }
  ShowClaimPage();
  Credit(amount, lastTransactionId);
  // Shows this reward alone; the running total belongs to the Pollfish surveys.
  if (SurveyRewardCurrencyAmountText) SurveyRewardCurrencyAmountText->SetText("+ " + std::to_string(amount));
  EconomyServices::ShowLongToast(Corvane::Multilanguage::GetWord("survey.earned_coins", std::to_string(amount)));
}

// Logged only: pages, music and time scale stay as they are.
void SurveyRewardScript::OnRewardCenterOpened() { Engine::Log::Info("TheoremReach OnRewardCenterOpened!"); }

void SurveyRewardScript::OnRewardCenterClosed() { Engine::Log::Info("TheoremReach OnRewardCenterClosed!"); }

// The availability is logged but not stored, and TheoremReachStartSurvey does not depend on it.
void SurveyRewardScript::TheoremReachSurveyAvailable(const std::string& available) {
  Engine::Log::Info("TheoremReach TheoremReachSurveyAvailable: " + available);
}
