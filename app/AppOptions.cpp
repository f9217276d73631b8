/*
 * Turns the argument list into a ParseResult. The argv overload forwards to the vector one, which
 * binds CLI11 options partly to locals and partly to the result's own fields, parses, and then
 * moves the locals' values into the optional and path fields. Help, a parse error or a rejected
 * combination returns before that last step, so the paths and the seed are filled in only when the
 * status is Run.
 */
#include "app/AppOptions.h"

#include <cstdlib>
#include <limits>
#include <string_view>

#include <CLI/CLI.hpp>

namespace App {

namespace {

// CLI11's messages can span lines; the app promises one line.
std::string OneLine(std::string text) {
  // Line breaks turn into spaces before the trim, so a trailing one goes too: "a\nb\n" becomes "a
  // b".
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

std::filesystem::path DefaultDataDir() {
  // An empty variable counts as unset, here and for HOME.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // The XDG rules say a relative value is to be ignored.
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) return std::filesystem::path(xdg) / "ringfall";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::filesystem::path(home) / ".local" / "share" / "ringfall";
  return std::filesystem::current_path() / "ringfall-data";
}

ParseResult ParseCommandLine(const std::vector<std::string>& args) {
  ParseResult result;
  AppOptions& o = result.options;
  // CLI11 keeps references to these and writes them during parse, so they must outlive that call.
  std::string dataDir, contentDir, screenshot, record, replay;
  std::uint64_t seed = 0;

  CLI::App cli{"Ringfall: drop the ball through the tower, ring by ring.", "ringfall"};
  cli.add_flag("--headless", o.headless, "Render offscreen (no display needed) on a fixed 1/60 s clock");
  cli.add_flag("--no-render", o.noRender, "Run the game logic with no window and no renderer");
  // A negative count is a parse error; 0 passes and means no limit.
  cli.add_option("--frames", o.frames, "Run N frames, then exit cleanly")->check(CLI::Range(0, std::numeric_limits<int>::max()));
  cli.add_option("--data-dir", dataDir, "Player data folder (default: $XDG_DATA_HOME/ringfall)");
  cli.add_option("--content-dir", contentDir, "Game content folder (levels, sounds, fonts, settings)")
      ->check(CLI::ExistingDirectory);
  CLI::Option* seedOption = cli.add_option("--seed", seed, "Seed of the random numbers (reproducible runs)");
  cli.add_option("--scene", o.scene, "First scene to open (default: Init, which opens StartScene; else the demo)");
  cli.add_option("--screenshot", screenshot, "Write the last frame as a PNG (frame N with --frames N)");
  cli.add_flag("--demo-render", o.demoRender, "Open the renderer demo scene (a designer's tool)");
  cli.add_flag("--show-fps", o.showFrameRate, "Show the frame rate in the game (for developers)");
  cli.add_flag("--ads-debug", o.adsDebug, "Add the ad debug screen to the game (for developers)");
  cli.add_flag("--autoplay", o.autoplay, "Let the autoplay driver play the game");
  cli.add_option("--reaction-ms", o.reactionMs, "Autoplay reaction delay in milliseconds")
      ->check(CLI::Range(0, std::numeric_limits<int>::max()));
  CLI::Option* recordOption = cli.add_option("--record", record, "Record the input timeline to FILE");
  CLI::Option* replayOption = cli.add_option("--replay", replay, "Replay the input timeline from FILE")
      ->check(CLI::ExistingFile);
  // Giving both is a parse error, so recordPath and replayPath are never both set.
  recordOption->excludes(replayOption);

  // CLI11 wants the arguments last-first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  // CallForHelp is itself a ParseError, so its handler has to come first or --help would end as an
  // error.
  try {
    cli.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    result.status = ParseResult::Status::ExitOk;
    result.message = cli.help();
    return result;
  } catch (const CLI::ParseError& error) {
    result.status = ParseResult::Status::Error;
    result.message = "ringfall: " + OneLine(error.what()) + " (see --help)";
    return result;
  }

  // Without a renderer RunApp opens no window to take the picture from, so the pair is refused
  // here, before any start-up work.
  if (o.noRender && !screenshot.empty()) {
    result.status = ParseResult::Status::Error;
    result.message = "ringfall: --screenshot needs a renderer; drop --no-render or use --headless (see --help)";
    return result;
  }
  // The count tells "--seed 0" from no seed at all: the first stores 0, the second leaves the
  // optional empty and RunApp seeds from the clock.
  if (seedOption->count() > 0) o.seed = seed;
  o.dataDir = dataDir.empty() ? DefaultDataDir() : std::filesystem::path(dataDir);
  o.contentDir = contentDir;
  o.screenshot = screenshot;
  o.recordPath = record;
  o.replayPath = replay;
  return result;
}

ParseResult ParseCommandLine(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return ParseCommandLine(args);
}

}  // namespace App
