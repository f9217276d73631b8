// ringfall-replay: the backend's replay worker. It reads one job per line on standard input
// ({"level": INDEX, "seed": "DECIMAL", "timeline": "TEXT"}) and answers each with one line on
// standard output ({"won": true, "score": .., "steps": .., "revives": .., "simulatedMs": ..,
// "startScore": ..} or {"won": false, "reason": ".."}). It ends at the end of its input. The
// backend starts a few of these and bounds the time of every job (server/proof/ReplayPool).

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/runtime/Log.h"
#include "server/replay/ReplayRun.h"

namespace {

nlohmann::json Answer(const std::string& line) {
  auto request = nlohmann::json::parse(line, nullptr, false);
  if (request.is_discarded() || !request.is_object() || !request.contains("level") ||
      !request["level"].is_number_integer() || !request.contains("seed") || !request["seed"].is_string() ||
      !request.contains("timeline") || !request["timeline"].is_string())
    return {{"won", false}, {"reason", "the replay job is malformed"}};
  Replay::Job job;
  job.levelIndex = request["level"].get<int>();
  try {
    std::size_t used = 0;
    const std::string& seed = request["seed"].get_ref<const std::string&>();
    job.seed = std::stoull(seed, &used);
    if (used != seed.size()) throw std::invalid_argument(seed);
  } catch (const std::exception&) {
    return {{"won", false}, {"reason", "the replay job's seed is not a whole number"}};
  }
  job.timeline = request["timeline"].get<std::string>();
  const Replay::Verdict verdict = Replay::ReplayPlay(job);
  nlohmann::json answer = {{"won", verdict.won},     {"score", verdict.score},         {"steps", verdict.steps},
                           {"revives", verdict.revives}, {"simulatedMs", verdict.simulatedMs},
                           {"startScore", verdict.startScore}};
  if (!verdict.won) answer["reason"] = verdict.reason;
  return answer;
}

}  // namespace

int main() {
  // Standard output carries the answers only; the game's log lines are not the backend's.
  Engine::Log::SetEchoToStderr(false);
  Engine::Log::SetMinimumLevel(Engine::LogLevel::Error);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    nlohmann::json answer;
    try {
      answer = Answer(line);
    } catch (const std::exception& failure) {
      answer = {{"won", false}, {"reason", std::string("the replay failed: ") + failure.what()}};
    }
    std::string text = answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  return 0;
}
