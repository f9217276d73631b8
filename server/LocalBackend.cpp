/*
 * Assembles a running backend from a set of options and takes it apart again. Start loads the
 * title file, builds the store and the grant proof checks the title asks for, opens the database,
 * then builds the call handlers and puts the HTTP server in front of them. Requests reach the
 * handlers through routes holding plain pointers to objects owned by one Parts value, which must
 * therefore outlive the server's threads. Parts is kept only once everything has started, so a
 * null pointer means not running, and the accessors test for that.
 */
#include "server/LocalBackend.h"

#include <cstdlib>

#include <fmt/format.h>

#include "platform/runtime/Log.h"
#include "server/BackendHttpServer.h"
#include "server/BackendStore.h"
#include "server/ClientApi.h"
#include "server/PayoutApi.h"
#include "server/PayoutStore.h"
#include "server/PostbackProofs.h"
#include "server/PostbackReceiver.h"
#include "server/TitleConfig.h"
#include "server/TitleData.h"
#include "server/adproof/AdRewardCallbacks.h"
#include "server/adproof/StandInAdServer.h"
#include "server/proof/ReplayPool.h"
#include "server/proof/WinProofs.h"

namespace Server {

// Built in Start(), in dependency order; torn down in reverse by Stop().
struct LocalBackend::Parts {
  // Declared first, so destroyed last: later members are built with references to it. Parts sits
  // on the heap, so handing its unique_ptr over at the end of Start leaves those references valid.
  TitleConfig title;
  std::unique_ptr<BackendStore> store;
  std::unique_ptr<TitleData> titleData;
  std::unique_ptr<ReplayPool> replays;
  std::unique_ptr<WinProofs> winProofs;
  std::unique_ptr<AdRewardCallbacks> adRewards;
  std::unique_ptr<StandInAdServer> standInAds;
  std::unique_ptr<PostbackProofs> postbackProofs;
  std::unique_ptr<ClientApi> api;
  std::unique_ptr<PayoutStore> payoutStore;
  std::unique_ptr<PayoutApi> payouts;
  std::unique_ptr<PostbackReceiver> postbacks;
  std::unique_ptr<BackendHttpServer> http;
  std::unique_ptr<Console::OperatorConsole> console;
};

LocalBackend::LocalBackend(BackendOptions options) : options(std::move(options)) {}

LocalBackend::~LocalBackend() { Stop(); }

bool LocalBackend::Start() {
  // A second call while running succeeds without building anything or reading the title file
  // again.
  if (parts) return true;
  std::string error;
  auto title = TitleConfig::Load(options.titleConfigPath, error);
  if (!title) {
    Engine::Log::Error("[LocalBackend] Cannot start: bad title file: " + error);
    return false;
  }
  // Held locally until the end: an early return destroys what was built so far and leaves `parts`
  // null, so Start can be tried again.
  auto built = std::make_unique<Parts>();
  built->title = std::move(*title);
  // One clock is shared by the parts that take one, so a manual clock moves them together.
  BackendClock clock = options.clock ? options.clock : BackendClock(SystemClockMs);
  built->store = std::make_unique<BackendStore>(
      StoreLocation{options.dataDir, options.databaseUrl, options.databaseConnections}, built->title, clock);
  // Without these rules both pointers stay null, and the later uses of winProofs have to allow for
  // that.
  if (built->title.winProofs) {
    const WinProofRules& rules = *built->title.winProofs;
    ReplayPoolOptions pool;
    pool.workerExecutable = options.replayWorker.empty() ? ReplayPool::DefaultWorkerExecutable() : options.replayWorker;
    pool.workers = rules.replayWorkers;
    pool.jobSeconds = rules.replaySeconds;
    built->replays = std::make_unique<ReplayPool>(pool);
    built->winProofs = std::make_unique<WinProofs>(built->title, rules, *built->store, *built->replays, clock);
    // The store gets a plain pointer; Parts keeps ownership. All proof checks are added before the
    // store is opened below.
    built->store->AddGrantProofCheck(built->winProofs.get());
  }
  if (built->title.postbacks) {
    built->postbackProofs = std::make_unique<PostbackProofs>(built->title, *built->title.postbacks);
    built->store->AddGrantProofCheck(built->postbackProofs.get());
  }
  if (built->title.adRewards) {
    built->adRewards = std::make_unique<AdRewardCallbacks>(built->title, *built->title.adRewards, *built->store, clock);
    built->store->AddGrantProofCheck(built->adRewards.get());
    if (built->winProofs) built->winProofs->SetVideoProofs(built->adRewards.get());
    if (options.standInAdNetwork) {
      built->standInAds = std::make_unique<StandInAdServer>(clock);
      std::filesystem::path keyFile = options.standInAdKeyFile;
      // With a database URL and no key file named, the path stays empty and nothing is read from
      // dataDir.
      if (keyFile.empty() && options.databaseUrl.empty()) keyFile = options.dataDir / StandInAdServer::KEY_FILE_NAME;
      // The order matters: Open has to succeed before Key() is asked for the pair to register, and
      // `||` stops at the first failure, so `error` belongs to that step.
      if (!built->standInAds->Open(keyFile, error) ||
          !built->adRewards->RegisterKey(built->standInAds->Key().KeyId(), built->standInAds->Key().PublicPem(), error)) {
        Engine::Log::Error("[LocalBackend] Cannot start the stand-in ad network: " + error);
        return false;
      }
    }
  }
  if (!built->store->Open(error)) {
    Engine::Log::Error("[LocalBackend] Cannot start: " + error);
    return false;
  }
  // An old install's title data file moves into the database on the first start.
  std::string said;
  // Needs the opened database, and runs before TitleData and the API are built on it, so no
  // request is served before the old file is taken in.
  if (!TitleData::TakeInFile(built->store->Db(), TitleDataFile(), clock(), said, error)) {
    Engine::Log::Error("[LocalBackend] Cannot start: bad title data file: " + error);
    return false;
  }
  if (!said.empty()) Engine::Log::Info("[LocalBackend] " + said);
  built->titleData = std::make_unique<TitleData>(built->store->Db());
  built->api = std::make_unique<ClientApi>(built->title, *built->store, built->titleData.get());
  built->api->SetCloudScript(built->winProofs.get());
  // A copy, because the receiver takes the string by move; `options` keeps its value for a later
  // Start.
  std::string postbackSecret = options.postbackSecret;
  // The environment is read only when the option is empty. With neither set, startup goes on with
  // just a warning.
  if (postbackSecret.empty())
    if (const char* fromEnvironment = std::getenv("RINGFALL_POSTBACK_SECRET")) postbackSecret = fromEnvironment;
  if (postbackSecret.empty())
    Engine::Log::Warning("[LocalBackend] No postback secret is set (RINGFALL_POSTBACK_SECRET): provider postbacks "
                         "are refused");
  built->postbacks = std::make_unique<PostbackReceiver>(*built->store, std::move(postbackSecret), clock,
                                                        built->title.postbacks.value_or(PostbackRules{}));
  built->payoutStore = std::make_unique<PayoutStore>(*built->store, built->title, clock);
  built->payouts = std::make_unique<PayoutApi>(built->title, *built->payoutStore);
  built->http = std::make_unique<BackendHttpServer>(*built->api, options.http, built->payouts.get());
  // The route captures the object's address, not `built`, which is moved from when Start ends; the
  // receiver itself stays where it is.
  PostbackReceiver* postbacks = built->postbacks.get();
  built->http->AddGetRoute(PostbackReceiver::PATH_PREFIX, [postbacks](std::string_view path, std::string_view query) {
    PostbackReceiver::Answer answer = postbacks->Receive(path, query);
    return HttpAnswer{answer.status, std::move(answer.body)};
  });
  if (AdRewardCallbacks* adRewards = built->adRewards.get())
    built->http->AddGetRoute(AdRewardCallbacks::PATH, [adRewards](std::string_view path, std::string_view query) {
      // Only the exact path is answered; a longer one that reaches this route gets a 404.
      if (path != AdRewardCallbacks::PATH) return HttpAnswer{404, fmt::format("Nothing is served at {}", path)};
      AdRewardCallbacks::Answer answer = adRewards->Receive(query);
      return HttpAnswer{answer.status, std::move(answer.body)};
    });
  if (StandInAdServer* standInAds = built->standInAds.get())
    built->http->AddGetRoute(StandInAdServer::PATH, [standInAds](std::string_view path, std::string_view query) {
      if (path != StandInAdServer::PATH) return HttpAnswer{404, fmt::format("Nothing is served at {}", path)};
      StandInAdServer::Answer answer = standInAds->Report(query);
      return HttpAnswer{answer.status, std::move(answer.body)};
    });
  if (!built->http->Start(options.bindAddress, options.port, options.threads, error)) {
    Engine::Log::Error("[LocalBackend] Cannot start: " + error);
    return false;
  }
  // Has to follow the HTTP start: with port 0 the real port is known only once the server listens.
  if (built->standInAds) built->standInAds->SetCallbackTarget(options.bindAddress, built->http->Port());
  if (options.console) {
    built->console = std::make_unique<Console::OperatorConsole>(*options.console, built->title, *built->store,
                                                                built->titleData.get(), clock);
    if (!built->console->Start(error)) {
      Engine::Log::Error("[LocalBackend] Cannot start the console: " + error);
      // The HTTP server is already listening here, so it is stopped explicitly before `built` is
      // destroyed.
      built->http->Stop();
      return false;
    }
  }
  // Must come before the log line: BaseUrl() asks Port(), which reads `parts` and would give 0.
  parts = std::move(built);
  Engine::Log::Info(fmt::format("[LocalBackend] Title {} listening on {}", parts->title.titleId, BaseUrl()));
  return true;
}

void LocalBackend::Stop() {
  // Makes a repeated Stop harmless, such as the destructor's after an explicit one.
  if (!parts) return;
  // The HTTP side first: requests still running finish and get their answers, then the
  // writer drains and the database closes.
  if (parts->console) parts->console->Stop();
  if (parts->standInAds) parts->standInAds->Stop();
  parts->http->Stop();
  // Closed only after the console and the HTTP server have stopped, since both work on this store.
  parts->store->Close();
  parts.reset();
  Engine::Log::Info("[LocalBackend] Stopped");
}

int LocalBackend::Port() const { return parts ? parts->http->Port() : 0; }

std::string LocalBackend::BaseUrl() const {
  return fmt::format("http://{}:{}", options.bindAddress, Port());
}

// Depends on the options alone, so it works before Start: content/backend/title.json gives a file
// in content/backend.
std::filesystem::path LocalBackend::TitleDataFile() const {
  return options.titleDataPath.empty() ? options.titleConfigPath.parent_path() / TitleData::FILE_NAME
                                       : options.titleDataPath;
}

bool LocalBackend::SetTitleData(const std::string& key, const std::optional<std::string>& value, std::string& error) {
  if (!parts) {
    error = "the backend is not running";
    return false;
  }
  return parts->titleData->Set(key, value, error);
}

std::string LocalBackend::ConsoleUrl() const {
  return parts && parts->console ? parts->console->BaseUrl() : std::string();
}

std::string LocalBackend::TitleId() const { return parts ? parts->title.titleId : std::string(); }

}  // namespace Server
