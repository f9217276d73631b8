#pragma once
// The desktop stand-ins of the survey providers and the Playtime offerwall: small providers of
// our own, drawn with the interface toolkit above the game, that behave as the real ones do
// toward the game (events by name, in the providers' formats) and toward its backend (a
// server-to-server postback for every reward).
//
// Survey (Pollfish): a start opens a short survey of QUESTION_COUNT questions a moment later
// (surveyOpened); answering the last one completes it (surveyCompleted with the survey
// information, a seventh field carrying the transaction id) once its postback was answered; its close
// button ends it (surveyClosed). In offerwall mode a list of two surveys comes first. With
// surveysAvailable off a start answers surveyNotAvailable instead.
// TheoremReach: the reward centre opens (TheoremReachSurveyAvailable, OnRewardCenterOpened),
// holds one short survey whose end pays OnReward ("N,TransactionId", after its postback), and
// closes (OnRewardCenterClosed).
// Playtime: Initialize answers AdjoeInitialisationSuccess a moment later (an empty SDK hash:
// AdjoeInitialisationError); the offerwall lists OFFERS, and playing one reports its minutes
// and adds its coins; closing the wall raises AdjoeOfferwallClosed; RequestPayout pays what
// was earned since the last payout (AdjoePayoutSuccess "N,TransactionId", after its postback).
//
// The postback is a GET of the configured address with query parameters, as survey networks
// send them (values percent-encoded, in this order):
//   tx_id     the reward's transaction id (32 lower-case hex digits, unique per reward)
//   user_id   the player's backend account id the provider was started with
//   reward    coins, a decimal integer
//   provider  "pollfish", "theoremreach" or "adjoe"
//   ts        Unix seconds when the reward was made
//   sig       lower-case hex HMAC-SHA256, keyed with the shared secret, of the query text
//             before "&sig=" exactly as sent
// Surveys post to postbackUrl + "/survey", the offerwall to postbackUrl + "/offerwall". With no
// address or no secret the postback is skipped and logged (the reward is still delivered, at
// once). A reward is delivered only after the backend answered its postback, as a provider's SDK
// reports a reward its server has already posted, so the game's credit never overtakes it.
//
// All timing runs on the runtime's real-time clock (a survey pauses the game clock).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/providers/ProviderBridge.h"
#include "platform/runtime/Ref.h"

namespace Engine {
class GameObject;
class Runtime;
class Transform;
namespace UI {
class Button;
class Text;
}  // namespace UI
}  // namespace Engine

namespace Engine::Providers {

struct StandInProviderOptions {
  double openSeconds = 0.5;        // real seconds from a start to the provider's page
  bool surveysAvailable = true;
  int pollfishReward = 120;        // coins of one quick survey
  std::string rewardName = "Coins";
  int theoremReachReward = 75;
  std::string postbackUrl;         // the backend's postback folder; empty: no postback
  std::string postbackSecret;      // the shared secret (a setting; never logged)
};

// The postback's signature: lower-case hex HMAC-SHA256 of `query` keyed with `secret`.
std::string PostbackSignature(std::string_view secret, std::string_view query);
// The postback's query text with its signature appended.
std::string PostbackQuery(const std::string& transactionId, const std::string& userId, int reward,
                          const std::string& provider, std::int64_t unixSeconds, std::string_view secret);

// One card of a stand-in provider on screen.
class StandInProviderScreen {
 public:
  static constexpr int SORTING_ORDER = 32050;  // above the game, under the ad network's cards

  explicit StandInProviderScreen(Runtime& runtime) : runtime(runtime) {}
  // A full-screen page with a titled card; returns the card's transform.
  Transform* Open(const std::string& name, const std::string& title, const std::string& brand);
  void Close();
  bool IsOpen() const { return static_cast<bool>(root); }
  // Buttons of the card on screen, by label, for tests and the autoplay.
  UI::Button* FindButton(const std::string& label) const;
  GameObject* Root() const { return root.Get(); }

  UI::Text* Line(Transform* card, const std::string& name, const std::string& text, float y, float size, bool bold);
  UI::Button* Choice(Transform* card, const std::string& label, float y, bool primary);

 private:
  Runtime& runtime;
  Ref<GameObject> root;
};

class StandInSurveyProvider : public SurveyProvider {
 public:
  static constexpr int QUESTION_COUNT = 3;

  StandInSurveyProvider(Runtime& runtime, ProviderBridge& bridge);
  ~StandInSurveyProvider() override;

  void StartPollfish(const PollfishStart& start) override;
  void ShowTheoremReach(const TheoremReachStart& start) override;

  StandInProviderOptions& Options() { return options; }

  enum class Stage { None, Opening, Choosing, Question, Done };
  Stage CurrentStage() const { return stage; }
  int QuestionIndex() const { return question; }
  // What the person at the screen does, as the buttons do it.
  void ChooseSurvey(int index);  // offerwall mode's list
  void Answer(int choice);       // the current question
  void Close();                  // the close button
  StandInProviderScreen& Screen() { return screen; }
  // Transaction ids of the rewards made so far, oldest first.
  const std::vector<std::string>& Transactions() const { return transactions; }

 private:
  enum class Kind { Pollfish, TheoremReach };
  void Pump();
  void ShowStage();
  void Complete();

  Runtime& runtime;
  ProviderBridge& bridge;
  StandInProviderOptions options;
  StandInProviderScreen screen;
  std::uint64_t pumpSystem = 0;
  Kind kind = Kind::Pollfish;
  Stage stage = Stage::None;
  double openAt = 0;
  bool offerwallMode = false;
  int question = 0;
  int reward = 0;
  std::string userId;
  std::vector<std::string> transactions;
  std::shared_ptr<int> alive = std::make_shared<int>(0);  // postback answers after it is gone do nothing
};

class StandInOfferwall : public PlaytimeOfferwall {
 public:
  struct Offer {
    std::string app;
    int minutes;
    int coins;
  };
  static const std::vector<Offer>& Offers();

  StandInOfferwall(Runtime& runtime, ProviderBridge& bridge);
  ~StandInOfferwall() override;

  void Initialize(const PlaytimeStart& start) override;
  void ShowOfferwall() override;
  void RequestPayout() override;

  StandInProviderOptions& Options() { return options; }
  bool Initialized() const { return initialized; }
  bool WallOpen() const { return screen.IsOpen(); }
  // The person at the screen plays an offer (its minutes are reported, its coins earned).
  void Play(int offer);
  void Close();
  int MinutesPlayed() const { return minutesPlayed; }
  int UnpaidCoins() const { return unpaid; }
  StandInProviderScreen& Screen() { return screen; }
  const std::vector<std::string>& Transactions() const { return transactions; }

 private:
  void Pump();
  void Draw();

  Runtime& runtime;
  ProviderBridge& bridge;
  StandInProviderOptions options;
  StandInProviderScreen screen;
  std::uint64_t pumpSystem = 0;
  bool initializing = false;
  bool initialized = false;
  double readyAt = 0;
  std::string sdkHash;
  std::string userId;
  std::vector<bool> played;
  int minutesPlayed = 0;
  int unpaid = 0;
  std::vector<std::string> transactions;
  std::shared_ptr<int> alive = std::make_shared<int>(0);
};

}  // namespace Engine::Providers
