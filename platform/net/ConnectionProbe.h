#pragma once
// The start-up connection check's primitive: one GET of a large public page. It counts as
// connected when more than CONNECTED_THRESHOLD_BYTES bytes of body arrived; the HTTP status
// and transport errors are not looked at (a request that fails before a body arrives has
// downloaded 0 bytes). A probe that never answers ends after its time-out, at most
// MAX_TIMEOUT_SECONDS, as not connected.
//
// The callback runs from IHttpClient::Pump on the main thread. Destroying the probe cancels
// its outstanding requests, so a callback never reaches a destroyed owner. The client must
// outlive the probe.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/net/HttpClient.h"

namespace Engine {

struct ConnectionProbeResult {
  bool connected = false;
  std::size_t downloadedBytes = 0;
  HttpResponse response;
};

class ConnectionProbe {
 public:
  static constexpr std::size_t CONNECTED_THRESHOLD_BYTES = 5000;  // more than this is connected
  static constexpr double MAX_TIMEOUT_SECONDS = 10.0;

  static bool IsConnected(std::size_t downloadedBytes) { return downloadedBytes > CONNECTED_THRESHOLD_BYTES; }

  // timeoutSeconds is clamped to (0, MAX_TIMEOUT_SECONDS].
  ConnectionProbe(IHttpClient& client, std::string url, double timeoutSeconds = MAX_TIMEOUT_SECONDS);
  ~ConnectionProbe();
  ConnectionProbe(const ConnectionProbe&) = delete;
  ConnectionProbe& operator=(const ConnectionProbe&) = delete;

  // Sends one probe; several may be outstanding.
  HttpRequestId Send(std::function<void(const ConnectionProbeResult&)> done);
  // Drops one outstanding probe (its callback never runs); false when it already completed.
  bool Cancel(HttpRequestId id);
  void CancelAll();

  const std::string& Url() const { return url; }
  double TimeoutSeconds() const { return timeoutSeconds; }

 private:
  IHttpClient& client;
  std::string url;
  double timeoutSeconds;
  std::vector<HttpRequestId> outstanding;
};

}  // namespace Engine
