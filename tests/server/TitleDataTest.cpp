// The title's remote settings on the local backend: GetTitleData over loopback answers the
// title data of the database and follows an operator's change without a restart; an old
// install's file is taken in on the first start, once, and a broken one stops the start and
// stores nothing; the operator command shows, sets and removes keys in the store a running
// backend serves from, and refuses what breaks the rules without changing anything.

#include <fstream>

#include <gtest/gtest.h>

#include "server/TitleData.h"
#include "tests/server/BackendTestSupport.h"
#include "tests/server/ProcessSupport.h"

using namespace ServerTest;

namespace {

// Replaces the whole file. The stream closes on return, so the text is on disk before the caller's
// next request or command reads it.
void WriteFile(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

// Returns the Data object of the answer. On another status it records a failure and returns a null
// value, so the caller's comparison fails too instead of reading data from an error answer.
nlohmann::json TitleData(Player& player, const nlohmann::json& request = nlohmann::json::object()) {
  Answer answer = player.Call("GetTitleData", request);
  EXPECT_EQ(answer.status, 200) << answer.raw;
  return answer.status == 200 ? answer.Data().at("Data") : nlohmann::json();
}

// A backend over the test store of `dir`/data whose title file (and title data file) is in `dir`.
std::unique_ptr<Server::LocalBackend> StartBackend(const std::filesystem::path& dir) {
  Server::BackendOptions options;
  auto store = TestStore(dir / "data");
  options.dataDir = store.dataDir;
  options.databaseUrl = store.postgresUrl;
  options.databaseConnections = store.postgresConnections;
  options.titleConfigPath = WriteTitle(dir, RelaxedTitle());
  auto backend = std::make_unique<Server::LocalBackend>(options);
  if (!backend->Start()) return nullptr;
  return backend;
}

}  // namespace

TEST(TitleData, GetTitleDataAnswersTheDatabaseAndFollowsAnOperatorsChangesWithoutARestart) {
  RunningBackend server;
  Player player = server.NewPlayer("title-data-device");
  EXPECT_EQ(TitleData(player), nlohmann::json::object());  // no file to take in: no data

  std::string error;
  ASSERT_TRUE(server.backend->SetTitleData("AppLatestVersion", "1.2.0", error)) << error;
  ASSERT_TRUE(server.backend->SetTitleData("AppForceUpdate", "true", error)) << error;
  EXPECT_EQ(TitleData(player), (nlohmann::json{{"AppForceUpdate", "true"}, {"AppLatestVersion", "1.2.0"}}));
  EXPECT_EQ(TitleData(player, {{"Keys", {"AppLatestVersion", "NoSuchKey"}}}),
            (nlohmann::json{{"AppLatestVersion", "1.2.0"}}));

  // Refused changes leave the title data as it was.
  EXPECT_FALSE(server.backend->SetTitleData("bad key", "x", error));
  EXPECT_NE(error.find("may hold only"), std::string::npos) << error;
  EXPECT_FALSE(server.backend->SetTitleData("AppForceUpdate", "bell\a", error));
  EXPECT_FALSE(server.backend->SetTitleData("NoSuchKey", std::nullopt, error));
  EXPECT_NE(error.find("no key"), std::string::npos) << error;
  EXPECT_FALSE(server.backend->SetTitleData("Big", std::string(Server::TitleData::MAX_VALUE_BYTES + 1, 'v'), error));
  EXPECT_EQ(TitleData(player), (nlohmann::json{{"AppForceUpdate", "true"}, {"AppLatestVersion", "1.2.0"}}));

  ASSERT_TRUE(server.backend->SetTitleData("AppForceUpdate", std::nullopt, error)) << error;
  EXPECT_EQ(TitleData(player), (nlohmann::json{{"AppLatestVersion", "1.2.0"}}));
}

TEST(TitleData, AnOldInstallsFileIsTakenInOnceOnTheFirstStart) {
  TempDir dir;
  const auto file = dir.Path() / Server::TitleData::FILE_NAME;
  WriteFile(file, "{\"AppLatestVersion\": \"1.0.0\", \"IncentivizeRating\": \"true\"}");
  const nlohmann::json taken = {{"AppLatestVersion", "1.0.0"}, {"IncentivizeRating", "true"}};
  {
    auto backend = StartBackend(dir.Path());
    ASSERT_TRUE(backend);
    Player player(backend->Port(), backend->TitleId(), "old-install");
    ASSERT_EQ(player.Login().status, 200);
    EXPECT_EQ(TitleData(player), taken);
    std::string error;
    ASSERT_TRUE(backend->SetTitleData("AppLatestVersion", "1.1.0", error)) << error;
  }
  // The database holds the title data now: a later edit of the file, even one that breaks it,
  // is not read (nor does it stop the backend), and the change made since stays.
  WriteFile(file, "{\"AppLatestVersion\": 2}");
  auto backend = StartBackend(dir.Path());
  ASSERT_TRUE(backend);
  Player player(backend->Port(), backend->TitleId(), "old-install");
  ASSERT_EQ(player.Login().status, 200);
  EXPECT_EQ(TitleData(player), (nlohmann::json{{"AppLatestVersion", "1.1.0"}, {"IncentivizeRating", "true"}}));
}

TEST(TitleData, RequestsWithoutASessionOrWithBadKeysAreRefused) {
  RunningBackend server;
  httplib::Client client("127.0.0.1", server.Port());
  EXPECT_EQ(Post(client, "GetTitleData", "{}").Error(), "NotAuthenticated");
  // A missing ticket and an unknown one draw different errors.
  EXPECT_EQ(Post(client, "GetTitleData", "{}", std::string("no-such-ticket")).Error(), "InvalidSessionTicket");
  Player player = server.NewPlayer("title-data-bad");
  // In order: Keys as plain text instead of a list, keys that are numbers, a key of 200
  // characters, and a label that is not text.
  const nlohmann::json bad[] = {
      {{"Keys", "AppLatestVersion"}},
      {{"Keys", {1, 2}}},
      {{"Keys", {std::string(200, 'k')}}},
      {{"OverrideLabel", 5}},
  };
  for (const auto& request : bad) {
    SCOPED_TRACE(request.dump());
    Answer answer = player.Call("GetTitleData", request);
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.Error(), "InvalidParams");
  }
}

