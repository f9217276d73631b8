/*
 * Gives the backend tests a store, a title file, a running backend and an HTTP player.
 * RunningBackend asks TestStore where its data lives, writes the title beside the data folder,
 * lets the test adjust the options and starts a LocalBackend, whose port and title id a Player
 * then uses. TestStore keeps one schema per data folder in a map shared by the process, so a
 * restarted backend and OpenTestStore reach the same data. The TempDir holding the folder drops
 * those schemas, so it must outlive the backend.
 */
#include "tests/server/BackendTestSupport.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace ServerTest {

// The process id separates parallel test processes, the counter folders within one process, and
// the random part folders left by an earlier process with the same id. The name must be unique,
// because create_directories also accepts a folder that already exists.
TempDir::TempDir() {
  static std::atomic<int> counter{0};
  std::random_device seed;
  path = std::filesystem::temp_directory_path() /
         ("ringfall-server-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
          std::to_string(seed()));
  std::filesystem::create_directories(path);
}

namespace {
// PostgreSQL schemas made for data folders, dropped with the temporary folder they lie in.
std::mutex schemasMutex;
std::map<std::string, std::string> schemas;  // data folder -> schema
}  // namespace

TempDir::~TempDir() {
  if (OnPostgres()) {
    std::vector<std::string> dropped;
    {
      // The lock covers only the map; the names are copied out so that the slow DROP statements
      // run without holding up other threads.
      std::lock_guard lock(schemasMutex);
      std::string prefix = path.string();
      for (auto it = schemas.begin(); it != schemas.end();) {
        // True when the data folder's path starts with this folder's path.
        if (it->first.rfind(prefix, 0) == 0) {
          dropped.push_back(it->second);
          it = schemas.erase(it);
        } else {
          ++it;
        }
      }
    }
    // Finding the cluster, connecting and dropping can all throw, and an exception leaving a
    // destructor would end the test process.
    try {
      if (!dropped.empty()) {
        auto db = Server::OpenPostgresConnection(TestPostgresUrl());
        for (const auto& schema : dropped) db->Exec("DROP SCHEMA IF EXISTS " + schema + " CASCADE");
      }
    } catch (const std::exception&) {
      // the cluster is thrown away at the end anyway
    }
  }
  // The error_code overload reports a failed removal in ec, which is ignored, where the other
  // overload would throw.
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

// Only the exact value "postgres" selects PostgreSQL; unset or anything else means SQLite.
bool OnPostgres() {
  const char* store = std::getenv("RINGFALL_TEST_STORE");
  return store && std::string(store) == "postgres";
}

std::string TestPostgresUrl() {
  // A variable set to an empty string counts as unset and falls through to the state file.
  if (const char* url = std::getenv("RINGFALL_TEST_POSTGRES_URL"); url && *url) return url;
  std::ifstream file(std::filesystem::path(RINGFALL_TEST_POSTGRES_STATE) / "url");
  std::string url;
  // Extraction stops at whitespace, so a trailing newline in the file does not end up in the URL.
  if (!(file >> url) || url.empty())
    throw std::runtime_error(
        "no test PostgreSQL cluster: ctest starts one (the test PostgresCluster.Start, "
        "scripts/pg-test-cluster.sh start " RINGFALL_TEST_POSTGRES_STATE "); run that, or set "
        "RINGFALL_TEST_POSTGRES_URL");
  return url;
}

// On SQLite the URL stays empty, which is what StoreArgs and OpenTestStore test to tell the two
// stores apart.
Server::StoreLocation TestStore(const std::filesystem::path& dataDir) {
  if (!OnPostgres()) return Server::StoreLocation{dataDir, {}};
  std::string base = TestPostgresUrl();
  // Normalised so that "x/./data" and "x/data" find the same schema.
  std::string key = std::filesystem::absolute(dataDir).lexically_normal().string();
  std::string schema;
  {
    std::lock_guard lock(schemasMutex);
    // A folder seen for the first time gets an empty entry here, which the next check takes as
    // "not named yet".
    auto& known = schemas[key];
    if (known.empty()) {
      static std::atomic<int> counter{0};
      std::random_device seed;
      // Process 4211, first schema, seed 1234567 gives "t4211_0_34567": it starts with a letter
      // and has only lower-case letters, digits and underscores, so the SQL can use it unquoted.
      known = "t" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" + std::to_string(seed() % 100000);
    }
    schema = known;
  }
  // Runs on every call for the folder, hence IF NOT EXISTS.
  Server::OpenPostgresConnection(base)->Exec("CREATE SCHEMA IF NOT EXISTS " + schema);
  // Makes each connection opened with this URL resolve unqualified table names in the schema. The
  // inner equals sign is written %3D because a bare one would break the query parameter.
  std::string url = base + (base.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema;
  return Server::StoreLocation{dataDir, url, 8};
}

std::vector<std::string> StoreArgs(const std::filesystem::path& dataDir) {
  auto store = TestStore(dataDir);
  if (store.postgresUrl.empty()) return {"--data-dir", dataDir.string()};
  return {"--database", store.postgresUrl};
}

std::unique_ptr<Server::SqlConnection> OpenTestStore(const std::filesystem::path& dataDir) {
  auto store = TestStore(dataDir);
  if (store.postgresUrl.empty()) return Server::OpenSqliteReadOnly(dataDir / Server::BackendStore::DATABASE_FILE);
  return Server::OpenPostgresConnection(store.postgresUrl);
}

// A missing file reads as empty text, which makes the parse throw.
nlohmann::json ShippedTitle() {
  std::ifstream file(std::filesystem::path(RINGFALL_SOURCE_DIR) / "content/backend/title.json");
  std::stringstream text;
  text << file.rdbuf();
  return nlohmann::json::parse(text.str());
}

nlohmann::json TitleWithoutWinProofs() {
  auto title = ShippedTitle();
  title.erase("winProofs");
  title.erase("postbacks");
  title.erase("adRewards");
  return title;
}

nlohmann::json RelaxedTitle() {
  auto title = ShippedTitle();
  auto& policy = title["economyPolicy"];
  policy["maxGrantsPerMinute"] = 1000000;
  for (auto& [name, rule] : policy["grantSources"].items()) rule["maxPerDay"] = 1000000000;
  // Grants of every source without proofs: the tests of verified wins, postbacks and videos add
  // them back.
  title.erase("winProofs");
  title.erase("postbacks");
  title.erase("adRewards");
  // Tests make many players from loopback; the tests of the limits set their own.
  title["accountLimits"] = {{"perAddress", {{"accounts", 1000000000}, {"windowSeconds", 60}}},
                            {"perDevice", {{"accounts", 1000000000}, {"windowSeconds", 60}}}};
  return title;
}

std::filesystem::path WriteTitle(const std::filesystem::path& dir, const nlohmann::json& title) {
  auto path = dir / "title.json";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // path is returned.
  std::ofstream(path) << title.dump(2);
  return path;
}

Answer Post(httplib::Client& client, const std::string& call, const std::string& body,
            const std::optional<std::string>& ticket) {
  httplib::Headers headers;
  if (ticket) headers.emplace("X-Authorization", *ticket);
  auto result = client.Post("/Client/" + call, headers, body, "application/json");
  Answer answer;
  // No HTTP answer leaves status at 0.
  if (!result) return answer;
  answer.status = result->status;
  answer.raw = result->body;
  // With exceptions off, a body that is not JSON yields a discarded value; raw still holds the
  // text for failure messages.
  answer.body = nlohmann::json::parse(result->body, nullptr, false);
  return answer;
}

Player::Player(int port, std::string titleId, std::string deviceId)
    : client("127.0.0.1", port), titleId(std::move(titleId)), deviceId(std::move(deviceId)) {
  client.set_keep_alive(true);
  // The client writes a request's headers and body apart: with Nagle's algorithm the body
  // would wait for the server's delayed acknowledgement (40 ms) on every call.
  client.set_tcp_nodelay(true);
  client.set_read_timeout(30, 0);
}

Answer Player::Login(bool createAccount) {
  nlohmann::json request = {{"TitleId", titleId}, {"AndroidDeviceId", deviceId}, {"CreateAccount", createAccount}};
  Answer answer = Post(client, "LoginWithAndroidDeviceID", request.dump());
  // A refused login keeps the ticket and id of an earlier one.
  if (answer.status == 200) {
    ticket = answer.Data().at("SessionTicket").get<std::string>();
    playFabId = answer.Data().at("PlayFabId").get<std::string>();
  }
  return answer;
}

Answer Player::Call(const std::string& call, const nlohmann::json& request) {
  return Post(client, call, request.dump(), ticket);
}

Answer Player::Grant(int amount, const std::string& source, const std::optional<std::string>& key,
                     const std::string& currency) {
  // CustomTags comes into being only when a source or key is set below; with neither, the request
  // carries no tags.
  nlohmann::json request = {{"VirtualCurrency", currency}, {"Amount", amount}};
  if (!source.empty()) request["CustomTags"]["GrantSource"] = source;
  if (key) request["CustomTags"]["IdempotencyKey"] = *key;
  return Call("AddUserVirtualCurrency", request);
}

Answer Player::Spend(int amount, const std::optional<std::string>& key) {
  nlohmann::json request = {{"VirtualCurrency", "CO"}, {"Amount", amount}};
  if (key) request["CustomTags"]["IdempotencyKey"] = *key;
  return Call("SubtractUserVirtualCurrency", request);
}

int64_t Player::Balance(const std::string& currency) {
  Answer answer = Call("GetUserInventory", nlohmann::json::object());
  EXPECT_EQ(answer.status, 200) << answer.raw;
  // EXPECT does not stop the test, so return before Data() throws on an error body.
  if (answer.status != 200) return -1;
  return answer.Data().at("VirtualCurrency").at(currency).get<int64_t>();
}

RunningBackend::RunningBackend(const nlohmann::json& title, int threads, const Server::HttpLimits& limits)
    : RunningBackend(title, [&](Server::BackendOptions& chosen) {
        chosen.threads = threads;
        chosen.http = limits;
      }) {}

RunningBackend::RunningBackend(const nlohmann::json& title,
                               const std::function<void(Server::BackendOptions&)>& configure) {
  auto store = TestStore(DataDir());
  options.dataDir = store.dataDir;
  options.databaseUrl = store.postgresUrl;
  options.databaseConnections = store.postgresConnections;
  options.titleConfigPath = WriteTitle(dir.Path(), title);
  // Runs after the defaults, so the test can override any of them, and before the backend is built
  // from them.
  configure(options);
  backend = std::make_unique<Server::LocalBackend>(options);
  if (!backend->Start()) ADD_FAILURE() << "the backend did not start";
}

void RunningBackend::Restart() {
  // The new backend is built before the assignment destroys the old one, so the old one has to be
  // stopped first. Players made earlier still point at the old port.
  backend->Stop();
  backend = std::make_unique<Server::LocalBackend>(options);
  if (!backend->Start()) ADD_FAILURE() << "the backend did not start again";
}

RunningBackend::~RunningBackend() { backend->Stop(); }

Player RunningBackend::NewPlayer(const std::string& deviceId) {
  Player player(Port(), TitleId(), deviceId);
  Answer login = player.Login();
  EXPECT_EQ(login.status, 200) << login.raw;
  return player;
}

int64_t LedgerSum(const std::filesystem::path& dataDir, const std::string& playFabId, const std::string& currency) {
  // SUM over no rows is NULL, which COALESCE turns into 0; deltas of 50 and -20 give 30.
  return OpenTestStore(dataDir)->QueryInt(
      "SELECT COALESCE(SUM(delta), 0) FROM ledger WHERE playfab_id = ?1 AND currency = ?2", -1, playFabId, currency);
}

int64_t LedgerRows(const std::filesystem::path& dataDir, const std::string& playFabId) {
  return OpenTestStore(dataDir)->QueryInt("SELECT COUNT(*) FROM ledger WHERE playfab_id = ?1", -1, playFabId);
}

}  // namespace ServerTest
