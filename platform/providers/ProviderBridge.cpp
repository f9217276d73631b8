#include "platform/providers/ProviderBridge.h"

#include <algorithm>

#include "platform/providers/StandInProviders.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"

namespace Engine::Providers {

ProviderBridge::ProviderBridge(Runtime& runtime) : runtime(runtime) {}

ProviderBridge::~ProviderBridge() = default;

ProviderBridge& ProviderBridge::Of(Runtime& runtime) { return runtime.Service<ProviderBridge>(); }

ProviderBridge& ProviderBridge::Current() { return Of(Runtime::Current()); }

// Ids count up from 1 and are not reused, so an old id can never remove a newer listener.
SubscriptionId ProviderBridge::Listen(const std::string& event, Handler handler) {
  listeners.push_back({++lastId, event, std::move(handler)});
  return lastId;
}

void ProviderBridge::Unlisten(SubscriptionId id) {
  std::erase_if(listeners, [id](const Listener& l) { return l.id == id; });
}

int ProviderBridge::Deliver(const std::string& event, const std::string& argument) {
  // A snapshot: a handler may change the listeners while this delivery runs.
  std::vector<Listener> reached;
  for (const Listener& l : listeners)
    if (l.event == event) reached.push_back(l);
  for (const Listener& l : reached) {
    // Looked up again by id because an earlier handler may have removed this one. If the first of
    // three handlers unlistens the second, two run and the result is still 3; a handler added
    // meanwhile waits for the next delivery.
    const bool stillListening =
        std::any_of(listeners.begin(), listeners.end(), [&](const Listener& now) { return now.id == l.id; });
    if (stillListening && l.handler) l.handler(argument);
  }
  return static_cast<int>(reached.size());
}

bool ProviderBridge::ConsentKnown(const char* what) const {
  // Either answer passes, a refusal included: the optional only has to hold a value.
  if (userConsent) return true;
  Log::Warning(std::string("[Providers] ") + what +
               " refused: the player's data-use answer is not known yet (answer the consent panel first)");
  return false;
}

SurveyProvider& ProviderBridge::Surveys() {
  if (surveyProvider) return *surveyProvider;
  return StandInSurveys();
}

PlaytimeOfferwall& ProviderBridge::Offerwall() {
  if (installedOfferwall) return *installedOfferwall;
  return StandInPlaytime();
}

StandInSurveyProvider& ProviderBridge::StandInSurveys() {
  if (!standInSurveys) standInSurveys = std::make_unique<StandInSurveyProvider>(runtime, *this);
  return *standInSurveys;
}

StandInOfferwall& ProviderBridge::StandInPlaytime() {
  if (!standInOfferwall) standInOfferwall = std::make_unique<StandInOfferwall>(runtime, *this);
  return *standInOfferwall;
}

bool ProviderBridge::StartPollfish(PollfishStart start) {
  if (!ConsentKnown("Pollfish start")) return false;
  // The stored answer replaces whatever the caller filled in; the dereference relies on the check
  // above.
  start.userConsent = *userConsent;
  Surveys().StartPollfish(start);
  return true;
}

bool ProviderBridge::ShowTheoremReach(TheoremReachStart start) {
  if (!ConsentKnown("TheoremReach reward centre")) return false;
  start.userConsent = *userConsent;
  Surveys().ShowTheoremReach(start);
  return true;
}

bool ProviderBridge::InitializePlaytime(PlaytimeStart start) {
  if (!ConsentKnown("Playtime initialisation")) return false;
  start.userConsent = *userConsent;
  Offerwall().Initialize(start);
  return true;
}

bool ProviderBridge::ShowPlaytimeOfferwall() {
  if (!ConsentKnown("Playtime offerwall")) return false;
  Offerwall().ShowOfferwall();
  return true;
}

bool ProviderBridge::RequestPlaytimePayout() {
  if (!ConsentKnown("Playtime payout")) return false;
  Offerwall().RequestPayout();
  return true;
}

}  // namespace Engine::Providers
