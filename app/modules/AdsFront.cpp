// The advertising front exists before any scene can ask for an ad: its object is made at
// start-up and survives every scene change. On the desktop the ads come from the stand-in
// network; a run without a person at the screen (headless or autoplay) gets a simulated
// viewer who watches videos to the end and closes every card, unless the ad settings name one.

#include "app/AppModules.h"
#include "monetization/AdsScript.h"
#include "platform/ads/ConsoliAds.h"
#include "platform/ads/StandInAdNetwork.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"

namespace {

void StartAdsFront(Engine::Runtime& /*runtime*/, const App::AppOptions& options) {
  if (options.headless || options.autoplay) {
    auto* standIn = dynamic_cast<Engine::Ads::StandInAdNetwork*>(Engine::Ads::ConsoliAds::Instance());
    if (standIn && standIn->Options().user == Engine::Ads::StandInAdOptions::User::Person) {
      Engine::Ads::StandInAdOptions adOptions = standIn->Options();
      adOptions.user = Engine::Ads::StandInAdOptions::User::WatchesToEnd;
      standIn->SetOptions(adOptions);
      Engine::Log::Info("[Ads] No one at the screen: the stand-in ads are watched to the end and closed");
    }
  }
  Engine::GameObject::Create("AdsScript")->AddComponent<AdsScript>();
}

}  // namespace

RINGFALL_APP_MODULE("AdsFront", 30, StartAdsFront);