TEST(TitleData, FilesAndValuesThatBreakTheRulesAreRefusedWithTheReason) {
  struct Case {
    std::string text;
    const char* reason;
  };
  const Case cases[] = {
      {"[]", "one JSON object"},
      {"{\"a\": true}", "must be text"},
      {"{\"a b\": \"x\"}", "may hold only"},
      {"{\"\": \"x\"}", "must not be empty"},
      {"{\"a\": \"x\\u0001\"}", "control character"},
      {"{\"a\": \"x\"} trailing", "one JSON object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_FALSE(Server::TitleData::Parse(c.text, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  std::string error;
  auto values = Server::TitleData::Parse("{\"Ad.Gap-1:x\": \"30\", \"Text\": \"two\\nlines\"}", error);
  ASSERT_TRUE(values) << error;
  EXPECT_EQ(values->at("Text"), "two\nlines");

  // A backend whose title data file is broken does not start, and takes nothing in: the
  // mended file is taken in by the next start.
  TempDir dir;
  WriteFile(dir.Path() / Server::TitleData::FILE_NAME, "{\"a\": 1}");
  EXPECT_FALSE(StartBackend(dir.Path()));
  WriteFile(dir.Path() / Server::TitleData::FILE_NAME, "{\"a\": \"1\"}");
  auto backend = StartBackend(dir.Path());
  ASSERT_TRUE(backend);
  Player player(backend->Port(), backend->TitleId(), "mended");
  ASSERT_EQ(player.Login().status, 200);
  EXPECT_EQ(TitleData(player), (nlohmann::json{{"a", "1"}}));
}

TEST(TitleData, TheOperatorCommandShowsSetsAndRemovesKeysOfTheStoreARunningBackendServes) {
  RunningBackend server;
  Player player = server.NewPlayer("operator-watcher");
  const auto store = StoreArgs(server.DataDir());
  auto command = [&](std::vector<std::string> words) {
    words.insert(words.begin(), "title-data");
    words.insert(words.end(), store.begin(), store.end());
    return RunBackendCommand(words);
  };
  auto set = command({"set", "AppLatestVersion", "1.3.0"});
  EXPECT_EQ(set.exitCode, 0) << set.err;
  EXPECT_EQ(command({"set", "IncentivizeRating", "false"}).exitCode, 0);
  EXPECT_EQ(TitleData(player), (nlohmann::json{{"AppLatestVersion", "1.3.0"}, {"IncentivizeRating", "false"}}));
  auto one = command({"show", "AppLatestVersion"});
  EXPECT_EQ(one.exitCode, 0) << one.err;
  EXPECT_EQ(one.out, "1.3.0\n");
  auto all = command({});
  EXPECT_EQ(all.out, "AppLatestVersion\t1.3.0\nIncentivizeRating\tfalse\n");
  EXPECT_EQ(command({"remove", "IncentivizeRating"}).exitCode, 0);
  EXPECT_EQ(command({"show", "IncentivizeRating"}).exitCode, 1);
  EXPECT_EQ(TitleData(player), (nlohmann::json{{"AppLatestVersion", "1.3.0"}}));

  const std::vector<std::vector<std::string>> refused = {
      {"set", "bad key", "x"},
      {"set", "Key", "bell\a"},
      {"remove", "NoSuchKey"},
  };
  for (const auto& line : refused) {
    auto result = command(line);
    EXPECT_EQ(result.exitCode, 1) << line[1];
    EXPECT_FALSE(result.err.empty());
  }
  const std::vector<std::vector<std::string>> badUsage = {
      {"title-data", "set", "OnlyKey"},
      {"title-data", "drop", "Key"},
      {"title-data", "show", "a", "b"},
      {"title-data", "--port", "5"},
      {"title-data", "--data-dir", "a", "--database", "postgresql://h/d"},
      {"players", "--title-data", "file.json"},
  };
  for (const auto& line : badUsage) EXPECT_EQ(RunBackendCommand(line).exitCode, 2) << line[1];
  EXPECT_EQ(TitleData(player), (nlohmann::json{{"AppLatestVersion", "1.3.0"}}));
}
