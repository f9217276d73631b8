#pragma once
// A game with the backend account on the manual clock, against a real local backend on
// loopback, with the preference store in a real SQLite file. The game can be shut down and
// started again on the same files, and the backend stopped and started again on the same port.
//
// Frames are run with Frame(): one Tick of the manual clock, then the HTTP client is pumped
// until every answer of that frame has arrived, so each test sees a deterministic order
// without depending on how fast the machine is.

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "economy/CurrencyManager.h"
#include "economy/MyPlayfabAPI.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"
#include "platform/ui/Text.h"
#include "server/LocalBackend.h"
#include "tests/server/BackendTestSupport.h"
#include "tests/support/ScopedPreferenceStore.h"

namespace AccountTest {

class GameWithBackend {
 public:
  explicit GameWithBackend(nlohmann::json title = ServerTest::TitleWithoutWinProofs());
  ~GameWithBackend();

  // ---- backend ----
  void StartBackend();  // the first start picks a free port, later ones reuse it
  void StopBackend();
  int Port() const { return port; }
  std::filesystem::path BackendDataDir() const { return dir.Path() / "backend"; }
  int64_t LedgerRows() const;
  int64_t LedgerSum(const std::string& currency = "CO") const;

  // ---- game ----
  // Opens the preference file, builds the runtime with "StartScene" (the backend client) and
  // "Game" (a canvas with the coin label) and opens the start scene.
  void StartGame();
  // Ends the game as a quit would: runtime shut down, preferences flushed and closed.
  void StopGame();
  std::filesystem::path PreferenceFile() const { return dir.Path() / "game" / "preferences.sqlite"; }

  void Frame(double seconds = 1.0 / 60.0);
  void Frames(int count, double seconds = 1.0 / 60.0);
  // Logs in and runs frames until the game scene is open. False when that did not happen.
  bool LogIn();
  // Runs frames until nothing is outstanding (at most `frames`).
  void Settle(int frames = 10);

  Engine::Runtime& Runtime() { return *runtime; }
  MyPlayfabAPI& Api() { return *MyPlayfabAPI::instance; }
  Engine::PreferenceStore& Store() { return *store; }
  // The coin label of the game scene (null before it is open).
  Engine::UI::Text* Label() const;
  std::string LabelText() const;

  ServerTest::TempDir dir;
  // The secret the backend takes provider postbacks with (set before StartBackend; empty: none).
  std::string postbackSecret;

 private:
  nlohmann::json title;
  std::filesystem::path titleFile;
  int port = 0;
  std::unique_ptr<Server::LocalBackend> backend;
  TestSupport::ScopedPreferenceStore store{nullptr};
  std::unique_ptr<Engine::Runtime> runtime;
};

}  // namespace AccountTest
