#pragma once
// Start-up modules: code from other folders that must run once the runtime exists and before the
// first scene loads (the autoplay driver, the embedded backend, ...). A module file in
// app/modules/ registers itself at namespace scope:
//
//   RINGFALL_APP_MODULE("EmbeddedBackend", 10, [](Engine::Runtime& runtime, const App::AppOptions& options) {
//     ...
//   });
//
// Modules run in ascending order (ties in registration order). Header-only, so the registry
// links wherever the module object files go (the app and the tests that link ringfall_scenes).

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/AppOptions.h"
#include "platform/runtime/Runtime.h"

namespace App {

using AppModuleFunction = std::function<void(Engine::Runtime&, const AppOptions&)>;

struct AppModule {
  std::string name;
  int order = 0;
  AppModuleFunction run;
};

inline std::vector<AppModule>& AppModules() {
  static std::vector<AppModule> modules;
  return modules;
}

struct AppModuleRegistrar {
  AppModuleRegistrar(std::string name, int order, AppModuleFunction run) {
    AppModules().push_back({std::move(name), order, std::move(run)});
  }
};

// A module that finds the game cannot start as configured (a broken file the run depends on)
// reports it here instead of carrying on in some other mode: the remaining modules are skipped
// and RunApp ends before the first scene with the message on stderr and exit status 1.
struct StartupFailure {
  explicit StartupFailure(Engine::Runtime&) {}
  std::string message;  // one line that names the file and the fix
  bool Failed() const { return !message.empty(); }
};

// Runs every registered module in order, until one reports a StartupFailure.
inline void RunAppModules(Engine::Runtime& runtime, const AppOptions& options) {
  std::vector<AppModule> ordered = AppModules();
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const AppModule& a, const AppModule& b) { return a.order < b.order; });
  for (const AppModule& module : ordered) {
    if (module.run) module.run(runtime, options);
    if (runtime.HasService<StartupFailure>() && runtime.Service<StartupFailure>().Failed()) break;
  }
}

}  // namespace App

#define RINGFALL_APP_MODULE_JOIN2(a, b) a##b
#define RINGFALL_APP_MODULE_JOIN(a, b) RINGFALL_APP_MODULE_JOIN2(a, b)
// Variadic so that a lambda with commas in its body needs no extra parentheses.
#define RINGFALL_APP_MODULE(NAME, ORDER, ...) \
  static const ::App::AppModuleRegistrar RINGFALL_APP_MODULE_JOIN(ringfallAppModule_, __LINE__)(NAME, ORDER, __VA_ARGS__)
