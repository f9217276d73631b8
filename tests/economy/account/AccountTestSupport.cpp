/*
 * Runs a game and a local backend in one process, so a test can stop and restart either one while
 * the files in the temporary folder persist. Starting the backend settles the port, and starting
 * the game builds its service address from that port. Logging in then runs frames until the game
 * scene is open. The ledger queries join both sides: they take the player id from the game's
 * preferences and the data from the backend's folder.
 */
#include "tests/economy/account/AccountTestSupport.h"

#include <gtest/gtest.h>

#include "platform/device/ServiceSettings.h"
#include "platform/net/HttpService.h"
#include "platform/runtime/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiFactory.h"

namespace AccountTest {

GameWithBackend::GameWithBackend(nlohmann::json title) : title(std::move(title)) {
  std::filesystem::create_directories(dir.Path() / "title");
  // The parameter hides the member and has already been moved from, so the member must be named
  // through this.
  titleFile = ServerTest::WriteTitle(dir.Path() / "title", this->title);
}

GameWithBackend::~GameWithBackend() {
  // The game goes first, so its shutdown runs while the backend is still up.
  StopGame();
  StopBackend();
  Engine::ServiceSettings::ResetCurrent();
}

void GameWithBackend::StartBackend() {
  Server::BackendOptions options;
  options.dataDir = BackendDataDir();
  options.titleConfigPath = titleFile;
  // Zero on the first start; the port read back below is used from then on, so a running game's
  // address stays valid across a backend restart.
  options.port = port;
  options.threads = 4;
  options.postbackSecret = postbackSecret;
  backend = std::make_unique<Server::LocalBackend>(options);
  ASSERT_TRUE(backend->Start());
  port = backend->Port();
}

void GameWithBackend::StopBackend() {
  if (backend) backend->Stop();
  backend.reset();
}

int64_t GameWithBackend::LedgerRows() const {
  // With the game stopped there is no store, and the query runs with an empty player id.
  std::string player = store ? store->GetString(MyPlayfabAPI::PLAYFAB_ID_KEY) : std::string();
  return ServerTest::LedgerRows(BackendDataDir(), player);
}

int64_t GameWithBackend::LedgerSum(const std::string& currency) const {
  std::string player = store ? store->GetString(MyPlayfabAPI::PLAYFAB_ID_KEY) : std::string();
  return ServerTest::LedgerSum(BackendDataDir(), player, currency);
}

void GameWithBackend::StartGame() {
  ASSERT_NE(port, 0) << "start the backend once first, so the game knows its address";
  store.Use(Engine::PreferenceStore::Open(PreferenceFile()));
  Engine::ServiceSettings settings;
  settings.titleId = title.at("titleId").get<std::string>();
  settings.playFabBaseUrl = "http://127.0.0.1:" + std::to_string(port);
  settings.probeUrl = settings.playFabBaseUrl + "/probe";
  Engine::ServiceSettings::SetCurrent(settings);

  runtime = std::make_unique<Engine::Runtime>();
  runtime->RegisterScene("StartScene", [](Engine::Scene&) {
    Engine::GameObject::Create("MyPlayfabAPI")->AddComponent<MyPlayfabAPI>();
  });
  runtime->RegisterScene("Game", [](Engine::Scene&) {
    Engine::UI::Canvas* canvas = Engine::UI::CreateCanvas("Canvas");
    Engine::UI::Text* label =
        Engine::UI::CreateText(&canvas->transform(), "CoinCurrencyText", "0", 60.0f, glm::vec4(1.0f));
    auto* display = Engine::GameObject::Create("CurrencyManager")->AddComponent<CurrencyManager>();
    display->coinCurrencyText = label;
  });
  runtime->LoadSceneImmediately("StartScene");
  Frame();
}

void GameWithBackend::StopGame() {
  // Both guards let the destructor call this again after a test has stopped the game itself.
  if (runtime) {
    runtime->Shutdown();
    runtime.reset();
  }
  if (store) {
    // Flushed after the runtime's shutdown, so preferences written during it are included.
    store->Flush();
    store.Reset();
  }
}

void GameWithBackend::Frame(double seconds) {
  runtime->Tick(seconds);
  Engine::HttpService::Of(*runtime).Client().WaitAll(10.0);
}

void GameWithBackend::Frames(int count, double seconds) {
  for (int i = 0; i < count; ++i) Frame(seconds);
}

bool GameWithBackend::LogIn() {
  Api().Login();
  // Ten default frames are about 0.17 s on the manual clock.
  for (int i = 0; i < 10 && runtime->ActiveScene().Name() != "Game"; ++i) Frame();
  return runtime->ActiveScene().Name() == "Game";
}

void GameWithBackend::Settle(int frames) {
  for (int i = 0; i < frames && Engine::HttpService::Of(*runtime).Client().PendingCount() > 0; ++i) Frame();
  // Runs even when nothing is pending, so the default of 10 can mean 11 frames.
  Frame();
}

Engine::UI::Text* GameWithBackend::Label() const {
  Engine::GameObject* object = runtime->Find("CoinCurrencyText");
  return object ? object->GetComponent<Engine::UI::Text>() : nullptr;
}

std::string GameWithBackend::LabelText() const {
  Engine::UI::Text* label = Label();
  // The placeholder tells a missing label from one showing "0".
  return label ? label->GetText() : std::string("<no label>");
}

}  // namespace AccountTest
