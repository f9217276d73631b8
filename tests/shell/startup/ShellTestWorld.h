#pragma once
// A small online world for the start-up tests: a preference store in a fresh folder, the real
// local backend on loopback, a probe page whose answers a test scripts, and a runtime driven
// frame by frame on the manual clock. While a web request is out, each frame first gives the
// loopback servers a moment (the manual clock does not wait for sockets by itself).

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

#include "platform/device/ServiceSettings.h"
#include "platform/device/Toasts.h"
#include "platform/net/HttpService.h"
#include "platform/runtime/Content.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Random.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"
#include "server/LocalBackend.h"
#include "tests/platform/net/TestServers.h"
#include "tests/support/ScopedPreferenceStore.h"

namespace ShellTest {

constexpr double FRAME = 1.0 / 60.0;

inline std::filesystem::path FreshFolder(const std::string& name) {
  static int counter = 0;
  std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("ringfall-shell-" + name + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path;
}

// GET /probe answers with the next scripted body size, then with `fallback` bytes.
class ProbePage {
 public:
  ProbePage() {
    server.server.Get("/probe", [this](const httplib::Request&, httplib::Response& response) {
      std::size_t size;
      {
        std::lock_guard lock(mutex);
        ++requests;
        if (script.empty()) {
          size = fallback;
        } else {
          size = script.front();
          script.pop_front();
        }
      }
      response.set_content(std::string(size, 'p'), "text/html");
    });
    server.Start();
  }
  void Script(std::initializer_list<std::size_t> sizes) {
    std::lock_guard lock(mutex);
    script.assign(sizes.begin(), sizes.end());
  }
  void SetFallback(std::size_t size) {
    std::lock_guard lock(mutex);
    fallback = size;
  }
  int Requests() {
    std::lock_guard lock(mutex);
    return requests;
  }
  std::string Url() const { return server.Url("/probe"); }

 private:
  TestServers::LocalHttpServer server;
  std::mutex mutex;
  std::deque<std::size_t> script;
  std::size_t fallback = 20000;
  int requests = 0;
};

class BackendAndStore {
 public:
  explicit BackendAndStore(const std::string& name, const std::filesystem::path& existing = {}) {
    folder = existing.empty() ? FreshFolder(name) : existing;
    store.Use(Engine::PreferenceStore::Open(folder / "preferences.sqlite"));
    Server::BackendOptions options;
    options.dataDir = folder / "backend";
    options.titleConfigPath = Engine::Content::Path("backend/title.json");
    options.threads = 2;
    backend = std::make_unique<Server::LocalBackend>(options);
    started = backend->Start();
  }
  ~BackendAndStore() {
    backend->Stop();
  }

  // Points the probe and the backend client at these servers (what the embedded backend does).
  void Configure(const std::string& probeUrl, const std::string& playFabBaseUrl = {}) {
    Engine::ServiceSettings settings;
    settings.titleId = backend->TitleId();
    settings.playFabBaseUrl = playFabBaseUrl.empty() ? backend->BaseUrl() : playFabBaseUrl;
    settings.probeUrl = probeUrl;
    Engine::ServiceSettings::SetCurrent(settings);
  }

  std::filesystem::path folder;
  TestSupport::ScopedPreferenceStore store{nullptr};
  std::unique_ptr<Server::LocalBackend> backend;
  bool started = false;
};

// Runs frames of the manual clock; while requests are out, lets the servers answer first.
inline void Frame(Engine::Runtime& runtime) {
  if (Engine::HttpService::Of(runtime).Client().PendingCount() > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  runtime.Tick(FRAME);
}

inline void Frames(Engine::Runtime& runtime, int count) {
  for (int i = 0; i < count; ++i) Frame(runtime);
}

// Frames until `done` holds (checked after each frame) or `maxFrames` ran; the frames it took,
// or -1.
inline int FramesUntil(Engine::Runtime& runtime, const std::function<bool()>& done, int maxFrames) {
  for (int frame = 1; frame <= maxFrames; ++frame) {
    Frame(runtime);
    if (done()) return frame;
  }
  return -1;
}

inline bool HasLine(const Engine::LogCapture& log, const std::string& line) {
  for (const Engine::LogEntry& entry : log.Entries())
    if (entry.message == line) return true;
  return false;
}

inline int LineIndex(const Engine::LogCapture& log, const std::string& line, int from = 0) {
  const auto& entries = log.Entries();
  for (int i = from; i < static_cast<int>(entries.size()); ++i)
    if (entries[static_cast<std::size_t>(i)].message == line) return i;
  return -1;
}

}  // namespace ShellTest
