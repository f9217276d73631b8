#pragma once
// A backend on loopback with the real replay worker and a manual clock, and one player who
// proves recorded wins to it and claims their coins: the shared ground of the tests of
// verified wins and proven coins.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "platform/runtime/Log.h"
#include "server/LocalBackend.h"
#include "tests/server/BackendTestSupport.h"
#include "tests/server/proof/RecordedWins.h"

namespace ProofTest {

inline const RecordedWin& WinOf(int levelIndex) {
  static const RecordedWin none;
  const std::optional<RecordedWin>& win = RecordWin(levelIndex);
  if (!win) ADD_FAILURE() << "the autoplay wins no play of level " << levelIndex + 1;
  return win ? *win : none;
}

class ProvingBackend {
 protected:
  // Starts the backend on `title` and logs `device` in; false when either fails. Started again,
  // it opens the same data and logs the same player in.
  bool Start(const nlohmann::json& title, const std::string& device,
             const std::filesystem::path& replayWorker = RINGFALL_REPLAY_WORKER_EXE) {
    Engine::Log::SetEchoToStderr(false);
    Server::BackendOptions options;
    // The store of the run: the SQLite file, or PostgreSQL for the postgres.* copies.
    const Server::StoreLocation store = ServerTest::TestStore(DataDir());
    options.dataDir = store.dataDir;
    options.databaseUrl = store.postgresUrl;
    options.databaseConnections = store.postgresConnections;
    options.titleConfigPath = ServerTest::WriteTitle(dir.Path(), title);
    options.replayWorker = replayWorker;
    options.clock = [this] { return now.load(); };
    backend = std::make_unique<Server::LocalBackend>(options);
    if (!backend->Start()) return false;
    player = std::make_unique<ServerTest::Player>(backend->Port(), backend->TitleId(), device);
    if (player->Login().status != 200) return false;
    // The account has existed for a while: its plays fit in the time since it was made.
    Advance(3'600'000);
    return true;
  }

  std::filesystem::path DataDir() const { return dir.Path() / "data"; }
  void Advance(std::int64_t ms) { now += ms; }

  ServerTest::Answer Script(const std::string& function, const nlohmann::json& parameter) {
    return player->Call("ExecuteCloudScript", {{"FunctionName", function}, {"FunctionParameter", parameter}});
  }

  static nlohmann::json PlayOf(const std::string& id, int levelIndex, std::uint64_t seed) {
    return {{"PlayId", id}, {"LevelIndex", levelIndex}, {"Seed", std::to_string(seed)}};
  }

  // Issues the play, lets its simulated time pass and sends the timeline: the FunctionResult.
  nlohmann::json StartAndVerify(const std::string& id, int levelIndex, const InputTimeline& timeline,
                                std::uint64_t seed, std::int64_t waitMs = -1) {
    const RecordedWin& win = WinOf(levelIndex);
    ServerTest::Answer issued = Script("startPlay", PlayOf(id, levelIndex, seed));
    EXPECT_EQ(issued.status, 200) << issued.raw;
    EXPECT_FALSE(issued.Data().contains("Error")) << issued.raw;
    Advance(waitMs >= 0 ? waitMs : win.steps * 20 + 1000);
    return Verify(id, levelIndex, timeline, seed);
  }

  nlohmann::json Verify(const std::string& id, int levelIndex, const InputTimeline& timeline, std::uint64_t seed) {
    nlohmann::json parameter = PlayOf(id, levelIndex, seed);
    parameter["Timeline"] = timeline.ToText();
    ServerTest::Answer verified = Script("verifyWin", parameter);
    EXPECT_EQ(verified.status, 200) << verified.raw;
    return verified.Data().value("FunctionResult", nlohmann::json::object());
  }

  // A coin grant naming `play` (none when empty), under a fresh idempotency key.
  ServerTest::Answer Grant(int amount, const std::string& source, const std::string& play) {
    nlohmann::json tags = {{"GrantSource", source}, {"IdempotencyKey", fmt::format("k{}", ++keys)}};
    if (!play.empty()) tags["Play"] = play;
    return player->Call("AddUserVirtualCurrency", {{"VirtualCurrency", "CO"}, {"Amount", amount}, {"CustomTags", tags}});
  }

  ServerTest::TempDir dir;
  std::atomic<std::int64_t> now{1'800'000'000'000};
  std::unique_ptr<Server::LocalBackend> backend;
  std::unique_ptr<ServerTest::Player> player;
  int keys = 0;
};

}  // namespace ProofTest
