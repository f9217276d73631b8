// The start-up probe and login, the no-connection screen and the connection watch, against a
// real probe page and the real local backend on loopback, on the manual clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "economy/MyPlayfabAPI.h"
#include "platform/backend/PlayFabClient.h"
#include "platform/runtime/GameObject.h"
#include "platform/ui/Button.h"
#include "shell/InternetConnectionCheckScript.h"
#include "shell/NoConnectionSceneScript.h"
#include "shell/StartSceneScript.h"
#include "tests/shell/startup/ShellTestWorld.h"

using ShellTest::FramesUntil;
using ShellTest::HasLine;
using ShellTest::LineIndex;

namespace {

// The scenes as the start-up sees them: the backend client is created with the first scene
// that needs it and keeps itself; "Game" may carry the connection watch.
class OnlineWorld {
 public:
  explicit OnlineWorld(const std::string& name) : servers(name) {
    EXPECT_TRUE(servers.started);
    servers.Configure(probe.Url());
    auto backendClient = [] {
      if (!MyPlayfabAPI::instance) Engine::GameObject::Create("MyPlayfabAPI")->AddComponent<MyPlayfabAPI>();
    };
    runtime.RegisterScene("StartScene", [backendClient](Engine::Scene&) {
      backendClient();
      Engine::GameObject::Create("Start")->AddComponent<StartSceneScript>();
    });
    runtime.RegisterScene("NoConnectionScene", [this, backendClient](Engine::Scene&) {
      backendClient();
      Engine::GameObject* object = Engine::GameObject::Create("NoConnection");
      reconnectButton = object->AddComponent<Engine::UI::Button>();
      reconnectButton->SetInteractable(false);  // the screen switches it on itself
      noConnection = object->AddComponent<NoConnectionSceneScript>();
      noConnection->ReconnectButton = reconnectButton;
      NoConnectionSceneScript* script = noConnection;
      reconnectButton->onClick.Subscribe([script] { script->ReconnectButtonFunction(); });
    });
    runtime.RegisterScene("Game", [this](Engine::Scene&) {
      Engine::GameObject::Create("Game Marker");
      if (watchInGame) Engine::GameObject::Create("Watch")->AddComponent<InternetConnectionCheckScript>();
    });
    Engine::Toasts::Clear();
  }
  ~OnlineWorld() {
    runtime.Shutdown();
    Engine::ServiceSettings::ResetCurrent();
    Engine::Toasts::Clear();
  }

  std::string Active() { return runtime.ActiveScene().Name(); }
  int RunUntilScene(const std::string& name, int maxFrames) {
    return FramesUntil(
        runtime, [&] { return Active() == name; }, maxFrames);
  }
  int RunUntilSceneOtherThan(const std::string& name, int maxFrames) {
    return FramesUntil(
        runtime, [&] { return Active() != name; }, maxFrames);
  }
  bool Toasted(const std::string& text) {
    const auto& history = Engine::Toasts::History();
    return std::find(history.begin(), history.end(), text) != history.end();
  }

  ShellTest::ProbePage probe;
  ShellTest::BackendAndStore servers;
  Engine::Runtime runtime;
  bool watchInGame = false;
  Engine::UI::Button* reconnectButton = nullptr;
  NoConnectionSceneScript* noConnection = nullptr;
};

}  // namespace

