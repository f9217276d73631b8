/*
 * Sends GET requests through a shared HTTP client and judges each by the number of body bytes that
 * arrived. The ids of unfinished requests are kept in outstanding: Send adds one, and completion
 * or cancelling removes it. That list lets the destructor cancel whatever is left, which matters
 * because the callbacks hold a plain pointer to the probe.
 */
#include "platform/net/ConnectionProbe.h"

#include <algorithm>
#include <memory>

namespace Engine {

ConnectionProbe::ConnectionProbe(IHttpClient& client, std::string url, double timeoutSeconds)
    : client(client), url(std::move(url)), timeoutSeconds(timeoutSeconds) {
  // Written as a negated comparison so that NaN is caught too. Zero, negative values, NaN and
  // anything above 10 all become 10, while 3 stays 3.
  if (!(this->timeoutSeconds > 0.0) || this->timeoutSeconds > MAX_TIMEOUT_SECONDS)
    this->timeoutSeconds = MAX_TIMEOUT_SECONDS;
}

ConnectionProbe::~ConnectionProbe() { CancelAll(); }

void ConnectionProbe::CancelAll() {
  for (HttpRequestId id : outstanding) client.Cancel(id);
  outstanding.clear();
}

bool ConnectionProbe::Cancel(HttpRequestId id) {
  // An id that has completed or was never sent from this probe is not in the list, so requests
  // other users made on the same client cannot be cancelled here.
  auto it = std::find(outstanding.begin(), outstanding.end(), id);
  if (it == outstanding.end()) return false;
  outstanding.erase(it);
  return client.Cancel(id);
}

HttpRequestId ConnectionProbe::Send(std::function<void(const ConnectionProbeResult&)> done) {
  HttpRequestOptions options;
  // Connecting can take no longer than the whole request is allowed to.
  options.connectTimeoutSeconds = std::min(options.connectTimeoutSeconds, timeoutSeconds);
  options.totalTimeoutSeconds = timeoutSeconds;
  // The id is known only after Get returns, but the callback never runs before then.
  auto id = std::make_shared<HttpRequestId>(0);
  *id = client.Get(
      url,
      [this, id, done = std::move(done)](const HttpResponse& response) {
        // The id is dropped before done runs, so a Cancel of it from inside done returns false.
        // Nothing touches the probe after done.
        std::erase(outstanding, *id);
        ConnectionProbeResult result;
        result.downloadedBytes = response.BodySize();
        result.connected = IsConnected(result.downloadedBytes);
        result.response = response;
        if (done) done(result);
      },
      options);
  outstanding.push_back(*id);
  return *id;
}

}  // namespace Engine
