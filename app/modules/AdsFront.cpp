// The advertising front exists before any scene can ask for an ad: its object is made at
// start-up and survives every scene change. On the desktop the ads come from the stand-in
// network; a run without a person at the screen (headless or autoplay) gets a simulated
// viewer who watches videos to the end and closes every card, unless the ad settings name one.
//
// The front waits for the player's data-use answer (the consent scene) before it starts the ad
// network. A run on the simulated clock or played by the autoplay has nobody to give that
// answer: when the consent panel has been on screen for CONSENT_STAND_IN_SECONDS (or a scene
// other than the consent scene was opened first), consent is refused for that run only, and
// nothing is stored.
//
// The stand-in ad network's server side runs on the backend ("standInAdsUrl", set by the
// embedded backend): each rewarded video watched to its end is reported there, and that
// server sends the backend the signed reward callback that proves the video.
//
// The stand-in survey and offerwall providers post their rewards to the backend's postback
// address with the shared secret, both from the settings ("surveyPostbackUrl",
// "surveyPostbackSecret"; the embedded backend sets them).

#include <cctype>
#include <functional>

#include <fmt/format.h>

#include "app/AppModules.h"
#include "app/AppRunner.h"
#include "app/scenes/HouseCreativePainter.h"
#include "app/scenes/ShippedAdsData.h"
#include "monetization/AdsScript.h"
#include "platform/ads/ConsoliAds.h"
#include "platform/ads/StandInAdNetwork.h"
#include "platform/device/ServiceSettings.h"
#include "platform/net/HttpService.h"
#include "platform/providers/ProviderBridge.h"
#include "platform/providers/StandInProviders.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "services/AdsData.h"
#include "services/GDPRController.h"

namespace {

constexpr double CONSENT_STAND_IN_SECONDS = 1.0;
// How long a rewarded video's report to the stand-in network's server may take (network clock).
constexpr double REPORT_TIMEOUT_SECONDS = 10.0;

// Answers the consent question for a run with nobody at the screen.
class ConsentStandIn : public Engine::Component {
 public:
  std::shared_ptr<Corvane::AdsData> adsSettings;

  void Update() override {
    if (Corvane::GDPRController::ConsentFor(adsSettings.get())) {
      Engine::GameObject::Destroy(&gameObject());
      return;
    }
    auto* panel = Engine::Runtime::Current().FindObjectOfType<Corvane::GDPRController>();
    const double now = Engine::Runtime::Current().RealTime();
    if (!panel) {
      // Started in another scene: the question never comes up in this run.
      if (Engine::Runtime::Current().ActiveScene().Name() != App::CONSENT_SCENE)
        Corvane::GDPRController::RecordAnswerForThisRun(false);
      return;
    }
    if (!panel->PanelShown()) {
      shownSince = -1.0;
      return;
    }
    if (shownSince < 0.0) shownSince = now;
    if (now - shownSince >= CONSENT_STAND_IN_SECONDS) panel->AnswerForThisRun(false);
  }

 private:
  double shownSince = -1.0;
};

std::string Value(const char* key) {
  const auto& values = Engine::ServiceSettings::Current().values;
  auto it = values.find(key);
  return it == values.end() ? std::string() : it->second;
}

// Percent-encodes one query value (the ids are letters and digits; anything else is escaped).
std::string QueryValue(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.')
      out += static_cast<char>(c);
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

void ReportRewardedVideos(Engine::Runtime& runtime, Engine::Ads::StandInAdNetwork& network, std::string url) {
  Engine::HttpService& http = Engine::HttpService::Of(runtime);
  network.SetRewardReporter([&http, url](const Engine::Ads::StandInAdNetwork::RewardReport& report,
                                         std::function<void()> answered) {
    const std::string target = fmt::format("{}?user_id={}&custom_data={}&ad_unit={}", url,
                                           QueryValue(report.verification.userId),
                                           QueryValue(report.verification.customData), Engine::Ads::ToString(report.placement));
    // The video completes once this is answered: a server that does not answer soon is given up.
    Engine::HttpRequestOptions quick;
    quick.connectTimeoutSeconds = REPORT_TIMEOUT_SECONDS;
    quick.totalTimeoutSeconds = REPORT_TIMEOUT_SECONDS;
    http.Client().Get(target, [answered, reward = report.verification.customData](
                                                              const Engine::HttpResponse& response) {
      if (!response.ok || (response.status != 200 && response.status != 202))
        Engine::Log::Warning(fmt::format("[Ads] The stand-in network's server did not take video {} ({})", reward,
                                         response.ok ? "HTTP " + std::to_string(response.status) + ": " + response.body
                                                     : response.error));
      answered();
    }, quick);
  }, [&http] { return http.Now(); });
}

void StartAdsFront(Engine::Runtime& runtime, const App::AppOptions& options) {
  const bool nobodyAtTheScreen = options.headless || options.autoplay;
  if (nobodyAtTheScreen) {
    auto* standIn = dynamic_cast<Engine::Ads::StandInAdNetwork*>(Engine::Ads::ConsoliAds::Instance());
    if (standIn && standIn->Options().user == Engine::Ads::StandInAdOptions::User::Person) {
      Engine::Ads::StandInAdOptions adOptions = standIn->Options();
      adOptions.user = Engine::Ads::StandInAdOptions::User::WatchesToEnd;
      standIn->SetOptions(adOptions);
      Engine::Log::Info("[Ads] No one at the screen: the stand-in ads are watched to the end and closed");
    }
  }
  // The stand-in's house creatives look like the rest of the game.
  if (auto* standIn = dynamic_cast<Engine::Ads::StandInAdNetwork*>(Engine::Ads::ConsoliAds::Instance())) {
    standIn->SetCreativePainter(App::PaintHouseCreative);
    if (std::string url = Value("standInAdsUrl"); !url.empty()) ReportRewardedVideos(runtime, *standIn, url);
  }

  std::shared_ptr<Corvane::AdsData> adsSettings = App::MakeShippedAdsData();
  if (nobodyAtTheScreen || options.ManualClock()) {
    Engine::GameObject* answer = Engine::GameObject::Create("ConsentStandIn");
    Engine::GameObject::DontDestroyOnLoad(answer);
    answer->AddComponent<ConsentStandIn>()->adsSettings = adsSettings;
  }

  auto& bridge = Engine::Providers::ProviderBridge::Of(runtime);
  for (Engine::Providers::StandInProviderOptions* providerOptions :
       {&bridge.StandInSurveys().Options(), &bridge.StandInPlaytime().Options()}) {
    providerOptions->postbackUrl = Value("surveyPostbackUrl");
    providerOptions->postbackSecret = Value("surveyPostbackSecret");
  }

  Engine::GameObject::Create("AdsScript")->AddComponent<AdsScript>()->adsSettings = std::move(adsSettings);
}

}  // namespace

RINGFALL_APP_MODULE("AdsFront", 30, StartAdsFront);
