#pragma once
// Shared pieces of the backend tests: a temporary folder per test, title files derived from
// the shipped content/backend/title.json, a backend on a free loopback port, and a player
// that speaks the wire format through a real HTTP client.

#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/BackendStore.h"
#include "server/LocalBackend.h"
#include "server/SqlDatabase.h"

namespace ServerTest {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& Path() const { return path; }

 private:
  std::filesystem::path path;
};

// The store the tests run on: the SQLite file of a data folder, or, when RINGFALL_TEST_STORE
// is "postgres" (ctest's "postgres." tests set it), a schema of its own per data folder in the
// throw-away PostgreSQL cluster ctest starts (the PostgresCluster fixture). Without that
// cluster a PostgreSQL test fails saying how to start it.
bool OnPostgres();
Server::StoreLocation TestStore(const std::filesystem::path& dataDir);
// The command-line flags naming that store: --data-dir DIR or --database URL.
std::vector<std::string> StoreArgs(const std::filesystem::path& dataDir);
// A connection for reading what the store holds.
std::unique_ptr<Server::SqlConnection> OpenTestStore(const std::filesystem::path& dataDir);
// The cluster's URL (no schema chosen); throws with the missing step when there is none.
std::string TestPostgresUrl();

// The shipped title file as JSON.
nlohmann::json ShippedTitle();
// The shipped title without its verified wins, postbacks and videos: for tests of the credit
// path itself, which grant level, wheel, big-reward, survey, offerwall and shop-video coins
// without the play, the provider's postback or the watched video the coins are for.
nlohmann::json TitleWithoutWinProofs();
// A title whose policy lets tests grant freely (high caps and rate, no verified wins or
// postbacks needed, next to no limit on new accounts) unless they say otherwise.
nlohmann::json RelaxedTitle();
std::filesystem::path WriteTitle(const std::filesystem::path& dir, const nlohmann::json& title);

struct Answer {
  int status = 0;  // 0: no HTTP answer at all
  nlohmann::json body;
  std::string raw;
  const nlohmann::json& Data() const { return body.at("data"); }
  std::string Error() const { return body.value("error", std::string()); }
};

// Posts to /Client/{call} with an optional ticket.
Answer Post(httplib::Client& client, const std::string& call, const std::string& body,
            const std::optional<std::string>& ticket = std::nullopt);

class Player {
 public:
  Player(int port, std::string titleId, std::string deviceId);
  Answer Login(bool createAccount = true);
  Answer Call(const std::string& call, const nlohmann::json& request);
  Answer Grant(int amount, const std::string& source, const std::optional<std::string>& key = std::nullopt,
               const std::string& currency = "CO");
  Answer Spend(int amount, const std::optional<std::string>& key = std::nullopt);
  int64_t Balance(const std::string& currency = "CO");

  httplib::Client client;
  std::string titleId;
  std::string deviceId;
  std::string ticket;
  std::string playFabId;
};

// A LocalBackend on a free port in its own temporary folder.
class RunningBackend {
 public:
  explicit RunningBackend(const nlohmann::json& title = RelaxedTitle(), int threads = 8,
                          const Server::HttpLimits& limits = {});
  // With options of the test's own (a manual clock, a postback secret) set by `configure`.
  RunningBackend(const nlohmann::json& title, const std::function<void(Server::BackendOptions&)>& configure);
  ~RunningBackend();
  // Stops the backend and starts a new one on the same store and options (another port).
  void Restart();
  Player NewPlayer(const std::string& deviceId);
  std::filesystem::path DataDir() const { return dir.Path() / "data"; }
  int Port() const { return backend->Port(); }
  std::string TitleId() const { return backend->TitleId(); }

  TempDir dir;
  Server::BackendOptions options;
  std::unique_ptr<Server::LocalBackend> backend;
};

// Sum of the player's ledger deltas in one currency, read straight from the store.
int64_t LedgerSum(const std::filesystem::path& dataDir, const std::string& playFabId, const std::string& currency);
int64_t LedgerRows(const std::filesystem::path& dataDir, const std::string& playFabId);

}  // namespace ServerTest
