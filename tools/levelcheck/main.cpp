// levelcheck: validates the level database and plays every level headless with the autoplay
// driver. A level whose data the loader refuses (an unplayable ring, a missing template, ...)
// is listed as INVALID and not played. Exits 1 when the file has errors or a level is not won
// at the reaction delay (150 ms unless --reaction-ms says otherwise), 2 on a bad command line.
//
//   levelcheck content/levels.json [--reaction-ms 150] [--level N] [--quiet]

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
  std::fprintf(stderr, "levelcheck: %s\nusage: levelcheck FILE.json [--reaction-ms MS] [--level N] [--quiet]\n",
               problem.c_str());
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path file;
  int reactionMs = 150;
  int onlyLevel = 0;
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
  return (!content.ok || failures > 0) ? 1 : 0;
}
