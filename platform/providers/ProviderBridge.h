#pragma once
// The boundary to the survey and offerwall providers (Pollfish, TheoremReach, the Adjoe
// Playtime offerwall). The game starts a provider through the bridge and hears from it only
// through events delivered by name, each with one text argument in the provider's own format:
//
//   Pollfish      surveyCompleted(surveyInfo)  "CPA,IR,LOI,SurveyClass,RewardName,RewardValue[,...]"
//                 surveyOpened() surveyClosed() surveyNotAvailable() userNotEligible()
//                 userRejectedSurvey()
//   TheoremReach  OnReward(quantity)  coins as decimal text
//                 OnRewardCenterOpened() OnRewardCenterClosed()
//                 TheoremReachSurveyAvailable(available)  "true" or "false"
//   Playtime      AdjoeInitialisationSuccess()  AdjoeInitialisationError(message)
//                 AdjoeOfferwallClosed()  AdjoePayoutSuccess(coins)  "N" or "N,TransactionId"
//                 AdjoePayoutError(message)
//
// A provider's own servers tell the game's backend about each reward with a server-to-server
// postback (see StandInProviders.h for the stand-in's); the events above are only what the app
// shows. Handlers are called on the main thread, in the order they listened.
//
// No provider is started before the player's data-use answer is known (SetUserConsent): a start
// before it is refused and logged, so nothing reaches a provider without the answer.
//
// One bridge per runtime (a runtime service). Providers are the desktop stand-ins unless a
// device build installs its integrations.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/Event.h"

namespace Engine {
class Runtime;
}

namespace Engine::Providers {

namespace Events {
inline constexpr const char* SURVEY_COMPLETED = "surveyCompleted";
inline constexpr const char* SURVEY_OPENED = "surveyOpened";
inline constexpr const char* SURVEY_CLOSED = "surveyClosed";
inline constexpr const char* SURVEY_NOT_AVAILABLE = "surveyNotAvailable";
inline constexpr const char* USER_NOT_ELIGIBLE = "userNotEligible";
inline constexpr const char* USER_REJECTED_SURVEY = "userRejectedSurvey";
inline constexpr const char* ON_REWARD = "OnReward";
inline constexpr const char* ON_REWARD_CENTER_OPENED = "OnRewardCenterOpened";
inline constexpr const char* ON_REWARD_CENTER_CLOSED = "OnRewardCenterClosed";
inline constexpr const char* SURVEY_AVAILABLE = "TheoremReachSurveyAvailable";
inline constexpr const char* ADJOE_INIT_SUCCESS = "AdjoeInitialisationSuccess";
inline constexpr const char* ADJOE_INIT_ERROR = "AdjoeInitialisationError";
inline constexpr const char* ADJOE_OFFERWALL_CLOSED = "AdjoeOfferwallClosed";
inline constexpr const char* ADJOE_PAYOUT_SUCCESS = "AdjoePayoutSuccess";
inline constexpr const char* ADJOE_PAYOUT_ERROR = "AdjoePayoutError";
}  // namespace Events

// What a Pollfish start is given.
struct PollfishStart {
  std::string apiKey;
  bool releaseMode = true;
  bool offerwallMode = false;
  bool rewardMode = false;
  int indPadding = -100;
  std::string requestUUID;  // the player's backend account id
  bool userConsent = false;
};

struct TheoremReachStart {
  std::string apiKey;
  std::string userId;
  bool userConsent = false;
};

struct PlaytimeStart {
  std::string sdkHash;
  std::string userId;
  bool userConsent = false;
};

class SurveyProvider {
 public:
  virtual ~SurveyProvider() = default;
  virtual void StartPollfish(const PollfishStart& start) = 0;
  virtual void ShowTheoremReach(const TheoremReachStart& start) = 0;
};

class PlaytimeOfferwall {
 public:
  virtual ~PlaytimeOfferwall() = default;
  virtual void Initialize(const PlaytimeStart& start) = 0;
  virtual void ShowOfferwall() = 0;
  // Asks for the coins earned since the last payout; answers with a payout event.
  virtual void RequestPayout() = 0;
};

class StandInSurveyProvider;
class StandInOfferwall;

class ProviderBridge {
 public:
  using Handler = std::function<void(const std::string& argument)>;

  explicit ProviderBridge(Runtime& runtime);
  ~ProviderBridge();
  ProviderBridge(const ProviderBridge&) = delete;
  ProviderBridge& operator=(const ProviderBridge&) = delete;

  static ProviderBridge& Of(Runtime& runtime);
  // The live runtime's bridge.
  static ProviderBridge& Current();

  // ---- events by name ----
  SubscriptionId Listen(const std::string& event, Handler handler);
  void Unlisten(SubscriptionId id);
  // Calls every handler of `event` with `argument`; returns how many there were. A handler
  // may listen or unlisten while it runs (the others of this delivery still run).
  int Deliver(const std::string& event, const std::string& argument = {});

  // ---- consent ----
  void SetUserConsent(bool consent) { userConsent = consent; }
  std::optional<bool> UserConsent() const { return userConsent; }

  // ---- starts (refused, with a log line, before the consent answer is known) ----
  bool StartPollfish(PollfishStart start);
  bool ShowTheoremReach(TheoremReachStart start);
  bool InitializePlaytime(PlaytimeStart start);
  bool ShowPlaytimeOfferwall();
  bool RequestPlaytimePayout();

  // ---- providers: the stand-ins unless another one is installed (the caller keeps it) ----
  void InstallSurveyProvider(SurveyProvider* provider) { surveyProvider = provider; }
  void InstallOfferwall(PlaytimeOfferwall* offerwall) { installedOfferwall = offerwall; }
  StandInSurveyProvider& StandInSurveys();
  StandInOfferwall& StandInPlaytime();

 private:
  bool ConsentKnown(const char* what) const;
  SurveyProvider& Surveys();
  PlaytimeOfferwall& Offerwall();

  struct Listener {
    SubscriptionId id;
    std::string event;
    Handler handler;
  };
  Runtime& runtime;
  std::vector<Listener> listeners;
  SubscriptionId lastId = 0;
  std::optional<bool> userConsent;
  SurveyProvider* surveyProvider = nullptr;
  PlaytimeOfferwall* installedOfferwall = nullptr;
  std::unique_ptr<StandInSurveyProvider> standInSurveys;
  std::unique_ptr<StandInOfferwall> standInOfferwall;
};

}  // namespace Engine::Providers
