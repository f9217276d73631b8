// The title's limits on new accounts over real HTTP: once an address (or a device identity)
// has made its number of accounts within the window, a login that would make another is
// refused with a rate-limit error naming CreateAccount and makes nothing, while every existing
// account still logs in. The count lives in the store: a restarted backend keeps it, and it
// lapses with the window on the backend's clock.

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "tests/server/BackendTestSupport.h"

namespace {

using ServerTest::Answer;
using ServerTest::Player;
using ServerTest::RunningBackend;

constexpr int64_t START_MS = 1'766'590'000'000;

struct LimitedBackend {
  LimitedBackend(int perAddress, int perDevice)
      : backend(Title(perAddress, perDevice), [this](Server::BackendOptions& options) {
          options.clock = [this] { return nowMs.load(); };
        }) {}
  static nlohmann::json Title(int perAddress, int perDevice) {
    auto title = ServerTest::RelaxedTitle();
    title["accountLimits"] = {{"perAddress", {{"accounts", perAddress}, {"windowSeconds", 3600}}},
                              {"perDevice", {{"accounts", perDevice}, {"windowSeconds", 86400}}}};
    return title;
  }
  // A first login of `deviceId`, naming `hardware` as its device identity when not empty.
  Answer FirstLogin(const std::string& deviceId, const std::string& hardware = {}) {
    Player player(backend.Port(), backend.TitleId(), deviceId);
    nlohmann::json request = {{"TitleId", backend.TitleId()}, {"AndroidDeviceId", deviceId}, {"CreateAccount", true}};
    if (!hardware.empty()) request["CustomTags"] = {{"DeviceIdentity", hardware}};
    return ServerTest::Post(player.client, "LoginWithAndroidDeviceID", request.dump());
  }
  int64_t Accounts() { return ServerTest::OpenTestStore(backend.DataDir())->QueryInt("SELECT COUNT(*) FROM accounts", -1); }

  std::atomic<int64_t> nowMs{START_MS};
  RunningBackend backend;
};

void ExpectRefused(const Answer& answer, const std::string& says) {
  EXPECT_EQ(answer.status, 429) << answer.raw;
  EXPECT_EQ(answer.Error(), "APIClientRequestRateLimitExceeded") << answer.raw;
  ASSERT_TRUE(answer.body.contains("errorDetails")) << answer.raw;
  EXPECT_NE(answer.body["errorDetails"]["CreateAccount"][0].get<std::string>().find(says), std::string::npos)
      << answer.raw;
}

TEST(AccountLimit, AnAddressMakesItsNumberOfAccountsPerWindowAcrossARestart) {
  LimitedBackend limited(3, 1000);
  for (const char* device : {"phone-a", "phone-b", "phone-c"})
    EXPECT_EQ(limited.FirstLogin(device).status, 200) << device;
  ExpectRefused(limited.FirstLogin("phone-d"), "This address has made 3 new accounts");
  EXPECT_EQ(limited.Accounts(), 3);
  // Existing accounts are never limited, with or without CreateAccount.
  Answer again = limited.FirstLogin("phone-a");
  EXPECT_EQ(again.status, 200) << again.raw;
  EXPECT_FALSE(again.Data().at("NewlyCreated").get<bool>());

  limited.backend.Restart();
  ExpectRefused(limited.FirstLogin("phone-d"), "This address");
  EXPECT_EQ(limited.FirstLogin("phone-b").status, 200);
  EXPECT_EQ(limited.Accounts(), 3);

  // The window passes on the backend's clock: one place frees with the oldest account's hour.
  limited.nowMs += 3600 * 1000 + 1;
  EXPECT_EQ(limited.FirstLogin("phone-d").status, 200);
  EXPECT_EQ(limited.Accounts(), 4);
}

TEST(AccountLimit, ADeviceIdentityMakesItsNumberOfAccountsWhateverLoginIdItSends) {
  LimitedBackend limited(1000, 2);
  EXPECT_EQ(limited.FirstLogin("install-1", "hardware-x").status, 200);
  EXPECT_EQ(limited.FirstLogin("install-2", "hardware-x").status, 200);
  ExpectRefused(limited.FirstLogin("install-3", "hardware-x"), "This device has made 2 new accounts");
  // Another device, and a login naming none, count against the address only.
  EXPECT_EQ(limited.FirstLogin("install-4", "hardware-y").status, 200);
  EXPECT_EQ(limited.FirstLogin("install-5").status, 200);
  EXPECT_EQ(limited.Accounts(), 4);
  limited.backend.Restart();
  ExpectRefused(limited.FirstLogin("install-6", "hardware-x"), "This device");
  EXPECT_EQ(limited.FirstLogin("install-1", "hardware-x").status, 200);
  limited.nowMs += 86400 * 1000 + 1;
  EXPECT_EQ(limited.FirstLogin("install-6", "hardware-x").status, 200);
  EXPECT_EQ(limited.Accounts(), 5);
}

TEST(AccountLimit, TheTitleFileLimitsAreCheckedAndTheShippedOnesSpareARealPlayer) {
  const auto shipped = ServerTest::ShippedTitle().at("accountLimits");
  EXPECT_GE(shipped.at("perAddress").at("accounts").get<int>(), 10);
  EXPECT_GE(shipped.at("perDevice").at("accounts").get<int>(), 2);
  std::string error;
  auto title = ServerTest::ShippedTitle();
  title["accountLimits"]["perAddress"]["accounts"] = 0;
  EXPECT_FALSE(Server::TitleConfig::Parse(title, error));
  EXPECT_NE(error.find("accountLimits.perAddress.accounts must lie in"), std::string::npos) << error;
}

}  // namespace
