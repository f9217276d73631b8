/*
 * Runs replay jobs in separate worker processes, sending each job as one line of JSON and taking
 * one line back as the answer. Run takes a worker from the free list under the mutex, or waits on
 * idle for one, then lets go of the lock so that jobs on different workers can overlap. RunOn
 * starts the process if none is running, writes the job and reads until a line is complete or the
 * time is up. A worker that fails is stopped but still returns to the free list, and the next job
 * to get it starts a new process.
 */
#include "server/proof/ReplayPool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "platform/runtime/Log.h"

extern char** environ;

namespace Server {

// A slot that outlives its process: Stop puts every field back to its unstarted state, so Start
// can follow.
struct ReplayPool::Worker {
  pid_t pid = -1;
  int toWorker = -1;    // its standard input
  int fromWorker = -1;  // its standard output
  std::string pending;  // bytes read after the last answer line

  bool Running() const { return pid > 0; }

  void Stop(bool kill) {
    // Closing the pipe gives the worker end of input, the only sign to finish it gets here when
    // kill is false.
    if (toWorker >= 0) close(toWorker);
    if (pid > 0) {
      if (kill) ::kill(pid, SIGKILL);
      int status = 0;
      // Waits for the exit so that no zombie remains; a signal may interrupt the wait.
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    if (fromWorker >= 0) close(fromWorker);
    pid = -1;
    toWorker = fromWorker = -1;
    // Leftover bytes would otherwise be read as the start of the next process's answer.
    pending.clear();
  }

  bool Start(const std::filesystem::path& executable, std::string& error) {
    int in[2], out[2];
    // Close-on-exec keeps these ends out of other workers; the dup2 copies below do not carry the
    // flag, so the child keeps its own two.
    if (pipe2(in, O_CLOEXEC) != 0) {
      error = std::system_category().message(errno);
      return false;
    }
    if (pipe2(out, O_CLOEXEC) != 0) {
      error = std::system_category().message(errno);
      close(in[0]);
      close(in[1]);
      return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string path = executable.string();
    char* argv[] = {path.data(), nullptr};
    pid_t child = -1;
    // The error number is the return value, not errno.
    int failed = posix_spawn(&child, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the backend held these ends, a dead worker would cause neither EPIPE nor end of file.
    close(in[0]);
    close(out[1]);
    if (failed != 0) {
      error = fmt::format("cannot start {}: {}", path, std::system_category().message(failed));
      close(in[1]);
      close(out[0]);
      return false;
    }
    pid = child;
    toWorker = in[1];
    fromWorker = out[0];
    return true;
  }
};

ReplayPool::ReplayPool(ReplayPoolOptions options) : options(std::move(options)) {
  // A worker that died leaves its pipe without a reader: writing to it must fail with EPIPE,
  // not end the backend.
  signal(SIGPIPE, SIG_IGN);
  // At least one slot, whatever the setting; no process starts yet.
  const int count = this->options.workers > 0 ? this->options.workers : 1;
  for (int i = 0; i < count; ++i) {
    workers.push_back(std::make_unique<Worker>());
    free.push_back(workers.back().get());
  }
}

ReplayPool::~ReplayPool() {
  std::lock_guard lock(mutex);
  for (auto& worker : workers) worker->Stop(true);
}

// The environment variable wins, then a file beside the running executable, then the built-in
// fallback. posix_spawn does not search PATH, so a bare name is relative to the working directory.
std::filesystem::path ReplayPool::DefaultWorkerExecutable() {
  if (const char* configured = std::getenv("RINGFALL_REPLAY_WORKER"); configured && *configured) return configured;
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    std::filesystem::path beside = self.parent_path() / "ringfall-replay";
    if (std::filesystem::exists(beside, ec)) return beside;
  }
#ifdef RINGFALL_REPLAY_WORKER_BUILT
  return RINGFALL_REPLAY_WORKER_BUILT;
#else
  return "ringfall-replay";
#endif
}

ReplayPool::Outcome ReplayPool::Run(const nlohmann::json& job) {
  // Without indentation the dump has no raw line break, so the final one marks the end; invalid
  // UTF-8 is replaced instead of throwing.
  const std::string line = job.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  Worker* worker = nullptr;
  {
    std::unique_lock lock(mutex);
    // The last field is true when no worker was obtained and false once one has taken the job.
    if (free.empty() && waiting >= options.maxWaiting) return {std::nullopt, "every replay worker is busy", true};
    ++waiting;
    // Returns at once if a worker is free; otherwise, with jobSeconds at 10, waits up to 20
    // seconds.
    const bool got = idle.wait_for(lock, std::chrono::duration<double>(options.jobSeconds * 2),
                                   [this] { return !free.empty(); });
    --waiting;
    if (!got) return {std::nullopt, "no replay worker became free in time", true};
    // Last in, first out: the worker used most recently, likely still running, goes first.
    worker = free.back();
    free.pop_back();
  }
  Outcome outcome = RunOn(*worker, line);
  {
    std::lock_guard lock(mutex);
    free.push_back(worker);
  }
  idle.notify_one();
  return outcome;
}

ReplayPool::Outcome ReplayPool::RunOn(Worker& worker, const std::string& line) {
  if (!worker.Running()) {
    std::string error;
    if (!worker.Start(options.workerExecutable, error)) {
      Engine::Log::Error("[ReplayPool] " + error);
      return {std::nullopt, "the replay worker cannot start", false};
    }
  }
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                             std::chrono::duration<double>(options.jobSeconds));
  std::size_t written = 0;
  while (written < line.size()) {
    ssize_t n = write(worker.toWorker, line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      worker.Stop(true);
      return {std::nullopt, "the replay worker stopped", false};
    }
    // A pipe may accept only part of a long line.
    written += static_cast<std::size_t>(n);
  }
  for (;;) {
    // One read can end mid-line or run past it: "{}\n{" gives the answer "{}" and leaves "{"
    // pending.
    if (auto end = worker.pending.find('\n'); end != std::string::npos) {
      std::string answer = worker.pending.substr(0, end);
      worker.pending.erase(0, end + 1);
      auto json = nlohmann::json::parse(answer, nullptr, false);
      if (json.is_discarded() || !json.is_object()) {
        worker.Stop(true);
        return {std::nullopt, "the replay worker gave an unreadable answer", false};
      }
      return {std::move(json), {}, false};
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Also keeps the poll timeout positive, as a negative one would wait forever. Less than a
    // millisecond left counts as zero.
    if (left.count() <= 0) {
      Engine::Log::Warning(fmt::format("[ReplayPool] A replay took longer than {} s; its worker was stopped",
                                       options.jobSeconds));
      worker.Stop(true);
      return {std::nullopt, fmt::format("the replay took longer than {} s", options.jobSeconds), false};
    }
    pollfd wait{worker.fromWorker, POLLIN, 0};
    int ready = poll(&wait, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // On a timeout the next round finds the deadline passed.
    if (ready <= 0) continue;
    char buffer[4096];
    ssize_t n = read(worker.fromWorker, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      worker.Stop(true);
      return {std::nullopt, "the replay worker stopped", false};
    }
    worker.pending.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace Server
