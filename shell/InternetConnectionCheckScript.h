#pragma once
// Watches the connection while its scene is open: a probe (with one retry) every 15 seconds,
// and the platform's reachability every 3 seconds; either one finding the internet gone opens
// "NoConnectionScene". Both routines start on the component's first frame and end with it.

#include <memory>

#include "platform/net/ConnectionProbe.h"
#include "platform/runtime/Component.h"

class InternetConnectionCheckScript : public Engine::Component {
 public:
  static constexpr double PROBE_INTERVAL_SECONDS = 15.0;
  static constexpr double REACHABILITY_INTERVAL_SECONDS = 3.0;

  void Start() override;
  void OnDestroy() override;

 private:
  Engine::Routine ProbeLoop();
  Engine::Routine ReachabilityPoll();

  std::unique_ptr<Engine::ConnectionProbe> probe;
};
