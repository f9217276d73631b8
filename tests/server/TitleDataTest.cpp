// The title's remote settings on the local backend: GetTitleData over loopback answers the
// data file, follows an operator's edit without a restart, keeps the last good values over a
// broken edit, and the operator command shows and sets keys without ever breaking the file.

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

// Reads in binary, so comparisons with the text written earlier are byte for byte, line ends
// included.
std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The backend's title data file: beside the title file the test backend wrote.
std::filesystem::path TitleDataFile(const RunningBackend& server) {
  return server.dir.Path() / Server::TitleData::FILE_NAME;
}

// Returns the Data object of the answer. On another status it records a failure and returns a null
// value, so the caller's comparison fails too instead of reading data from an error answer.
nlohmann::json TitleData(Player& player, const nlohmann::json& request = nlohmann::json::object()) {
  Answer answer = player.Call("GetTitleData", request);
  EXPECT_EQ(answer.status, 200) << answer.raw;
  return answer.status == 200 ? answer.Data().at("Data") : nlohmann::json();
}

}  // namespace

TEST(TitleData, GetTitleDataAnswersTheFileAndFollowsAnOperatorsEditsWithoutARestart) {
  RunningBackend server;
  const auto file = TitleDataFile(server);
  Player player = server.NewPlayer("title-data-device");
  EXPECT_EQ(TitleData(player), nlohmann::json::object());  // no file: no data

  std::string error;
  ASSERT_TRUE(Server::TitleData::Write(file, "AppLatestVersion", "1.2.0", error)) << error;
  ASSERT_TRUE(Server::TitleData::Write(file, "AppForceUpdate", "true", error)) << error;
  EXPECT_EQ(TitleData(player), (nlohmann::json{{"AppForceUpdate", "true"}, {"AppLatestVersion", "1.2.0"}}));
  // Keys narrows the answer to the named entries; a name the file lacks is left out without an
  // error.
  EXPECT_EQ(TitleData(player, {{"Keys", {"AppLatestVersion", "NoSuchKey"}}}),
            (nlohmann::json{{"AppLatestVersion", "1.2.0"}}));

  // A hand edit that breaks the file: the players keep the last good values.
  WriteFile(file, "{\"AppLatestVersion\": 2}");
  // The number 2 is not text, so the whole edit is refused and both earlier values are still
  // served, AppForceUpdate included.
  EXPECT_EQ(TitleData(player), (nlohmann::json{{"AppForceUpdate", "true"}, {"AppLatestVersion", "1.2.0"}}));
  // ... and the command refuses to write over it.
  EXPECT_FALSE(Server::TitleData::Write(file, "AppForceUpdate", "false", error));
  EXPECT_NE(error.find("must be text"), std::string::npos) << error;
  // The refused write leaves the operator's broken text as it was, ready to be mended by hand.
  EXPECT_EQ(ReadFile(file), "{\"AppLatestVersion\": 2}");

  // A good edit replaces the served set rather than merging into it: AppForceUpdate is missing
  // from this file, so it is gone from the next answer.
  WriteFile(file, "{\"AppLatestVersion\": \"2.0.0\"}");
  EXPECT_EQ(TitleData(player), (nlohmann::json{{"AppLatestVersion", "2.0.0"}}));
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
  // Each text breaks one rule, and the reason is matched as a part of the message. The doubled
  // backslash hands the parser a JSON escape, so the control character exists only once the value
  // has been decoded.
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
  // The counterpart to the refusals: dots, hyphens and colons are accepted in a key, and a line
  // break is accepted in a value although U+0001 is not.
  auto values = Server::TitleData::Parse("{\"Ad.Gap-1:x\": \"30\", \"Text\": \"two\\nlines\"}", error);
  ASSERT_TRUE(values) << error;
  EXPECT_EQ(values->at("Text"), "two\nlines");

  // A backend whose title data file is broken does not start.
  TempDir dir;
  Server::BackendOptions options;
  options.dataDir = dir.Path() / "data";
  options.titleConfigPath = WriteTitle(dir.Path(), RelaxedTitle());
  // The file goes beside the title file, not into dataDir, because that is where the backend looks
  // for it. The number 1 breaks the rule that values are text.
  WriteFile(dir.Path() / Server::TitleData::FILE_NAME, "{\"a\": 1}");
  Server::LocalBackend backend(options);
  EXPECT_FALSE(backend.Start());
}

// The exit codes are the command's contract with scripts: 0 when done, 1 when a key or value is
// refused or absent, 2 when the command line itself is wrong.
TEST(TitleData, TheOperatorCommandShowsSetsAndRemovesKeys) {
  TempDir dir;
  const std::string file = (dir.Path() / "title-data.json").string();
  auto set = RunBackendCommand({"title-data", "set", "AppLatestVersion", "1.3.0", "--title-data", file});
  EXPECT_EQ(set.exitCode, 0) << set.err;
  EXPECT_EQ(RunBackendCommand({"title-data", "set", "IncentivizeRating", "false", "--title-data", file}).exitCode, 0);
  auto one = RunBackendCommand({"title-data", "show", "AppLatestVersion", "--title-data", file});
  EXPECT_EQ(one.exitCode, 0) << one.err;
  // With a key named, only the value and a line end are printed, so a script can use the output
  // directly.
  EXPECT_EQ(one.out, "1.3.0\n");
  // Without a verb the command lists every entry, one per line, with a tab between key and value.
  auto all = RunBackendCommand({"title-data", "--title-data", file});
  EXPECT_EQ(all.out, "AppLatestVersion\t1.3.0\nIncentivizeRating\tfalse\n");
  EXPECT_EQ(RunBackendCommand({"title-data", "remove", "IncentivizeRating", "--title-data", file}).exitCode, 0);
  EXPECT_EQ(RunBackendCommand({"title-data", "show", "IncentivizeRating", "--title-data", file}).exitCode, 1);

  // Taken after the valid changes, so the comparison at the end covers the refused commands and
  // the misused ones together.
  const std::string before = ReadFile(file);
  const std::vector<std::vector<std::string>> refused = {
      {"title-data", "set", "bad key", "x", "--title-data", file},
      {"title-data", "set", "Key", "bell\a", "--title-data", file},
      {"title-data", "remove", "NoSuchKey", "--title-data", file},
  };
  for (const auto& line : refused) {
    auto result = RunBackendCommand(line);
    EXPECT_EQ(result.exitCode, 1) << line[2];
    EXPECT_FALSE(result.err.empty());
  }
  // A missing value, an unknown verb, one argument too many, an option this command does not take,
  // and the title data option given to another command.
  const std::vector<std::vector<std::string>> badUsage = {
      {"title-data", "set", "OnlyKey"}, {"title-data", "drop", "Key"},     {"title-data", "show", "a", "b"},
      {"title-data", "--port", "5"},    {"players", "--title-data", file},
  };
  for (const auto& line : badUsage) EXPECT_EQ(RunBackendCommand(line).exitCode, 2) << line[1];
  EXPECT_EQ(ReadFile(file), before);
}
