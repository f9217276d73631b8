#pragma once
// The pages on which the player earns coins with paid surveys: the surveys page with a button
// per provider (Pollfish, as a quick survey or a survey wall, and TheoremReach), the Pollfish
// mode page, a please-wait page while a provider prepares a survey, a not-available page and
// the claim page that shows the coins credited. While a Pollfish survey is open the game
// stands still and the music is silent.
//
// Providers are started through the provider bridge (platform/providers) and their events come
// back to the handlers below by name. Every reward is credited through the backend client's
// durable outbox with the grant source "survey", so a credit that fails on its way is sent
// again, and the backend bounds survey grants by its policy. The provider's own server tells
// the backend about the same reward (its signed postback); the credit names that transaction
// (the survey information's seventh field, or OnReward's "N,TransactionId"), and the backend
// pays it only against the postback.
//
// One per scene; main thread only.

#include <string>
#include <vector>

#include "platform/runtime/Component.h"
#include "platform/runtime/Event.h"

namespace Engine {
class GameObject;
namespace UI {
class Text;
}
}  // namespace Engine

class CurrencyManager;

class SurveyRewardScript : public Engine::Component {
 public:
  static constexpr int SURVEY_INFO_FIELDS = 6;
  static constexpr const char* COINS_CURRENCY = "CO";

  // ---- authored ----
  CurrencyManager* currencyManager = nullptr;  // never set or used
  Engine::GameObject* Survey_Reward_page = nullptr;
  Engine::GameObject* Claim_Survey_Reward_Currency_Page = nullptr;
  Engine::GameObject* Survey_Not_Available_Page = nullptr;
  Engine::GameObject* Survey_Reward_Please_Wait_Page = nullptr;
  Engine::GameObject* Pollfish_Survey_Mode_Page = nullptr;
  Engine::UI::Text* SurveyRewardCurrencyAmountText = nullptr;
  // Provider credentials come from the settings ("pollfishApiKey", "theoremReachApiKey",
  // "tapResearchApiToken" in settings.json's values) when the component wakes.
  std::string apiKeyOfPollfish;
  bool releaseMode = true;
  bool offerwallMode = false;
  bool rewardMode = false;
  int indPadding = -100;
  std::string requestUUID;
  int totalSumOfPollfishSurveyRewardValue = 0;
  bool rewardModePollfishSurvey = false;
  bool offerwallModePollfishSurvey = false;
  static inline std::string apiTokenOfTapResearch;
  std::string theoremReachApiKey;

  // ---- bound to the pages' buttons ----
  void ShowSurveyRewardPage();
  void CloseSurveyRewardPage();
  void ShowPollfishSurveyModePageButton();
  void HidePollfishSurveyModePageButton();
  void PollfishStartQuickSurveyButton();
  void PollfishStartOfferwallSurveyButton();
  void TheoremReachStartSurvey();
  void HideClaimSurveyRewardCurrencyPage();
  void HideSurveyNotAvailablePage();
  void HideSurveyRewardPleaseWaitPage();

  // ---- provider events ----
  void surveyCompleted(const std::string& surveyInfo);
  void surveyOpened();
  void surveyClosed();
  void surveyNotAvailable();
  void userNotEligible();
  void userRejectedSurvey();
  void OnReward(const std::string& quantity);
  void OnRewardCenterOpened();
  void OnRewardCenterClosed();
  void TheoremReachSurveyAvailable(const std::string& available);

  // The transaction id the provider sent with the last reward (empty when none).
  const std::string& LastTransactionId() const { return lastTransactionId; }
  // Keys of the credits this page sent, oldest first (to follow them in the outbox).
  const std::vector<std::string>& CreditKeys() const { return creditKeys; }

  // Parses a decimal integer as the providers write it: white space around it and a leading
  // sign allowed; nothing else. False for anything that is not a whole number of int range.
  static bool ParseRewardValue(const std::string& text, int& value);
  // Coin confetti and the coin sound once the backend applied the credit `key`; if it has not
  // within a few seconds, the player is told the coins are on their way instead.
  static Engine::Routine CelebrateWhenCredited(std::string key, int amount);

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void PreparePollfishStart();
  void ShowClaimPage();
  void Credit(int amount, const std::string& transactionId);

  std::vector<Engine::SubscriptionId> listening;
  std::string lastTransactionId;
  std::vector<std::string> creditKeys;
  bool musicSilenced = false;
  float musicVolumeBeforeSurvey = 1.0f;
};
