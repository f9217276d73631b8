#pragma once
// The local backend: the PlayFab client API subset (logins, virtual currency, inventory,
// catalogue purchase) for one title, over HTTP on a loopback port, with its state in one
// SQLite file or in a PostgreSQL database that several backends share. It runs on its own threads, so the game can embed it and tools can run it
// standalone (ringfall-backend). See server/README.md.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "server/HttpLimits.h"
#include "server/console/OperatorConsole.h"

namespace Server {

struct BackendOptions {
  std::filesystem::path dataDir;          // where backend.sqlite lives (created if missing)
  std::string databaseUrl;                // postgresql://...: that database instead of the file
  int databaseConnections = 16;           // PostgreSQL connections of this node
  std::filesystem::path titleConfigPath;  // content/backend/title.json
  // The title data file of an install from before the title data moved into the database
  // (server/TitleData.h), taken in on the first start; empty: title-data.json beside the title file.
  std::filesystem::path titleDataPath;
  std::string bindAddress = "127.0.0.1";
  int port = 0;                           // 0: pick a free port
  int threads = 8;                        // workers for the calls (SQLite work)
  // The secret the survey and offerwall providers sign their postbacks with (never logged);
  // empty: $RINGFALL_POSTBACK_SECRET.
  std::string postbackSecret;
  // Runs the stand-in ad network's server side (server/adproof/StandInAdServer.h) for the
  // desktop stand-in ads: the game's embedded backend does; a backend others reach must not.
  bool standInAdNetwork = false;
  // Its signing key (PEM, owner-only); empty: StandInAdServer::KEY_FILE_NAME in dataDir, or a
  // key for this run only when the store is a PostgreSQL database.
  std::filesystem::path standInAdKeyFile;
  HttpLimits http;
  // The replay worker for verified wins (empty: ReplayPool::DefaultWorkerExecutable()).
  std::filesystem::path replayWorker;
  // Unix milliseconds (empty: the system clock); tests pass a manual one.
  std::function<int64_t()> clock;
  // The operator console's listener (server/console/); none: no console.
  std::optional<Console::ConsoleOptions> console;
};

class LocalBackend {
 public:
  explicit LocalBackend(BackendOptions options);
  ~LocalBackend();                        // stops
  bool Start();                           // false (and a log line saying why) on failure
  void Stop();
  int Port() const;
  std::string BaseUrl() const;            // "http://127.0.0.1:PORT"
  std::string TitleId() const;
  // The title data file an old install kept (taken in on the first start over a database).
  std::filesystem::path TitleDataFile() const;
  // Sets (or, with no value, removes) one key of the title data in the database (after Start);
  // false with the reason when refused.
  bool SetTitleData(const std::string& key, const std::optional<std::string>& value, std::string& error);
  // The operator console's address (after Start; empty without a console).
  std::string ConsoleUrl() const;

 private:
  struct Parts;
  BackendOptions options;
  std::unique_ptr<Parts> parts;
};

}  // namespace Server
