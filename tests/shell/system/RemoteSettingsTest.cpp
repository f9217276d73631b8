// The remote settings service against the real local backend on loopback: a refresh brings
// the title data and keeps it for the next start, a failed refresh leaves everything as it
// was, an offline start reads the kept values; the typed getters and the ad frequencies keep
// remote values inside their bounds.

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "monetization/AdsScript.h"
#include "platform/backend/PlayFabClient.h"
#include "platform/net/HttpService.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "server/LocalBackend.h"
#include "server/TitleData.h"
#include "services/AdsData.h"
#include "services/RemoteSettings.h"
#include "shell/RemoteAdFrequencies.h"
#include "tests/server/BackendTestSupport.h"
#include "tests/support/ScopedPreferenceStore.h"

namespace {

// What one refresh reported through updateCompleted. The -1 is never overwritten if the event does
// not come, so it stays apart from the 0 reported when nothing was asked.
struct Completion {
  bool fromServer = false;
  bool changed = false;
  int response = -1;
};

// A backend with a title data file, and one run of the game: a runtime, its network and a
// signed-in backend client that the remote settings use.
class RemoteWorld {
 public:
  explicit RemoteWorld(const std::filesystem::path& storeFile) : prefs(storeFile) {}

  // Either login callback ends the wait, so a login error does not run through all the frames of
  // Until. The settings get the client only after that answer.
  void Connect(int port) {
    client = std::make_unique<PlayFab::PlayFabClient>(Engine::HttpService::Of(runtime).Client(),
                                                      "http://127.0.0.1:" + std::to_string(port));
    PlayFab::LoginWithCustomIDRequest login;
    login.TitleId = "4F2A1";
    login.CustomId = "remote-settings-player";
    // The backend of a test starts with a store of its own, so this custom id has no account until
    // the login creates one.
    login.CreateAccount = true;
    bool done = false;
    client->LoginWithCustomID(
        login, [&](const PlayFab::LoginResult&) { done = true; }, [&](const PlayFab::PlayFabError&) { done = true; });
    Until([&] { return done; });
    Remote().UseClient(client.get());
  }
  Corvane::RemoteSettings& Remote() { return Corvane::RemoteSettings::Of(runtime); }
  // Turns the event into a return value. The subscription is made before the request because a
  // refresh can complete without a server answer, and Until tests the flag before its first tick.
  // The handler writes to locals by reference, so the subscription is declared after them and goes
  // first.
  Completion Refresh() {
    Completion got;
    bool done = false;
    Engine::EventSubscription once(Remote().updateCompleted, [&](bool fromServer, bool changed, int response) {
      got = {fromServer, changed, response};
      done = true;
    });
    Remote().Refresh();
    Until([&] { return done; });
    return got;
  }
  // Runs at most 3000 frames, 50 seconds of game time. It sleeps a millisecond only while a
  // request is pending, which gives the network real time; other frames run at full speed. The
  // assertion leaves only this function: after a timeout Refresh still returns its Completion,
  // with response -1.
  void Until(const std::function<bool()>& done) {
    for (int frame = 0; frame < 3000 && !done(); ++frame) {
      if (Engine::HttpService::Of(runtime).Client().PendingCount() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      runtime.Tick(1.0 / 60.0);
    }
    ASSERT_TRUE(done());
  }
  // The settings hold a plain pointer to the client, so it is taken away before the client is
  // freed. The client in turn uses the runtime's HTTP service and has to go before the shutdown.
  ~RemoteWorld() {
    Remote().UseClient(nullptr);
    client.reset();
    runtime.Shutdown();
  }

  // Declared before the runtime, so the store is in place before the settings are first read and
  // is still there when the runtime is destroyed.
  TestSupport::ScopedPreferenceStore prefs;
  Engine::Runtime runtime;
  std::unique_ptr<PlayFab::PlayFabClient> client;
};

// The folder is declared before the backend and therefore outlives it, since the backend keeps its
// data inside.
struct Backend {
  ServerTest::TempDir dir;
  std::unique_ptr<Server::LocalBackend> backend;
  // What an operator sets: the backend's title data in its database.
  void Set(const std::string& key, const std::string& value) {
    std::string error;
    ASSERT_TRUE(backend->SetTitleData(key, value, error)) << error;
  }
  Backend() {
    Server::BackendOptions options;
    options.dataDir = dir.Path() / "data";
    options.titleConfigPath = ServerTest::WriteTitle(dir.Path(), ServerTest::ShippedTitle());
    backend = std::make_unique<Server::LocalBackend>(options);
    // EXPECT and not ASSERT, because a fatal assertion returns from its function and cannot be
    // used in a constructor.
    EXPECT_TRUE(backend->Start());
    // One known key, so that the first refresh has exactly one change to report.
    Set("AppLatestVersion", "1.0.0");
  }
};

}  // namespace

TEST(RemoteSettings, ARefreshBringsTheTitleDataKeepsItAndRaisesTheEventsInOrder) {
  Backend server;
  ServerTest::TempDir player;
  const auto store = player.Path() / "preferences.sqlite";
  {
    // The inner block destroys this run before the offline one opens the same store file.
    RemoteWorld game(store);
    EXPECT_TRUE(game.Remote().FromCache());
    Completion before = game.Refresh();  // not signed in yet: nothing asked
    EXPECT_FALSE(before.fromServer);
    EXPECT_EQ(before.response, 0);

    game.Connect(server.backend->Port());
    std::vector<std::string> changedKeys;
    std::vector<std::string> order;
    Engine::EventSubscription changed(game.Remote().changed, [&](const std::vector<std::string>& keys) {
      changedKeys = keys;
      order.push_back("changed");
    });
    Engine::EventSubscription completed(game.Remote().updateCompleted,
                                        [&](bool, bool, int) { order.push_back("completed"); });
    Completion first = game.Refresh();
    EXPECT_TRUE(first.fromServer);
    EXPECT_TRUE(first.changed);
    EXPECT_EQ(first.response, 200);
    EXPECT_EQ(order, (std::vector<std::string>{"changed", "completed"}));
    EXPECT_EQ(changedKeys, std::vector<std::string>{"AppLatestVersion"});
    EXPECT_EQ(game.Remote().GetString("AppLatestVersion", ""), "1.0.0");
    EXPECT_FALSE(game.Remote().FromCache());

    // The server answers again with equal values: fromServer is true, but nothing counts as
    // changed.
    Completion same = game.Refresh();
    EXPECT_TRUE(same.fromServer);
    EXPECT_FALSE(same.changed);

    // The operator changes a key: the next refresh has it.
    server.Set("AppLatestVersion", "1.1.0");
    server.Set("IncentivizeRating", "false");
    Completion edited = game.Refresh();
    EXPECT_TRUE(edited.changed);
    // An altered key and a new one are reported together by one refresh.
    EXPECT_EQ(changedKeys, (std::vector<std::string>{"AppLatestVersion", "IncentivizeRating"}));
    EXPECT_FALSE(game.Remote().GetBool("IncentivizeRating", true));

    // The backend goes away: the refresh fails and changes nothing.
    server.backend->Stop();
    Completion failed = game.Refresh();
    EXPECT_FALSE(failed.fromServer);
    EXPECT_FALSE(failed.changed);
    EXPECT_NE(failed.response, 200);
    EXPECT_EQ(game.Remote().GetString("AppLatestVersion", ""), "1.1.0");
  }
  // The next start, offline: the kept values are there before any answer.
  RemoteWorld offline(store);
  EXPECT_TRUE(offline.Remote().FromCache());
  // The fallbacks here and below differ from the kept values, so a lost cache cannot pass.
  EXPECT_EQ(offline.Remote().GetString("AppLatestVersion", ""), "1.1.0");
  EXPECT_FALSE(offline.Remote().GetBool("IncentivizeRating", true));
}

TEST(RemoteSettings, TypedGettersRefuseTextOfTheWrongTypeOrOutsideTheBounds) {
  TestSupport::ScopedPreferenceStore prefs;
  prefs->SetString(Corvane::RemoteSettings::CACHE_KEY,
                   R"({"yes":"TRUE","no":"0","maybe":"yes","n":" 42 ","big":"99999999999","f":"2.5","nan":"nan"})");
  Engine::Runtime runtime;
  Corvane::RemoteSettings& remote = Corvane::RemoteSettings::Of(runtime);
  Engine::LogCapture log;
  EXPECT_TRUE(remote.GetBool("yes", false));
  EXPECT_FALSE(remote.GetBool("no", true));
  EXPECT_TRUE(remote.GetBool("maybe", true));
  EXPECT_TRUE(remote.GetBool("missing", true));
  EXPECT_EQ(remote.GetInt("n", 0, 0, 100), 42);
  // A value out of bounds gives the fallback and is not clamped: 42 with a maximum of 41 returns
  // 7, not 41.
  EXPECT_EQ(remote.GetInt("n", 7, 0, 41), 7);
  // 99999999999 does not fit a 32-bit int, whose maximum is 2147483647.
  EXPECT_EQ(remote.GetInt("big", 7), 7);
  // A fraction is refused as an int, not cut down to 2.
  EXPECT_EQ(remote.GetInt("f", 7), 7);
  EXPECT_FLOAT_EQ(remote.GetFloat("f", 1.0f, 0.0f, 3.0f), 2.5f);
  // NaN compares false with both bounds, so a check for "below minimum or above maximum" alone
  // would let it through.
  EXPECT_FLOAT_EQ(remote.GetFloat("nan", 1.0f, 0.0f, 3.0f), 1.0f);
  // The five refusals are "maybe", "n" above 41, "big", "f" as an int and "nan". The missing key
  // gives its fallback without a log line.
  EXPECT_EQ(log.Count("[RemoteSettings]"), 5);
  EXPECT_TRUE(log.Contains("\"maybe\" = \"yes\" refused"));

  // A kept value that cannot be read: a start without kept values.
  prefs->SetString(Corvane::RemoteSettings::CACHE_KEY, "{broken");
  Engine::Runtime another;
  EXPECT_TRUE(Corvane::RemoteSettings::Of(another).Values().empty());
}

TEST(RemoteSettings, AdFrequenciesOutsideTheirBoundsAreRefusedAndTheAuthoredValuesStay) {
  struct Case {
    std::string gap, delay, capTimes;
    float expectedGap;
    int expectedDelay;
    std::array<int, 3> expectedCaps;
  };
  // The rows sit close to the bounds: a gap of 30 passes and 10 does not, a delay of 10 passes and
  // 5 does not, a cap of 20 passes and 19 does not. The cap list needs exactly three entries, and
  // one bad entry refuses the whole list: "19,60,50" leaves 70, 60, 50. "20,900,20" shows that the
  // entries need not descend.
  const Case cases[] = {
      {"45", "20", "40,30,25", 45.0f, 20, {40, 30, 25}},        {"10", "5", "70,60", 120.0f, 30, {70, 60, 50}},
      {"9000", "901", "70,60,50,40", 120.0f, 30, {70, 60, 50}}, {"30", "10", "20,900,20", 30.0f, 10, {20, 900, 20}},
      {"ten", "-1", "19,60,50", 120.0f, 30, {70, 60, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gap + " / " + c.delay + " / " + c.capTimes);
    // A new store and runtime for each row, so no value is carried over from the row before.
    TestSupport::ScopedPreferenceStore prefs;
    nlohmann::json kept = {{REMOTE_INTERSTITIAL_GAP.key, c.gap},
                           {REMOTE_TEMPLATE_INTERSTITIAL_DELAY.key, c.delay},
                           {REMOTE_INTERSTITIAL_CAP_TIMES.key, c.capTimes}};
    prefs->SetString(Corvane::RemoteSettings::CACHE_KEY, kept.dump());
    Engine::Runtime runtime;
    Corvane::AdsData adsData;
    Engine::GameObject* holder = Engine::GameObject::Create("AdsScript");
    AdsScript* ads = holder->AddComponent<AdsScript>();
    ApplyRemoteAdFrequencies(Corvane::RemoteSettings::Of(runtime), &adsData, ads);
    EXPECT_FLOAT_EQ(ads->updateInterval, c.expectedGap);
    EXPECT_EQ(adsData.adsFrequensy.showInterstitialDelay, c.expectedDelay);
    EXPECT_EQ(ads->interstitialCapTimes, c.expectedCaps);
    EXPECT_EQ(ads->InterstitialCapTimeFor(6), c.expectedCaps[0]);
    // 14 still takes the second cap and 15 already the third.
    EXPECT_EQ(ads->InterstitialCapTimeFor(14), c.expectedCaps[1]);
    EXPECT_EQ(ads->InterstitialCapTimeFor(15), c.expectedCaps[2]);
    // The ads data is declared after the runtime and would be destroyed before it, so the scene
    // objects are ended here while it still exists.
    runtime.Shutdown();
  }
}
