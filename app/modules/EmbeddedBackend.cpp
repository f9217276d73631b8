// The embedded default: unless the settings ask for remote services, the game starts the local
// backend inside its own process on a free loopback port, keeps its data in the player's data
// folder, and points the PlayFab base address, the connection probe, the payout endpoints and
// (unless the settings name another) the geolocation service at it. So the game
// plays fully on a machine with no internet, and a second start logs into the same account.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include <fmt/format.h>

#include "app/AppModules.h"
#include "platform/device/Device.h"
#include "platform/device/ServiceSettings.h"
#include "platform/runtime/Content.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/SystemOrder.h"
#include "server/LocalBackend.h"
#include "server/adproof/StandInAdServer.h"

namespace {

constexpr const char* BACKEND_DATA_FOLDER = "backend";
constexpr const char* TITLE_FILE = "backend/title.json";
// The secret the stand-in providers and the backend share for postbacks, made once per data
// folder (so a postback and the credit that names it agree across restarts) and readable by
// the player's account only.
constexpr const char* POSTBACK_SECRET_FILE = "postback-secret";
constexpr std::size_t POSTBACK_SECRET_BYTES = 32;
// Each keep-alive connection of the game holds one server thread, and the game may have a few
// open at once (probe, login, credits, inventory).
constexpr int BACKEND_THREADS = 8;

// Lives as long as the runtime (its services go after its objects), so the backend answers
// until the last component is gone.
struct EmbeddedBackendService {
  explicit EmbeddedBackendService(Engine::Runtime&) {}
  // Declared first, so it outlives the backend whose clock reads it.
  std::shared_ptr<std::atomic<std::int64_t>> simulatedNowMs;
  std::unique_ptr<Server::LocalBackend> backend;
};

// A run on a simulated frame clock (--headless, --no-render) plays far faster than the wall
// clock. Its embedded backend, the stand-in for a server in the same world, then keeps the
// run's time too: wall time at start plus the run's own seconds, so the backend's time rules
// (a verified win's duration against the time since its play was issued, the grants per
// minute) see the time the run played, not how fast the machine simulated it.
std::function<int64_t()> SimulatedBackendClock(Engine::Runtime& runtime, EmbeddedBackendService& service) {
  const auto startMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  auto now = std::make_shared<std::atomic<std::int64_t>>(startMs);
  service.simulatedNowMs = now;
  // Written on the main thread at each frame's start, read by the backend's threads.
  runtime.AddSystem(Engine::FramePhase::BeforeFrame, Engine::SystemOrder::SIMULATED_BACKEND_CLOCK, [now, startMs, &runtime] {
    now->store(startMs + static_cast<std::int64_t>(runtime.RealTime() * 1000.0));
  });
  return [now] { return now->load(); };
}

// The data folder's postback secret, made on first use; empty (and logged) when the folder
// cannot hold one, and then postbacks are refused rather than taken unsigned.
std::string DataFolderPostbackSecret(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / POSTBACK_SECRET_FILE;
  std::string secret;
  if (std::ifstream in(file); in && std::getline(in, secret) && secret.size() >= 2 * POSTBACK_SECRET_BYTES)
    return secret;
  secret = Engine::Device::RandomHex(POSTBACK_SECRET_BYTES);
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  std::filesystem::remove(file, ignored);  // a short or empty one from an interrupted start
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  const std::string line = secret + "\n";
  const bool written = fd >= 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
                       ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  if (!written) {
    Engine::Log::Error("[EmbeddedBackend] Cannot keep a postback secret in " + file.string() +
                       ": survey and offerwall postbacks are refused");
    std::filesystem::remove(file, ignored);
    return {};
  }
  return secret;
}

void StartEmbeddedBackend(Engine::Runtime& runtime, const App::AppOptions& options) {
  Engine::ServiceSettings settings = Engine::ServiceSettings::Load(Engine::Content::Path(Engine::ServiceSettings::FILE_NAME));
  if (!settings.embeddedBackend) {
    Engine::Log::Info(fmt::format("[EmbeddedBackend] Using remote services (PlayFab at {}, probe {})",
                                  settings.EffectivePlayFabBaseUrl(), settings.probeUrl));
    Engine::ServiceSettings::SetCurrent(std::move(settings));
    return;
  }
  Server::BackendOptions backendOptions;
  backendOptions.dataDir = options.dataDir / BACKEND_DATA_FOLDER;
  backendOptions.titleConfigPath = Engine::Content::Path(TITLE_FILE);
  backendOptions.bindAddress = "127.0.0.1";
  backendOptions.port = 0;
  backendOptions.threads = BACKEND_THREADS;
  backendOptions.http.networkThreads = 1;  // one player: keep the game's own process light
  if (options.ManualClock())
    backendOptions.clock = SimulatedBackendClock(runtime, runtime.Service<EmbeddedBackendService>());
  // The survey and offerwall providers sign their postbacks with a secret they share with the
  // backend: the settings' one when set, else the data folder's own (never a built-in one).
  std::string& postbackSecret = settings.values["surveyPostbackSecret"];
  if (postbackSecret.empty()) postbackSecret = DataFolderPostbackSecret(backendOptions.dataDir);
  backendOptions.postbackSecret = postbackSecret;
  // The desktop's stand-in ads have their network's server side here, with its own signing key
  // in the backend's data folder.
  backendOptions.standInAdNetwork = true;
  auto backend = std::make_unique<Server::LocalBackend>(backendOptions);
  if (!backend->Start()) {
    // Start() logged why. Never fall back to the remote services: there the player would be
    // someone else (another account, other coins), so the run stops and says what to fix.
    std::string message = fmt::format(
        "the embedded backend did not start (see the log above: check {} and the data folder {}); "
        "to play against remote services instead, set \"backend\": \"remote\" in {}",
        backendOptions.titleConfigPath.string(), backendOptions.dataDir.string(),
        Engine::Content::Path(Engine::ServiceSettings::FILE_NAME).string());
    Engine::Log::Error("[EmbeddedBackend] " + message);
    runtime.Service<App::StartupFailure>().message = std::move(message);
    return;
  }
  settings.titleId = backend->TitleId();
  settings.playFabBaseUrl = backend->BaseUrl();
  settings.probeUrl = backend->BaseUrl() + "/probe";
  // Payout requests must reach the backend that sold the cash-out items; the country comes
  // from its answer unless the settings name a geolocation service.
  settings.payoutBaseUrl = backend->BaseUrl() + "/";
  if (settings.geolocationUrl.empty()) settings.geolocationUrl = backend->BaseUrl() + "/geolocation";
  settings.values["surveyPostbackUrl"] = backend->BaseUrl() + "/postback";
  settings.values["standInAdsUrl"] = backend->BaseUrl() + Server::StandInAdServer::PATH;
  Engine::Log::Info(fmt::format("[EmbeddedBackend] Local backend for title {} at {}, data in {}", settings.titleId,
                                backend->BaseUrl(), backendOptions.dataDir.string()));
  Engine::ServiceSettings::SetCurrent(std::move(settings));
  runtime.Service<EmbeddedBackendService>().backend = std::move(backend);
}

}  // namespace

RINGFALL_APP_MODULE("EmbeddedBackend", 10, StartEmbeddedBackend);
