/*
 * Asks a web service for the player's country and keeps the name and code for other code to read.
 * Start picks the address and sends one GET, Answered checks and unpacks the reply, and both can
 * set the finished flag, which says only that the look-up is over. Success shows in the two
 * optionals: they are filled together or stay unset.
 */
#include "monetization/IpAddressLocater.h"

#include <nlohmann/json.hpp>

#include "platform/device/ServiceSettings.h"
#include "platform/net/HttpService.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"

void IpAddressLocater::Start() {
  if (OriginalJsonSite.empty()) OriginalJsonSite = Engine::ServiceSettings::Current().geolocationUrl;
  if (OriginalJsonSite.empty()) {
    Engine::Log::Warning("[IpAddressLocater] No geolocation address is set (geolocationUrl in settings.json); the "
                         "country stays unknown");
    // Without an address there is nothing to wait for, so the look-up counts as finished and code
    // polling Finished() does not hang.
    finished = true;
    return;
  }
  request = Engine::HttpService::Of(runtime()).Client().Get(
      OriginalJsonSite, [this](const Engine::HttpResponse& response) { Answered(response); });
}

void IpAddressLocater::OnDestroy() {
  // The callback captures this, so a request still under way has to be cancelled before the
  // component goes.
  if (request != 0 && !finished) Engine::HttpService::Of(runtime()).Client().Cancel(request);
}

void IpAddressLocater::Answered(const Engine::HttpResponse& response) {
  // Set before the checks, so that each early return below still ends the look-up.
  finished = true;
  if (!response.ok || response.status < 200 || response.status >= 300) {
    Engine::Log::Info(response.ok ? "[IpAddressLocater] The geolocation service answered HTTP " +
                                        std::to_string(response.status) + "; the country stays unknown"
                                  : "[IpAddressLocater] The geolocation service did not answer (" + response.error +
                                        "); the country stays unknown");
    return;
  }
  JsonDataString = response.body;
  // With exceptions turned off, malformed text gives a discarded value; is_object() is then false
  // and both texts come back unset.
  auto json = nlohmann::json::parse(JsonDataString, nullptr, false);
  auto text = [&](const char* member) -> std::optional<std::string> {
    if (!json.is_object()) return std::nullopt;
    auto it = json.find(member);
    if (it == json.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto country = text("country");
  auto code = text("countryCode");
  // An answer with "country" but no "countryCode" leaves both members unset.
  if (!country || !code) {
    Engine::Log::Warning("[IpAddressLocater] The geolocation answer lacks the texts \"country\" and \"countryCode\"; "
                         "the country stays unknown");
    return;
  }
  userCountry = std::move(country);
  userCountryCode = std::move(code);
  Engine::Log::Info("BBBB" + *userCountryCode);
}
