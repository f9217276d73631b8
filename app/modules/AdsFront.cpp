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
// The stand-in survey and offerwall providers post their rewards to the backend's postback
// address with the shared secret, both from the settings ("surveyPostbackUrl",
// "surveyPostbackSecret"; the embedded backend sets them).

#include "app/AppModules.h"
#include "app/AppRunner.h"
#include "app/scenes/HouseCreativePainter.h"
#include "app/scenes/ShippedAdsData.h"
#include "monetization/AdsScript.h"
#include "platform/ads/ConsoliAds.h"
#include "platform/ads/StandInAdNetwork.h"
#include "platform/device/ServiceSettings.h"
#include "platform/providers/ProviderBridge.h"
#include "platform/providers/StandInProviders.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "services/AdsData.h"
#include "services/GDPRController.h"

namespace {

constexpr double CONSENT_STAND_IN_SECONDS = 1.0;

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
  if (auto* standIn = dynamic_cast<Engine::Ads::StandInAdNetwork*>(Engine::Ads::ConsoliAds::Instance()))
    standIn->SetCreativePainter(App::PaintHouseCreative);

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
