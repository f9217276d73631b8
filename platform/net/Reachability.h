#pragma once
// Network reachability as the platform reports it, derived from the outcomes of the last
// requests: any answer from a server means reachable; FAILURES_TO_UNREACHABLE transport
// failures in a row (no connection, name resolution, time-out) mean not reachable.
// Attach it to a CurlHttpClient to feed it every outcome, or feed it yourself.

#include "platform/net/HttpClient.h"

namespace Engine {

enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

class Reachability {
 public:
  static constexpr int FAILURES_TO_UNREACHABLE = 2;

  // Until something says otherwise the network counts as reachable, as on a desktop with a
  // network interface.
  NetworkReachability Status() const { return status; }
  bool IsReachable() const { return status != NetworkReachability::NotReachable; }

  void Observe(const HttpResponse& response);
  // For tools and tests (and an explicit "offline" switch): sets the status at once.
  void SetStatus(NetworkReachability value);

  int ConsecutiveFailures() const { return failures; }

 private:
  NetworkReachability status = NetworkReachability::ReachableViaLocalAreaNetwork;
  int failures = 0;
};

}  // namespace Engine
