/*
 * Runs two independent loops from Start(), both of which report a lost connection through
 * LoadNoConnectionScene(): one fetches the probe page, the other reads the reachability kept by
 * HttpService. Each checks first and waits afterwards, so the first verdict does not wait for an
 * interval.
 */
#include "shell/InternetConnectionCheckScript.h"

#include "platform/net/HttpService.h"
#include "platform/runtime/Log.h"
#include "shell/ConnectionFlow.h"
#include "shell/ProbeRoutine.h"

void InternetConnectionCheckScript::Start() {
  // Must exist before ProbeLoop() starts, which dereferences it without a check.
  probe = MakeConnectionProbe();
  StartCoroutine(ProbeLoop());
  StartCoroutine(ReachabilityPoll());
}

void InternetConnectionCheckScript::OnDestroy() { probe.reset(); }

Engine::Routine InternetConnectionCheckScript::ProbeLoop() {
  while (true) {
    std::size_t bytes = 0;
    Engine::Routine firstProbe = RunProbe(*probe, bytes);
    co_await firstProbe;
    if (Engine::ConnectionProbe::IsConnected(bytes)) {
      Engine::Log::Info("Connected");
    } else {
      Engine::Log::Info("Trying Again For Getting Connection");
      // The retry starts at once, without the interval, so a single failed probe does not open the
      // other scene.
      Engine::Routine secondProbe = RunProbe(*probe, bytes);
      co_await secondProbe;
      if (Engine::ConnectionProbe::IsConnected(bytes)) {
        Engine::Log::Info("Connected");
      } else {
        Engine::Log::Info(" No connection");
        LoadNoConnectionScene("two connection probes in a row got no page");
      }
    }
    // Counted from the end of the check, so a slow probe pushes the next one back instead of
    // overlapping it.
    co_await Engine::WaitForSeconds(PROBE_INTERVAL_SECONDS);
  }
}

Engine::Routine InternetConnectionCheckScript::ReachabilityPoll() {
  while (true) {
    const Engine::Reachability& reachability = Engine::HttpService::Of(Engine::Runtime::Current()).NetworkReachability();
    if (!reachability.IsReachable())
      LoadNoConnectionScene(reachability.ConsecutiveFailures() > 0
                                ? std::to_string(reachability.ConsecutiveFailures()) +
                                      " web requests in a row failed: the network is not reachable"
                                : std::string("the network is not reachable"));
    co_await Engine::WaitForSeconds(REACHABILITY_INTERVAL_SECONDS);
  }
}
