// Session tickets: required on every call but the logins, refused when unknown or expired,
// kept across restarts, and never stored in the clear.

#include <atomic>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "server/BackendHttpServer.h"
#include "server/BackendStore.h"
#include "server/ClientApi.h"
#include "tests/server/BackendTestSupport.h"

using namespace ServerTest;

namespace {
const char* AUTHENTICATED_CALLS[] = {"AddUserVirtualCurrency", "SubtractUserVirtualCurrency", "GetUserInventory",
                                     "PurchaseItem"};

// A file that can't be opened gives an empty string. The caller relies on this for the -wal file,
// which SQLite normally removes when the last connection closes.
std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}
}  // namespace

TEST(Session, MissingWrongOrAlteredTicketsAreRefusedAndChangeNothing) {
  RunningBackend server;
  Player player = server.NewPlayer("session-device");
  ASSERT_EQ(player.Grant(100, "level").status, 200);
  std::string altered = player.ticket;
  // Changes only the last character and always to a different one, so length and prefix still look
  // like a real ticket.
  altered.back() = altered.back() == 'A' ? 'B' : 'A';
  // All four calls get this same body, whether or not it suits them. The ticket error must come
  // back each time, so the ticket is judged before the parameters.
  const nlohmann::json body = {{"VirtualCurrency", "CO"}, {"Amount", 10}, {"CustomTags", {{"GrantSource", "level"}}}};

  struct Case {
    std::optional<std::string> ticket;
    int status;
    const char* error;
  };
  // No ticket and an empty one count as not logged in; anything else that isn't a known ticket is
  // invalid, even the player's own id.
  const Case cases[] = {
      {std::nullopt, 401, "NotAuthenticated"},
      {"", 401, "NotAuthenticated"},
      {"not-a-ticket", 401, "InvalidSessionTicket"},
      {altered, 401, "InvalidSessionTicket"},
      {player.playFabId, 401, "InvalidSessionTicket"},
  };
  for (const auto& c : cases) {
    for (const char* call : AUTHENTICATED_CALLS) {
      SCOPED_TRACE(std::string(call) + " with ticket '" + c.ticket.value_or("(none)") + "'");
      Answer answer = Post(player.client, call, body.dump(), c.ticket);
      EXPECT_EQ(answer.status, c.status) << answer.raw;
      EXPECT_EQ(answer.Error(), c.error) << answer.raw;
    }
  }
  EXPECT_EQ(player.Balance(), 100);
  // The one row is the grant made before the refused calls.
  EXPECT_EQ(LedgerRows(server.DataDir(), player.playFabId), 1);
}

TEST(Session, TicketsAreStoredOnlyAsHashesAndSurviveARestart) {
  TempDir dir;
  Server::BackendOptions options;
  options.dataDir = dir.Path() / "data";
  options.titleConfigPath = WriteTitle(dir.Path(), RelaxedTitle());
  std::string ticket;
  {
    Server::LocalBackend backend(options);
    ASSERT_TRUE(backend.Start());
    Player player(backend.Port(), backend.TitleId(), "hash-device");
    ASSERT_EQ(player.Login().status, 200);
    ticket = player.ticket;
    ASSERT_EQ(player.Grant(50, "level").status, 200);
    // Stopped before the files are read, so the search sees what the backend leaves on disk.
    backend.Stop();
  }
  // Takes the part behind the first dash, so the ticket would be found even if it were stored
  // without its prefix. Without a dash, npos + 1 wraps to 0 and the whole ticket is searched for.
  std::string secret = ticket.substr(ticket.find('-') + 1);
  // Makes sure there is a long string to look for; an empty one would be found in any file.
  ASSERT_GE(secret.size(), 32u);
  for (const char* file : {"backend.sqlite", "backend.sqlite-wal"}) {
    std::string bytes = FileBytes(options.dataDir / file);
    EXPECT_EQ(bytes.find(secret), std::string::npos) << file << " holds the ticket in the clear";
  }

  Server::LocalBackend restarted(options);
  ASSERT_TRUE(restarted.Start());
  Player same(restarted.Port(), restarted.TitleId(), "hash-device");
  same.ticket = ticket;
  // Nobody has logged in since the restart, so the 50 coins can be read only if the old ticket is
  // still recognised.
  EXPECT_EQ(same.Balance(), 50);
}

TEST(Session, TicketsExpireAfterTheTitlesLifetime) {
  TempDir dir;
  std::string error;
  auto titleJson = RelaxedTitle();
  titleJson["sessionTicketLifetimeSeconds"] = 3600;
  auto title = Server::TitleConfig::Parse(titleJson, error);
  ASSERT_TRUE(title) << error;
  // A fixed starting time that only the additions below move, so the test reaches the end of the
  // hour without waiting.
  std::atomic<int64_t> now{1'700'000'000'000};
  Server::BackendStore store(TestStore(dir.Path()), *title, [&] { return now.load(); });
  ASSERT_TRUE(store.Open(error)) << error;
  Server::ClientApi api(*title, store);
  Server::BackendHttpServer http(api);
  ASSERT_TRUE(http.Start("127.0.0.1", 0, 4, error)) << error;

  Player player(http.Port(), title->titleId, "expiring-device");
  ASSERT_EQ(player.Login().status, 200);
  std::string oldTicket = player.ticket;
  // One second before the 3600 are over, the ticket still works.
  now += 3599'000;
  EXPECT_EQ(player.Balance(), 0);
  // Now exactly 3600 s have passed and the ticket is refused, so the lifetime does not include its
  // last instant.
  now += 1'000;
  Answer expired = player.Call("GetUserInventory", nlohmann::json::object());
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(expired.Error(), "InvalidSessionTicket");

  Answer relogin = player.Login(false);
  ASSERT_EQ(relogin.status, 200) << relogin.raw;
  // Logging in again hands out a new ticket rather than reviving the expired one.
  EXPECT_NE(player.ticket, oldTicket);
  EXPECT_EQ(player.Balance(), 0);
  // The server stops first, so no request can reach a store that is already closed.
  http.Stop();
  store.Close();
}
