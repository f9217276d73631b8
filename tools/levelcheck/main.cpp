// levelcheck: validates the level database and plays every level headless with the autoplay
// driver. A level whose data the loader refuses (an unplayable ring, a missing template, ...)
// is listed as INVALID and not played. Exits 1 when the file has errors or a level is not won
// at the reaction delay (150 ms unless --reaction-ms says otherwise), 2 on a bad command line.
//
// With --ramp N it then plays every level N times with the driver's human finger (reactions
// drawn around 250 ms, some releases late or early), prints the win rate per level, and also
// exits 1 when the ramp leaves its band: at least 95% on the first level, 35% to 60% on the
// last, and no level easier than the one before it by more than RAMP_BUMP points or harder
// by more than RAMP_CLIFF.
//
//   levelcheck content/levels.json [--reaction-ms 150] [--level N] [--quiet] [--ramp N]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "gameplay/LevelContentLoader.h"
#include "platform/runtime/Log.h"
#include "tools/levelcheck/LevelRun.h"

namespace {
int Usage(const std::string& problem) {
  std::fprintf(stderr,
               "levelcheck: %s\nusage: levelcheck FILE.json [--reaction-ms MS] [--level N] [--quiet] [--ramp RUNS]\n",
               problem.c_str());
  return 2;
}

// The human model's ramp and its band.
constexpr double HUMAN_REACTION_SECONDS = 0.25;
constexpr double RAMP_FIRST_AT_LEAST = 95.0;
constexpr double RAMP_LAST_LOW = 35.0, RAMP_LAST_HIGH = 60.0;
constexpr double RAMP_BUMP = 15.0;   // points a level may be easier than the one before it
constexpr double RAMP_CLIFF = 20.0;  // points a level may be harder than the one before it

// Plays each level `runs` times with the human finger; prints the rates; returns the number
// of rules of the band broken.
int CheckRamp(int count, int runs, int onlyLevel) {
  std::printf("\nramp: win rate over %d plays per level, human finger (reaction about %.0f ms)\n", runs,
              HUMAN_REACTION_SECONDS * 1000.0);
  std::printf("%-6s %8s  %s\n", "level", "won", "");
  std::vector<double> rates;
  for (int index = 0; index < count; ++index) {
    if (onlyLevel && index + 1 != onlyLevel) continue;
    int won = 0, timedOut = 0;
    for (int run = 0; run < runs; ++run) {
      LevelRun::Options options;
      options.levelIndex = index;
      options.reactionSeconds = HUMAN_REACTION_SECONDS;
      options.human = true;
      options.seed = 50000 + static_cast<std::uint64_t>(index) * 1000 + static_cast<std::uint64_t>(run);
      const LevelRun::Result result = LevelRun::Run(options);
      won += result.finished && result.report.won;
      timedOut += result.finished && !result.report.won && !result.report.died;
    }
    const double rate = 100.0 * won / runs;
    rates.push_back(rate);
    std::printf("%-6d %7.0f%%  %-40s%s\n", index + 1, rate, std::string(static_cast<std::size_t>(rate / 2.5), '#').c_str(),
                timedOut ? fmt::format(" ({} lost on time)", timedOut).c_str() : "");
  }
  if (onlyLevel || rates.empty()) return 0;
  int broken = 0;
  auto rule = [&](bool ok, const std::string& what) {
    if (ok) return;
    ++broken;
    std::printf("ramp: %s\n", what.c_str());
  };
  rule(rates.front() >= RAMP_FIRST_AT_LEAST, fmt::format("level 1 is won {:.0f}% of the time, below {:.0f}%",
                                                         rates.front(), RAMP_FIRST_AT_LEAST));
  rule(rates.back() >= RAMP_LAST_LOW && rates.back() <= RAMP_LAST_HIGH,
       fmt::format("level {} is won {:.0f}% of the time, outside {:.0f}%..{:.0f}%", rates.size(), rates.back(),
                   RAMP_LAST_LOW, RAMP_LAST_HIGH));
  for (std::size_t i = 1; i < rates.size(); ++i) {
    rule(rates[i] <= rates[i - 1] + RAMP_BUMP,
         fmt::format("level {} ({:.0f}%) is much easier than level {} ({:.0f}%)", i + 1, rates[i], i, rates[i - 1]));
    rule(rates[i] >= rates[i - 1] - RAMP_CLIFF,
         fmt::format("level {} ({:.0f}%) is much harder than level {} ({:.0f}%)", i + 1, rates[i], i, rates[i - 1]));
  }
  std::printf("ramp: %s\n", broken ? "OUT OF THE BAND" : "within the band");
  return broken;
}
}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path file;
  int reactionMs = 150;
  int onlyLevel = 0;
  int rampRuns = 0;
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto number = [&](int& out) {
      if (i + 1 >= argc) return false;
      char* end = nullptr;
      const long value = std::strtol(argv[++i], &end, 10);
      if (!end || *end != '\0' || value < 0 || value > 100000) return false;
      out = static_cast<int>(value);
      return true;
    };
    if (arg == "--reaction-ms") {
      if (!number(reactionMs)) return Usage("--reaction-ms needs milliseconds");
    } else if (arg == "--level") {
      if (!number(onlyLevel) || onlyLevel < 1) return Usage("--level needs a level number (1 = first)");
    } else if (arg == "--ramp") {
      if (!number(rampRuns) || rampRuns < 1) return Usage("--ramp needs a number of plays per level");
    } else if (arg == "--quiet") {
      quiet = true;
    } else if (arg == "--help" || arg == "-h") {
      Usage("checks a level database");
      return 0;
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage("unknown option " + arg);
    } else if (file.empty()) {
      file = arg;
    } else {
      return Usage("one file only");
    }
  }
  if (file.empty()) return Usage("no level database given");
  if (!std::filesystem::exists(file)) return Usage(file.string() + ": no such file");

  Engine::Log::SetMinimumLevel(Engine::LogLevel::Error);
  Engine::Log::SetEchoToStderr(false);

  const LevelContent content = LevelContentLoader::LoadFile(file);
  for (const std::string& error : content.errors) std::printf("error: %s\n", error.c_str());
  if (!content.ok) std::printf("%s: %zu error(s) in the data\n", file.string().c_str(), content.errors.size());

  // The game scene reads the shipped database; point it at the file under test.
  LevelContentLoader::SetShippedFile(std::filesystem::absolute(file));
  const int count = content.database->LevelCount();
  int failures = 0;
  double played = 0;
  const auto started = std::chrono::steady_clock::now();
  std::printf("%-6s %-12s %6s %9s %10s %7s  %s\n", "level", "template", "rings", "obstacles", "time/limit", "score",
              "result");
  for (int index = 0; index < count; ++index) {
    if (onlyLevel && index + 1 != onlyLevel) continue;
    const Level& level = content.database->levels[static_cast<std::size_t>(index)];
    const std::string name = level.levelPlatformType ? level.levelPlatformType->name : "?";
    if (auto invalid = content.invalidLevels.find(index); invalid != content.invalidLevels.end()) {
      // Its place holds a repaired or stand-in level; playing that would say nothing about the
      // level as written.
      ++failures;
      std::printf("%-6d %-12s %6s %9s %10s %7s  INVALID (see the error above)\n", index + 1, name.c_str(), "-", "-", "-",
                  "-");
      continue;
    }
    LevelRun::Options options;
    options.levelIndex = index;
    options.reactionSeconds = reactionMs / 1000.0;
    options.seed = 1000 + static_cast<std::uint64_t>(index);
    const LevelRun::Result run = LevelRun::Run(options);
    const auto& r = run.report;
    int obstacles = 0;
    for (const LevelBytes& ring : level.levelPlatformsData)
      for (auto b : ring.data) obstacles += b == SEGMENT_OBSTACLE;
    const std::string outcome = !run.finished ? "UNFINISHED"
                                : r.won       ? "won"
                                : r.died      ? fmt::format("LOST (obstacle after {} rings)", r.ringsBroken)
                                              : fmt::format("LOST (time, {} rings)", r.ringsBroken);
    const bool ok = run.finished && r.won;
    if (!ok) ++failures;
    played += r.secondsPlayed;
    if (!quiet || !ok)
      std::printf("%-6d %-12s %6d %9d %5.1f/%-4.0f %7d  %s\n", index + 1, name.c_str(), level.RingCount(), obstacles,
                  r.secondsPlayed, (index + 1) * 3.0 + 27.0, r.score, outcome.c_str());
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%d level(s), %d not won at %d ms reaction; %.0f s of play checked in %.2f s (%.0fx real time)\n",
              onlyLevel ? 1 : count, failures, reactionMs, played, wall, wall > 0 ? played / wall : 0.0);
  const int rampBroken = rampRuns > 0 ? CheckRamp(count, rampRuns, onlyLevel) : 0;
  return (!content.ok || failures > 0 || rampBroken > 0) ? 1 : 0;
}