TEST(StartSceneScript, ProbesOnceOrTwiceAndLogsInOnlyWhenMoreThan5000BytesCame) {
  struct Case {
    std::vector<std::size_t> answers;  // body sizes of probe 1 and 2
    std::string endScene;
    bool retried;
  };
  const Case cases[] = {
      {{5001}, "Game", false},
      {{80000}, "Game", false},
      {{5000, 5001}, "Game", true},
      {{0, 6000}, "Game", true},
      {{5000, 5000}, "NoConnectionScene", true},
      {{4999, 0}, "NoConnectionScene", true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::to_string(test.answers.front()) +
                 (test.answers.size() > 1 ? "," + std::to_string(test.answers[1]) : ""));
    Engine::LogCapture log;
    OnlineWorld world("probe");
    world.probe.SetFallback(0);
    if (test.answers.size() == 1)
      world.probe.Script({test.answers[0]});
    else
      world.probe.Script({test.answers[0], test.answers[1]});
    world.runtime.LoadSceneImmediately("StartScene");
    ASSERT_GT(world.RunUntilSceneOtherThan("StartScene", 600), 0);
    EXPECT_EQ(world.Active(), test.endScene);
    EXPECT_EQ(world.probe.Requests(), static_cast<int>(test.answers.size()));

    // The byte counts are logged alone, then the verdict.
    const int first = LineIndex(log, std::to_string(test.answers[0]));
    ASSERT_GE(first, 0);
    const int retry = LineIndex(log, "Trying Again For Getting Connection");
    EXPECT_EQ(retry >= 0, test.retried);
    if (test.retried) {
      EXPECT_GT(retry, first);
      EXPECT_GT(LineIndex(log, std::to_string(test.answers[1]), retry), retry);
    }
    const bool connected = test.endScene == "Game";
    EXPECT_EQ(HasLine(log, "Connected"), connected);
    EXPECT_EQ(HasLine(log, " No connection"), !connected);
    ASSERT_NE(MyPlayfabAPI::instance, nullptr);
    EXPECT_EQ(MyPlayfabAPI::instance->IsLoggedIn(), connected);
    EXPECT_EQ(MyPlayfabAPI::instance->GetPlayfabId().empty(), !connected);
  }
}

TEST(StartSceneScript, AProbeThatNeverAnswersCountsAsNotConnectedAfterTenSeconds) {
  Engine::LogCapture log;
  OnlineWorld world("timeout");
  TestServers::SilentSocket silent;  // accepts the connection and never says a word
  world.servers.Configure(silent.Url("/probe"));
  world.runtime.LoadSceneImmediately("StartScene");

  ShellTest::Frames(world.runtime, 595);  // 9.9 s
  EXPECT_FALSE(HasLine(log, "Trying Again For Getting Connection"));
  const int retryFrames = FramesUntil(
      world.runtime, [&] { return HasLine(log, "Trying Again For Getting Connection"); }, 10);
  EXPECT_GT(retryFrames, 0) << "the first probe was still waiting after 10 s";
  EXPECT_TRUE(HasLine(log, "0"));

  ShellTest::Frames(world.runtime, 590);  // the second probe waits its own 10 s
  EXPECT_EQ(world.Active(), "StartScene");
  EXPECT_FALSE(HasLine(log, " No connection"));
  EXPECT_GT(world.RunUntilScene("NoConnectionScene", 30), 0);
  EXPECT_TRUE(HasLine(log, " No connection"));
  EXPECT_EQ(log.Count("[ConnectionProbe] No answer from the probe page in time"), 2);
  EXPECT_FALSE(MyPlayfabAPI::instance->IsLoggedIn());
}

TEST(StartSceneScript, ALoginThatFailsAfterTheProbeLeadsToTheReconnectScreenWhichTriesAgain) {
  Engine::LogCapture log;
  OnlineWorld world("loginfails");
  TestServers::RefusingPort deadBackend;
  world.servers.Configure(world.probe.Url(), deadBackend.Url());
  world.runtime.LoadSceneImmediately("StartScene");

  ASSERT_GT(world.RunUntilSceneOtherThan("StartScene", 600), 0);
  EXPECT_TRUE(HasLine(log, "Connected"));
  EXPECT_EQ(world.Active(), "NoConnectionScene");
  ASSERT_NE(MyPlayfabAPI::instance, nullptr);
  EXPECT_FALSE(MyPlayfabAPI::instance->IsLoggedIn());

  // The service comes back; the reconnect button logs in and opens the game.
  ShellTest::Frames(world.runtime, 2);
  MyPlayfabAPI::instance->Client().SetBaseUrl(world.servers.backend->BaseUrl());
  ASSERT_TRUE(world.reconnectButton->Interactable());
  world.reconnectButton->onClick.Invoke();
  EXPECT_TRUE(world.Toasted("Connecting..."));
  ASSERT_GT(world.RunUntilScene("Game", 600), 0);
  EXPECT_TRUE(MyPlayfabAPI::instance->IsLoggedIn());
  EXPECT_FALSE(MyPlayfabAPI::instance->GetPlayfabId().empty());
}

