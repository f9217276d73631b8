#pragma once
// Looks up the player's country once per scene start, so that a payout request can carry it:
// a plain GET to OriginalJsonSite (a public IP-geolocation service, or the local backend's
// /geolocation), whose JSON answer holds "country" and "countryCode". One look-up, no retry;
// a failed one leaves the country unset (and the payout request carries an empty country).
//
// The answer comes back on the main thread through the game's HTTP client; destroying the
// component drops a look-up still on its way. The IP address itself is never seen or logged.

#include <optional>
#include <string>

#include "platform/net/HttpClient.h"
#include "platform/runtime/Component.h"

class IpAddressLocater : public Engine::Component {
 public:
  std::string JsonDataString;    // body of the last successful answer; empty at first
  std::string OriginalJsonSite;  // authored: the service's address (empty: the settings' geolocationUrl)
  std::optional<std::string> userCountry;
  std::optional<std::string> userCountryCode;

  void Start() override;
  void OnDestroy() override;

  // Whether the look-up has come back (well or not).
  bool Finished() const { return finished; }

 private:
  void Answered(const Engine::HttpResponse& response);

  Engine::HttpRequestId request = 0;
  bool finished = false;
};
