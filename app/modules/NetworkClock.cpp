// Runs with a simulated frame clock (--headless, --no-render) tick far faster or slower than the
// wall clock; the network does not. Their time-outs and retry waits go by the wall clock, so the
// connection probe's ten seconds are ten real seconds there too, and the embedded backend is
// always given the time it needs to answer.

#include "app/AppModules.h"
#include "platform/net/HttpService.h"

RINGFALL_APP_MODULE("NetworkClock", 0, [](Engine::Runtime& runtime, const App::AppOptions& options) {
  if (options.ManualClock()) Engine::HttpService::Of(runtime).SetClock(&Engine::HttpService::WallClockSeconds);
});
