/*
 * Starts the backend executable with fork and execv, its output on pipes, and turns its wait
 * status into a plain exit code. RunBackendCommand waits for the child's end and returns both
 * streams, while ServeProcess leaves the child running and reads only until the first line, its
 * URL, has come. A pid above 0 marks a child not yet reaped; Kill and Stop reap it and set -1, so
 * a later call or the destructor does nothing.
 */
#include "tests/server/ProcessSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace ServerTest {
namespace {

// The pointers lead into `storage`, which must stay alive and unchanged until execv. It is filled
// before the first pointer is taken, since growing it would move the strings.
std::vector<char*> Argv(const std::vector<std::string>& args, std::vector<std::string>& storage) {
  storage.clear();
  storage.push_back(RINGFALL_BACKEND_EXE);
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(storage.size() + 1);
  for (auto& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return argv;
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  return text;
}

// A death by signal becomes 128 plus its number, as in a shell: SIGKILL (9) gives 137.
int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

ProcessResult RunBackendCommand(const std::vector<std::string>& args) {
  std::vector<std::string> storage;
  auto argv = Argv(args, storage);
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(outPipe[0]);
    close(errPipe[0]);
    execv(argv[0], argv.data());
    // Reached only when execv fails; _exit skips the exit handlers and stdio buffers copied from
    // the test process.
    _exit(127);
  }
  // While the parent held a write end open, ReadAll would never see the end of the stream.
  close(outPipe[1]);
  close(errPipe[1]);
  ProcessResult result;
  // Outputs are small; read stdout fully, then stderr.
  result.out = ReadAll(outPipe[0]);
  result.err = ReadAll(errPipe[0]);
  close(outPipe[0]);
  close(errPipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  result.exitCode = ExitCode(status);
  return result;
}

ServeProcess::ServeProcess(const std::vector<std::string>& args, const std::vector<int>& ignoredSignals) {
  std::vector<std::string> all = {"serve"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<std::string> storage;
  auto argv = Argv(all, storage);
  int outPipe[2];
  if (pipe(outPipe) != 0) return;
  pid = fork();
  if (pid == 0) {
    dup2(outPipe[1], 1);
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, 2);
    close(outPipe[0]);
    // An ignored signal stays ignored across execv.
    for (int ignored : ignoredSignals) signal(ignored, SIG_IGN);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(outPipe[1]);
  // The first line is the base URL; give the child 20 s (sanitizer builds start slowly).
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string line;
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd poller{outPipe[0], POLLIN, 0};
    // The short wait lets the loop check the deadline even when the child stays silent.
    if (poll(&poller, 1, 200) <= 0) continue;
    char buffer[256];
    ssize_t got = read(outPipe[0], buffer, sizeof buffer);
    if (got <= 0) break;
    line.append(buffer, static_cast<size_t>(got));
  }
  close(outPipe[0]);
  auto end = line.find('\n');
  if (end != std::string::npos) url = line.substr(0, end);
}

ServeProcess::~ServeProcess() { Kill(); }

int ServeProcess::Port() const {
  auto colon = url.rfind(':');
  return colon == std::string::npos ? 0 : std::atoi(url.c_str() + colon + 1);
}

void ServeProcess::Kill() {
  // kill() with -1 or 0 would signal whole groups of processes, not one child.
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  pid = -1;
}

int ServeProcess::Terminate() { return Stop(SIGTERM); }

int ServeProcess::Stop(int signal) {
  if (pid <= 0) return -1;
  kill(pid, signal);
  int status = 0;
  waitpid(pid, &status, 0);
  pid = -1;
  return ExitCode(status);
}

}  // namespace ServerTest
