#pragma once
// A few replay worker processes (ringfall-replay) and the jobs given to them. A call that needs
// a replay waits here on its own call thread, never on the network thread, for an idle worker
// and for the worker's answer, each within a time bound: a worker that does not answer in time
// is killed and a fresh one started for the next job. When too many calls already wait, a job
// is turned away at once (the caller answers "try later").

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Server {

struct ReplayPoolOptions {
  std::filesystem::path workerExecutable;  // ringfall-replay
  int workers = 2;
  double jobSeconds = 5.0;   // wall time one replay may take
  int maxWaiting = 32;       // calls that may wait for a worker at once
};

class ReplayPool {
 public:
  struct Outcome {
    std::optional<nlohmann::json> answer;  // the worker's verdict
    std::string failure;                   // why there is none
    bool busy = false;                     // turned away: every worker busy, too many waiting
  };

  explicit ReplayPool(ReplayPoolOptions options);
  ~ReplayPool();  // ends every worker
  ReplayPool(const ReplayPool&) = delete;
  ReplayPool& operator=(const ReplayPool&) = delete;

  Outcome Run(const nlohmann::json& job);

  // The worker executable to use when none is configured: $RINGFALL_REPLAY_WORKER, else
  // ringfall-replay beside the running executable, else the one of the build tree.
  static std::filesystem::path DefaultWorkerExecutable();

 private:
  struct Worker;
  Outcome RunOn(Worker& worker, const std::string& line);

  ReplayPoolOptions options;
  std::mutex mutex;
  std::condition_variable idle;
  std::vector<std::unique_ptr<Worker>> workers;
  std::vector<Worker*> free;
  int waiting = 0;
};

}  // namespace Server
