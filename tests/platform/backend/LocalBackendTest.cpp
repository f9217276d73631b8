// The client against the real local backend on loopback: login, coins, idempotent credit.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/backend/PlayFabClient.h"
#include "platform/net/CurlHttpClient.h"
#include "server/LocalBackend.h"

using namespace PlayFab;

namespace {

// Holds the data and the title file of the backend for one test and deletes them at the end,
// ignoring removal errors because a destructor must not throw.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ringfall-backend-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code error;
    std::filesystem::remove_all(path, error);
  }
  std::filesystem::path path;
};

}  // namespace

TEST(PlayFabClientWithLocalBackend, LogsInAndAddsCoinsExactlyOnce) {
  // Declared before the backend, so the backend is destroyed first and its directory is removed
  // afterwards.
  TempDir dir;
  Server::BackendOptions options;
  options.dataDir = dir.path;
  // The shipped title without its verified wins: this test grants level coins straight away.
  {
    std::ifstream shipped(std::filesystem::path(RINGFALL_SOURCE_DIR) / "content/backend/title.json");
    nlohmann::json title = nlohmann::json::parse(shipped);
    title.erase("winProofs");
    // The temporary stream is flushed and closed at the end of this statement, so the title file
    // is complete before the backend is started with it.
    std::ofstream(dir.path / "title.json") << title.dump();
  }
  options.titleConfigPath = dir.path / "title.json";
  options.threads = 2;
  Server::LocalBackend backend(options);
  ASSERT_TRUE(backend.Start());

  // Declared before the client that uses it, so it also outlives that client.
  Engine::CurlHttpClient http;
  PlayFabClient client(http, backend.BaseUrl());

  // Before a login the backend refuses coin calls.
  std::optional<PlayFabError> refused;
  // The success callback fails the test, so only a refusal gets through. These 5 coins must not
  // show up in any later balance.
  client.AddUserVirtualCurrency({.VirtualCurrency = "CO", .Amount = 5}, [](const auto&) { FAIL(); },
                                [&](const PlayFabError& error) { refused = error; });
  // Requests complete while waiting, so the captured results may be read only after this returns.
  ASSERT_TRUE(http.WaitAll(10.0));
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->Is(PlayFabErrorCode::NotAuthenticated)) << refused->GenerateErrorReport();

  std::optional<LoginResult> login;
  // The data directory is new, so the device is unknown and CreateAccount has to make an account.
  // The client keeps the session for the calls that follow.
  client.LoginWithAndroidDeviceID({.TitleId = backend.TitleId(), .AndroidDeviceId = "test-device-1", .CreateAccount = true},
                                  [&](const LoginResult& result) { login = result; },
                                  [](const PlayFabError& error) { FAIL() << error.GenerateErrorReport(); });
  ASSERT_TRUE(http.WaitAll(10.0));
  ASSERT_TRUE(login);
  EXPECT_TRUE(login->NewlyCreated);
  EXPECT_FALSE(login->PlayFabId.empty());

  // Both attempts send exactly these tags; the shared key is what marks the second one as a
  // repeat.
  const CustomTagMap tags = {{"IdempotencyKey", "level-1-credit"}, {"GrantSource", "level"}};
  std::vector<ModifyUserVirtualCurrencyResult> answers;
  for (int attempt = 0; attempt < 2; ++attempt) {
    client.AddUserVirtualCurrency({.VirtualCurrency = "CO", .Amount = 50, .CustomTags = tags},
                                  [&](const ModifyUserVirtualCurrencyResult& result) { answers.push_back(result); },
                                  [](const PlayFabError& error) { FAIL() << error.GenerateErrorReport(); });
    // Waiting inside the loop makes the second request leave only after the first was answered, as
    // in a retry, and fixes the order of the answers.
    ASSERT_TRUE(http.WaitAll(10.0));
  }
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].Balance, 50);
  EXPECT_EQ(answers[0].VirtualCurrency, "CO");
  EXPECT_EQ(answers[1].Balance, 50);  // the repeated key is applied once and answered again

  std::optional<GetUserInventoryResult> inventory;
  client.GetUserInventory({}, [&](const GetUserInventoryResult& result) { inventory = result; },
                          [](const PlayFabError& error) { FAIL() << error.GenerateErrorReport(); });
  ASSERT_TRUE(http.WaitAll(10.0));
  ASSERT_TRUE(inventory);
  // Reads the stored balance apart from the credit answers: 50, not 100 from a double credit nor
  // 55 with the refused coins.
  EXPECT_EQ(inventory->VirtualCurrency.at("CO"), 50);
  // A currency that was never granted is still listed, with 0; at() would throw if it were left
  // out.
  EXPECT_EQ(inventory->VirtualCurrency.at("RS"), 0);

  std::optional<PlayFabError> poor;
  // The price of 15000 is far above the balance of 50, so the purchase itself is well formed and
  // fails for lack of coins.
  client.PurchaseItem({.ItemId = "1 USD", .Price = 15000, .VirtualCurrency = "CO"}, [](const auto&) { FAIL(); },
                      [&](const PlayFabError& error) { poor = error; });
  ASSERT_TRUE(http.WaitAll(10.0));
  ASSERT_TRUE(poor);
  EXPECT_TRUE(poor->Is(PlayFabErrorCode::InsufficientFunds)) << poor->GenerateErrorReport();
  // Sending the same purchase again would meet the same balance, so a retry makes no sense.
  EXPECT_FALSE(IsRetryable(*poor));
}
