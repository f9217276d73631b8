#pragma once
// The game scene's controller of the app-level screens that are not part of play: the remote
// settings and the forced-update screen, the one-time data-use consent, the privacy and terms
// links, the native banner's moves out of the way and back, and the rating prompts.
//
// There are two rating prompts: a normal one, and an incentivized one that pays
// RATING_REWARD_COINS. A rating counts only when the player stayed away from the app (in the
// store) long enough: NORMAL_RATING_SECONDS for the normal prompt, INCENTIVIZE_RATING_SECONDS
// for the incentivized one. The time away runs from the app's pause to its focus coming back,
// on the device's clock (Engine::LocalClock); the check waits STORE_VISIT_WAIT_SECONDS of game
// time after the click, and game time stands still while the app is in the background.
//
// Rating grants go through the backend client's durable outbox: the "RS" marker without a
// grant source, the coins with the source "rating". The backend pays each once per player. The
// success toast and the confetti wait for the backend to have applied the coins; a refusal is
// told by the backend client, so a failure never reads as a success.
//
// One per game scene (rebuilt with every level); other code finds it as the single component
// of its type. Main thread only.

#include <array>
#include <string>

#include <glm/glm.hpp>

#include "gameplay/GamePorts.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/Event.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/LocalClock.h"
#include "platform/runtime/Ref.h"
#include "platform/runtime/Routine.h"

class MyGameControllerScript;

class MyGameSystemController : public Engine::Component, public GamePorts::RatingPrompt {
 public:
  static constexpr std::array<int, 8> RATING_LEVELS{7, 10, 15, 20, 25, 30, 35, 40};
  static constexpr int INCENTIVIZE_FROM_LEVEL = 10;
  static constexpr double NORMAL_RATING_SECONDS = 10.0;
  static constexpr double INCENTIVIZE_RATING_SECONDS = 20.0;
  static constexpr float STORE_VISIT_WAIT_SECONDS = 1.0f;
  static constexpr int RATING_REWARD_COINS = 500;
  static constexpr int RATING_MARKER_AMOUNT = 100;
  static constexpr int RATED_MARKER_BALANCE = 100;  // an "RS" balance of this or more: rated
  static constexpr glm::vec2 NATIVE_AD_HIDDEN_POSITION{30.0f, -1000.0f};
  static constexpr glm::vec2 NATIVE_AD_SHOWN_POSITION{30.0f, 360.0f};
  static constexpr const char* DATA_CONCENT_KEY = "IsAcceptedDataConcentScreenKey";
  static constexpr const char* NATIVE_AD_TAG = "MyConsoliAdsNativeBannerAd";
  // The toast of a credited rating reward: the word of this key with the reward in its "{0}".
  static constexpr const char* CREDITED_TOAST_KEY = "toast.rating_credited";
  // That toast in the current language.
  static std::string CreditedToast();

  // The remote keys of the remote-driven fields (the title data's names).
  struct RemoteKeys {
    static constexpr const char* FORCE_UPDATE = "AppForceUpdate";
    static constexpr const char* LATEST_VERSION = "AppLatestVersion";
    static constexpr const char* PACKAGE_NAME = "AppPackageName";
    static constexpr const char* PRIVACY_POLICY_LINK = "AppPrivacyPolicyLink";
    static constexpr const char* TERMS_OF_SERVICE_LINK = "AppTermsOfServiceLink";
    static constexpr const char* FEEDBACK_EMAIL = "AppFeedbackEmail";
    static constexpr const char* INCENTIVIZE_RATING = "IncentivizeRating";
    static constexpr const char* FORCE_INCENTIVIZE_RATING = "ForceIncentivizeRating";
  };

  // ---- remote-driven settings (authored starting values; the remote settings write them) ----
  bool AppForceUpdate = false;
  std::string AppLatestVersion = "1.0.0";
  std::string AppPackageName;
  std::string AppPrivacyPolicyLink;
  std::string AppTermsOfServiceLink;
  std::string AppFeedbackEmail;
  bool IncentivizeRating = true;
  bool ForceIncentivizeRating = false;

  // ---- screens (authored) ----
  Engine::GameObject* DataConcentScreen = nullptr;
  Engine::GameObject* AppUpdateScreen = nullptr;
  Engine::GameObject* NormalRatingScreen = nullptr;
  Engine::GameObject* IncentivizeRatingScreen = nullptr;
  Engine::GameObject* FailedToGetIncentivizeRatingCoinsPage = nullptr;

  // ---- called by other parts ----
  void GetCurrentLevelForShowRatingScreen(int currentLevelIndex) override;
  void ShowRatingScreenFunction();
  void ShowRatingScreen() { ShowRatingScreenFunction(); }

  // ---- button targets ----
  void AcceptDataConcentScreenContinueButton();
  void PrivacyPolicyTextButton();
  void TermsOfServiceTextButton();
  void AppUpdateButton();
  void OpenRatingPageButton();
  void NormalRatingRateNowButton();
  void IncentivizeRatingRateNowButton();
  void NotNowButton();
  void HideFailedToGetIncentivizeRatingCoinsPage();
  void ChangeNativeAdPosition();
  void RestoreNativeAdPosition();
  void InvokeRemoteSettings();

  // ---- handlers ----
  void RemoteSettingsUpdateCompleted(bool wasUpdatedFromServer, bool settingsChanged, int serverResponse);
  void OnApplicationPause(bool paused) override;
  void OnApplicationFocus(bool focused) override;

  // ---- state, for tests and diagnostics ----
  int CurrentLevelForShowRatingScreen() const { return currentLevelForShowRatingScreen; }
  double NormalRatingMinimizedSeconds() const { return normalRatingMinimizedSeconds; }
  double IncentivizeRatingMinimizedSeconds() const { return incentivizeRatingMinimizedSeconds; }
  bool MeasuringNormalRating() const { return checkNormalRatingRateNowButtonIsClicked; }
  bool MeasuringIncentivizeRating() const { return checkIncentivizeRatingRateNowButtonIsClicked; }
  MyGameControllerScript* GameControllerScript() const { return myGameControllerScript.Get(); }

  // ---- lifecycle ----
  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void OnDisable() override;

 private:
  void ApplyRemoteSettings();
  void UpdateCheck();
  void ShowDataConcentScreenIfNeeded();
  void OpenLink(const std::string& link, const std::string& defaultPage, const char* what);
  Engine::Routine NormalRatingRoutine();
  Engine::Routine IncentivizeRatingRoutine();
  Engine::Routine CelebrateWhenCredited(std::string creditKey);
  static void SetActive(Engine::GameObject* screen, bool active);
  double Now() const;

  int currentLevelForShowRatingScreen = 0;
  bool checkNormalRatingRateNowButtonIsClicked = false;
  bool checkIncentivizeRatingRateNowButtonIsClicked = false;
  double normalRatingLastMinimize = Engine::LocalClock::EARLIEST;
  double incentivizeRatingLastMinimize = Engine::LocalClock::EARLIEST;
  double normalRatingMinimizedSeconds = 0.0;
  double incentivizeRatingMinimizedSeconds = 0.0;
  Engine::Ref<MyGameControllerScript> myGameControllerScript;
  Engine::EventSubscription inventoryLoaded;
  Engine::EventSubscription remoteSettingsCompleted;
};
