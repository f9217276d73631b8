#include "shell/ProbeRoutine.h"

#include <memory>

#include "platform/net/HttpService.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"

Engine::Routine RunProbe(Engine::ConnectionProbe& probe, std::size_t& downloadedBytes) {
  struct Outcome {
    bool done = false;
    std::size_t bytes = 0;
  };
  auto outcome = std::make_shared<Outcome>();
  // The network's clock, not the frame clock: a simulated run's frames may cover ten seconds in
  // a few milliseconds of real time.
  Engine::HttpService& network = Engine::HttpService::Of(Engine::Runtime::Current());
  const double deadline = network.Now() + probe.TimeoutSeconds();
  const Engine::HttpRequestId id = probe.Send([outcome](const Engine::ConnectionProbeResult& result) {
    outcome->done = true;
    outcome->bytes = result.downloadedBytes;
  });
  // A named awaiter, not a temporary: GCC 12 destroys a temporary of a co_await expression a
  // second time when the routine is stopped while it waits there.
  Engine::WaitUntil answered([outcome, deadline, &network] { return outcome->done || network.Now() >= deadline; });
  co_await answered;
  if (!outcome->done) {
    probe.Cancel(id);
    Engine::Log::Warning("[ConnectionProbe] No answer from the probe page in time");
  }
  downloadedBytes = outcome->done ? outcome->bytes : 0;
}
