#pragma once
// What the command line asked for. Start-up modules (app/AppModules.h) read it too, so it is a
// plain struct with no parsing machinery in the header.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace App {

struct AppOptions {
  // Render offscreen through SDL's offscreen driver on Mesa, on the fixed 1/60 s manual clock,
  // as fast as the machine goes.
  bool headless = false;
  // No window and no renderer at all: pure logic (implies the manual clock).
  bool noRender = false;
  // Frames to run before a clean exit; 0 runs until the window closes (headless: until quit).
  int frames = 0;
  std::filesystem::path dataDir;     // the player's data (preference store, outbox, ...)
  std::filesystem::path contentDir;  // empty: the default content root
  std::optional<std::uint64_t> seed;
  std::string scene;                 // first scene; empty: "StartScene" if registered, else the demo
  std::filesystem::path screenshot;  // PNG of the last frame (frame N with --frames N)
  bool demoRender = false;
  bool autoplay = false;
  int reactionMs = 0;                // autoplay's reaction delay; 0: the driver's default
  std::filesystem::path recordPath;  // input timeline to record
  std::filesystem::path replayPath;  // input timeline to replay
  bool showFrameRate = false;        // developer read-out of the frame rate in the game
  bool adsDebug = false;             // developer: the ad debug screen in the game

  // Runs on the manual clock (fixed 1/60 s per frame) instead of measured frame times.
  bool ManualClock() const { return headless || noRender; }
};

// Outcome of reading the command line.
struct ParseResult {
  enum class Status { Run, ExitOk, Error };
  Status status = Status::Run;
  AppOptions options;
  std::string message;  // --help text (ExitOk) or the one-line problem (Error)
};

// Reads argv. Never exits and never prints: main decides (help on stdout and 0, a problem on
// stderr and 2).
ParseResult ParseCommandLine(int argc, const char* const* argv);
ParseResult ParseCommandLine(const std::vector<std::string>& args);  // args without argv[0]

// $XDG_DATA_HOME/ringfall when set and absolute, else ~/.local/share/ringfall (else ./ringfall-data
// when there is not even a home directory).
std::filesystem::path DefaultDataDir();

}  // namespace App
