#pragma once
// Runs the ringfall-backend executable as a child process, for the tests that need a real
// process (killed with SIGKILL, command-line exit codes).

#include <sys/types.h>

#include <string>
#include <vector>

namespace ServerTest {

struct ProcessResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs the backend executable with `args` to its end.
ProcessResult RunBackendCommand(const std::vector<std::string>& args);

// `ringfall-backend serve ...` in the background; Url() is the line it printed.
class ServeProcess {
 public:
  // `ignoredSignals`: started as a shell starts a background job, with these ignored.
  explicit ServeProcess(const std::vector<std::string>& args, const std::vector<int>& ignoredSignals = {});
  ~ServeProcess();  // SIGKILLs a child still running
  const std::string& Url() const { return url; }
  int Port() const;
  void Kill();       // SIGKILL, then reap
  int Terminate();   // SIGTERM, then reap; the exit code
  int Stop(int signal);  // `signal`, then reap; the exit code

 private:
  pid_t pid = -1;
  std::string url;
};

}  // namespace ServerTest
