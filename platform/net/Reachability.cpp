/*
 * Turns request outcomes into a reachability status: one answer clears the failure count, and with
 * a limit of 2 the second failure in a row flips it.
 */
#include "platform/net/Reachability.h"

namespace Engine {

void Reachability::Observe(const HttpResponse& response) {
  if (response.ok) {
    failures = 0;
    status = NetworkReachability::ReachableViaLocalAreaNetwork;
    return;
  }
  if (++failures >= FAILURES_TO_UNREACHABLE) status = NetworkReachability::NotReachable;
}

void Reachability::SetStatus(NetworkReachability value) {
  status = value;
  failures = 0;
}

}  // namespace Engine