TEST(NoConnectionSceneScript, AFailedReconnectSaysSoAndFreesTheButtonAndALaterOneGetsIn) {
  Engine::LogCapture log;
  OnlineWorld world("reconnect");
  world.probe.Script({5000, 120});
  world.runtime.LoadSceneImmediately("NoConnectionScene");
  ASSERT_FALSE(world.reconnectButton->Interactable());
  ShellTest::Frames(world.runtime, 1);
  EXPECT_TRUE(world.reconnectButton->Interactable());  // made usable on the first frame

  world.reconnectButton->onClick.Invoke();
  EXPECT_TRUE(world.Toasted("Connecting..."));
  EXPECT_TRUE(world.reconnectButton->Interactable());  // the click leaves it as it is
  world.reconnectButton->SetInteractable(false);       // as a screen that greys it while trying would
  ASSERT_GT(FramesUntil(
                world.runtime, [&] { return world.Toasted("No Connection"); }, 600),
            0);
  const int retry = LineIndex(log, "Trying Again For Getting Connection");
  ASSERT_GE(retry, 0);
  const int report = LineIndex(log, "bbbbbb 5000", retry);  // the first probe's count
  EXPECT_GT(report, retry);
  EXPECT_GT(LineIndex(log, " No connection", report), report);
  EXPECT_TRUE(world.reconnectButton->Interactable());
  EXPECT_EQ(world.Active(), "NoConnectionScene");
  EXPECT_FALSE(HasLine(log, "Connected"));

  // The page answers in full now: the next click logs in and opens the game.
  log.Clear();
  world.reconnectButton->onClick.Invoke();
  ASSERT_GT(world.RunUntilScene("Game", 600), 0);
  EXPECT_TRUE(HasLine(log, "Connected"));
  EXPECT_FALSE(HasLine(log, "Trying Again For Getting Connection"));
  EXPECT_TRUE(MyPlayfabAPI::instance->IsLoggedIn());
  EXPECT_EQ(world.probe.Requests(), 3);
}

TEST(NoConnectionSceneScript, ExitQuitsTheApp) {
  OnlineWorld world("exit");
  world.runtime.LoadSceneImmediately("NoConnectionScene");
  ShellTest::Frames(world.runtime, 1);
  EXPECT_FALSE(world.runtime.QuitRequested());
  world.noConnection->ExitButton();
  EXPECT_TRUE(world.runtime.QuitRequested());
}

TEST(InternetConnectionCheckScript, UnreachableNetworkOpensTheReconnectScreenWithinThreeSeconds) {
  OnlineWorld world("reachability");
  world.watchInGame = true;
  world.runtime.LoadSceneImmediately("Game");
  ShellTest::Frames(world.runtime, 600);  // 10 s of play with a good connection
  EXPECT_EQ(world.Active(), "Game");
  Engine::HttpService::Of(world.runtime).NetworkReachability().SetStatus(Engine::NetworkReachability::NotReachable);
  const int frames = world.RunUntilScene("NoConnectionScene", 400);
  EXPECT_GT(frames, 0);
  EXPECT_LE(frames, 181);  // the next 3-second poll, not the 15-second probe loop
}

TEST(InternetConnectionCheckScript, ProbesEveryFifteenSecondsAndLeavesWhenBothProbesFail) {
  Engine::LogCapture log;
  OnlineWorld world("probeloop");
  world.watchInGame = true;
  world.probe.Script({20000});
  world.probe.SetFallback(10);
  world.runtime.LoadSceneImmediately("Game");
  const int firstAnswer = FramesUntil(
      world.runtime, [&] { return HasLine(log, "Connected"); }, 300);
  ASSERT_GT(firstAnswer, 0);

  // The next probe goes out 15 s after the first one answered; until then the game goes on.
  ShellTest::Frames(world.runtime, 15 * 60 - 5);
  EXPECT_EQ(world.Active(), "Game");
  EXPECT_EQ(world.probe.Requests(), 1);
  const int frames = world.RunUntilScene("NoConnectionScene", 300);
  EXPECT_GT(frames, 0);
  EXPECT_EQ(world.probe.Requests(), 3);
  EXPECT_TRUE(HasLine(log, "Trying Again For Getting Connection"));
  EXPECT_TRUE(HasLine(log, " No connection"));
}

