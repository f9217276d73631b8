#include "tests/server/BackendTestSupport.h"

#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

namespace ServerTest {

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  std::random_device seed;
  path = std::filesystem::temp_directory_path() /
         ("ringfall-server-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
          std::to_string(seed()));
  std::filesystem::create_directories(path);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

nlohmann::json ShippedTitle() {
  std::ifstream file(std::filesystem::path(RINGFALL_SOURCE_DIR) / "content/backend/title.json");
  std::stringstream text;
  text << file.rdbuf();
  return nlohmann::json::parse(text.str());
}

nlohmann::json TitleWithoutWinProofs() {
  auto title = ShippedTitle();
  title.erase("winProofs");
  return title;
}

nlohmann::json RelaxedTitle() {
  auto title = ShippedTitle();
  auto& policy = title["economyPolicy"];
  policy["maxGrantsPerMinute"] = 1000000;
  for (auto& [name, rule] : policy["grantSources"].items()) rule["maxPerDay"] = 1000000000;
  // Grants of every source without proofs: the tests of verified wins add them back.
  title.erase("winProofs");
  return title;
}

std::filesystem::path WriteTitle(const std::filesystem::path& dir, const nlohmann::json& title) {
  auto path = dir / "title.json";
  std::ofstream(path) << title.dump(2);
  return path;
}

Answer Post(httplib::Client& client, const std::string& call, const std::string& body,
            const std::optional<std::string>& ticket) {
  httplib::Headers headers;
  if (ticket) headers.emplace("X-Authorization", *ticket);
  auto result = client.Post("/Client/" + call, headers, body, "application/json");
  Answer answer;
  if (!result) return answer;
  answer.status = result->status;
  answer.raw = result->body;
  answer.body = nlohmann::json::parse(result->body, nullptr, false);
  return answer;
}

Player::Player(int port, std::string titleId, std::string deviceId)
    : client("127.0.0.1", port), titleId(std::move(titleId)), deviceId(std::move(deviceId)) {
  client.set_keep_alive(true);
  client.set_read_timeout(30, 0);
}

Answer Player::Login(bool createAccount) {
  nlohmann::json request = {{"TitleId", titleId}, {"AndroidDeviceId", deviceId}, {"CreateAccount", createAccount}};
  Answer answer = Post(client, "LoginWithAndroidDeviceID", request.dump());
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
  if (answer.status != 200) return -1;
  return answer.Data().at("VirtualCurrency").at(currency).get<int64_t>();
}

RunningBackend::RunningBackend(const nlohmann::json& title, int threads, const Server::HttpLimits& limits) {
  Server::BackendOptions options;
  options.dataDir = DataDir();
  options.titleConfigPath = WriteTitle(dir.Path(), title);
  options.threads = threads;
  options.http = limits;
  backend = std::make_unique<Server::LocalBackend>(options);
  if (!backend->Start()) ADD_FAILURE() << "the backend did not start";
}

RunningBackend::~RunningBackend() { backend->Stop(); }

Player RunningBackend::NewPlayer(const std::string& deviceId) {
  Player player(Port(), TitleId(), deviceId);
  Answer login = player.Login();
  EXPECT_EQ(login.status, 200) << login.raw;
  return player;
}

namespace {
int64_t QueryInt(const std::filesystem::path& dataDir, const std::string& sql, const std::string& playFabId,
                 const std::string* currency) {
  sqlite3* db = nullptr;
  int64_t value = -1;
  if (sqlite3_open_v2((dataDir / "backend.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(stmt, 1, playFabId.c_str(), -1, SQLITE_TRANSIENT);
      if (currency) sqlite3_bind_text(stmt, 2, currency->c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(stmt) == SQLITE_ROW) value = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return value;
}
}  // namespace

int64_t LedgerSum(const std::filesystem::path& dataDir, const std::string& playFabId, const std::string& currency) {
  return QueryInt(dataDir, "SELECT COALESCE(SUM(delta), 0) FROM ledger WHERE playfab_id = ?1 AND currency = ?2",
                  playFabId, &currency);
}

int64_t LedgerRows(const std::filesystem::path& dataDir, const std::string& playFabId) {
  return QueryInt(dataDir, "SELECT COUNT(*) FROM ledger WHERE playfab_id = ?1", playFabId, nullptr);
}

}  // namespace ServerTest