TEST(InternetConnectionCheckScript, AFirstShortProbeWithAGoodRetryStaysInTheGame) {
  Engine::LogCapture log;
  OnlineWorld world("retryok");
  world.watchInGame = true;
  world.probe.Script({5000, 5001});
  world.runtime.LoadSceneImmediately("Game");
  ASSERT_GT(FramesUntil(
                world.runtime, [&] { return HasLine(log, "Connected"); }, 300),
            0);
  EXPECT_TRUE(HasLine(log, "Trying Again For Getting Connection"));
  ShellTest::Frames(world.runtime, 120);
  EXPECT_EQ(world.Active(), "Game");
  EXPECT_FALSE(HasLine(log, " No connection"));
}

// The probe's limit is measured on the network's clock, not the frame clock: in a run whose
// frames are simulated, ten seconds of frames can pass in milliseconds while the page is still
// on its way. Here the network's clock is a second manual clock that moves only when told.
TEST(StartSceneScript, TheProbeLimitGoesByTheNetworksClockNotTheFrames) {
  Engine::LogCapture log;
  OnlineWorld world("netclock");
  TestServers::SilentSocket silent;
  world.servers.Configure(silent.Url("/probe"));
  double networkSeconds = 0.0;
  Engine::HttpService::Of(world.runtime).SetClock([&networkSeconds] { return networkSeconds; });
  world.runtime.LoadSceneImmediately("StartScene");

  // 12 s of frames, no time on the network's clock. Kept short because the transfer itself
  // still has curl's real-time limit of ten seconds, which a slow machine must not reach.
  ShellTest::Frames(world.runtime, 720);
  EXPECT_FALSE(HasLine(log, "Trying Again For Getting Connection"));
  EXPECT_EQ(world.Active(), "StartScene");
  networkSeconds = 9.9;
  ShellTest::Frames(world.runtime, 3);
  EXPECT_FALSE(HasLine(log, "Trying Again For Getting Connection"));
  networkSeconds = 10.0;
  EXPECT_GT(FramesUntil(
                world.runtime, [&] { return HasLine(log, "Trying Again For Getting Connection"); }, 3),
            0);
}

// Every jump to the no-connection scene says why, and the scene being left hears of it first.
TEST(InternetConnectionCheckScript, TheJumpToTheNoConnectionSceneLogsItsReasonFirst) {
  struct Case {
    const char* name;
    bool byReachability;
    std::string reason;
  };
  const Case cases[] = {
      {"unreachable", true, "[Connection] Opening NoConnectionScene: 2 web requests in a row failed: the network is not reachable"},
      {"probes", false, "[Connection] Opening NoConnectionScene: two connection probes in a row got no page"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Engine::LogCapture log;
    OnlineWorld world(test.name);
    world.watchInGame = true;
    if (!test.byReachability) world.probe.SetFallback(10);
    std::string heard;
    Engine::HttpService::Of(world.runtime).connectionLost.Subscribe([&](const std::string& reason) {
      heard = reason;
      EXPECT_EQ(world.Active(), "Game") << "heard while the game scene is still there";
    });
    world.runtime.LoadSceneImmediately("Game");
    if (test.byReachability) {
      ASSERT_GT(FramesUntil(
                    world.runtime, [&] { return HasLine(log, "Connected"); }, 300),
                0);
      Engine::HttpResponse failed;  // two transport failures in a row
      Engine::HttpService::Of(world.runtime).NetworkReachability().Observe(failed);
      Engine::HttpService::Of(world.runtime).NetworkReachability().Observe(failed);
    }
    ASSERT_GT(world.RunUntilScene("NoConnectionScene", 400), 0);
    EXPECT_TRUE(HasLine(log, test.reason));
    EXPECT_FALSE(heard.empty());
  }
}
