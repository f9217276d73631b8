// ringfall-backend: runs the local backend standalone and reports on its database.
//   ringfall-backend serve [--port N] [--data-dir DIR | --database URL] [--title FILE] [--title-data FILE]
//       [--threads N] [--console-port N [--console-address ADDR] [--console-secret-file FILE]] [--stand-in-ads]
//   ringfall-backend players [--data-dir DIR | --database URL]
//   ringfall-backend ledger PLAYFABID [--data-dir DIR | --database URL]
//   ringfall-backend payouts [--data-dir DIR | --database URL]
//   ringfall-backend payout approve|reject ID [--data-dir DIR | --database URL]
//   ringfall-backend grant PLAYFABID AMOUNT --reason TEXT [--data-dir DIR | --database URL] [--title FILE]
//   ringfall-backend title-data [show [KEY] | set KEY VALUE | remove KEY] [--data-dir DIR | --database URL]
//       [--title-data FILE | --title FILE]
//   ringfall-backend migrate [--data-dir DIR | --database URL]
//   ringfall-backend copy --data-dir DIR --database URL
// A bad command line prints one line and exits with 2.

#include <algorithm>
#include <charconv>
#include <csignal>
#include <limits>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <pthread.h>
#include <sys/resource.h>

#include "platform/runtime/Log.h"
#include "server/BackendReports.h"
#include "server/LocalBackend.h"
#include "server/PayoutStore.h"
#include "server/SqlDatabase.h"
#include "server/StoreCommands.h"
#include "server/TitleConfig.h"
#include "server/TitleData.h"

namespace {

constexpr const char* USAGE =
    "usage: ringfall-backend serve [--port N] [--data-dir DIR | --database URL] [--title FILE] [--title-data FILE]\n"
    "           [--threads N] [--console-port N [--console-address ADDR] [--console-secret-file FILE]]\n"
    "           [--stand-in-ads]\n"
    "       ringfall-backend players [--data-dir DIR | --database URL]\n"
    "       ringfall-backend ledger PLAYFABID [--data-dir DIR | --database URL]\n"
    "       ringfall-backend payouts [--data-dir DIR | --database URL]\n"
    "       ringfall-backend payout approve|reject ID [--data-dir DIR | --database URL]\n"
    "       ringfall-backend grant PLAYFABID AMOUNT --reason TEXT [--data-dir DIR | --database URL] [--title FILE]\n"
    "       ringfall-backend title-data [show [KEY] | set KEY VALUE | remove KEY] [--data-dir DIR | --database URL]\n"
    "           [--title-data FILE | --title FILE]\n"
    "       ringfall-backend migrate [--data-dir DIR | --database URL]\n"
    "       ringfall-backend copy --data-dir DIR --database URL\n"
    "URL: postgresql://USER@HOST:PORT/DATABASE (the password from PGPASSWORD or ~/.pgpass)\n";

// Workers mostly wait for the group commit; enough of them keep each commit's batch full.
constexpr int DEFAULT_THREADS = 64;

struct CommandLine {
  std::string command;
  std::vector<std::string> positional;
  std::optional<std::filesystem::path> dataDir;
  std::optional<std::filesystem::path> title;
  std::optional<std::string> database;
  std::optional<std::filesystem::path> titleData;
  int port = 0;
  int threads = DEFAULT_THREADS;
  std::optional<int> consolePort;
  std::optional<std::string> consoleAddress;
  std::optional<std::filesystem::path> consoleSecretFile;
  bool standInAds = false;
  std::optional<std::string> reason;  // grant
};

// Returns the exit code so that a caller can report and leave in one statement. Code 2 stands for
// a command line that cannot be run; a command that started and then failed exits with 1.
int BadUsage(const std::string& message) {
  std::cerr << "ringfall-backend: " << message << " (try --help)\n";
  return 2;
}

// Takes decimal digits only, so a sign, a space or a trailing letter gives nothing. Both bounds
// are inclusive: with 0 and 65535, "65535" passes, "65536" and "-1" do not, and "0080" reads as
// 80.
std::optional<int> ParseInt(const std::string& text, int min, int max) {
  // Nine digits reach at most 999999999, which fits a 32-bit int, so std::stoi below cannot throw
  // for range. Raising a caller's max beyond that has no effect unless this length limit grows
  // too.
  if (text.empty() || text.size() > 9) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  int value = std::stoi(text);
  if (value < min || value > max) return std::nullopt;
  return value;
}

// A whole number (sign allowed, so a negative one is refused by the grant with its reason); one
// too large for 64 bits reads as the largest, which the grant refuses as too large.
std::optional<int64_t> GrantAmount(const std::string& text) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [stop, fault] = std::from_chars(text.data(), end, value);
  if (stop != end || text.empty()) return std::nullopt;
  if (fault == std::errc::result_out_of_range)
    return text[0] == '-' ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  if (fault != std::errc()) return std::nullopt;
  return value;
}

// A variable that is set but empty counts as unset. XDG_DATA_HOME=/srv/data gives
// /srv/data/ringfall/backend; without it HOME=/home/op gives
// /home/op/.local/share/ringfall/backend; without both the path is relative to the working
// directory.
std::filesystem::path DefaultDataDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg) return std::filesystem::path(xdg) / "ringfall" / "backend";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : ".") / ".local" / "share" / "ringfall" / "backend";
}

// A title file under the working directory wins over the one in the source tree, whose location is
// compiled in. Only the first is tested for existence; a missing second one shows up when it is
// opened.
std::filesystem::path DefaultTitleFile() {
  std::filesystem::path local = "content/backend/title.json";
  if (std::filesystem::exists(local)) return local;
  return std::filesystem::path(RINGFALL_SOURCE_DIR) / local;
}

// The title data beside the title file the backend serves.
std::filesystem::path DefaultTitleDataFile(const CommandLine& line) {
  // With --title /etc/game/title.json the result lies in /etc/game, so a title file and its data
  // move together. --title-data overrides this in TitleDataCommand.
  return line.title.value_or(DefaultTitleFile()).parent_path() / Server::TitleData::FILE_NAME;
}

// title-data [show [KEY] | set KEY VALUE | remove KEY]: the words after the command.
std::optional<std::string> TitleDataArgumentsProblem(const std::vector<std::string>& words) {
  // Returns the text of the problem, or nothing when the words are fine. The sizes count the
  // action itself, so "set KEY VALUE" is 3 words and "remove KEY" is 2. TitleDataCommand indexes
  // the words without checking again and relies on these tests.
  if (words.empty()) return std::nullopt;
  const std::string& action = words.front();
  if (action == "show" && words.size() <= 2) return std::nullopt;
  if (action == "set" && words.size() == 3) return std::nullopt;
  if (action == "remove" && words.size() == 2) return std::nullopt;
  if (action == "show" || action == "set" || action == "remove")
    return "title-data " + action + (action == "show" ? " takes at most one KEY" : action == "set" ? " needs KEY VALUE" : " needs KEY");
  return "title-data knows show, set and remove, not " + action;
}

// Shows the title data (or one key) or changes one key, in the store every node serves from:
// a running backend serves the change with its next GetTitleData.
int TitleDataCommand(const CommandLine& line) {
  const std::filesystem::path file = line.titleData.value_or(DefaultTitleDataFile(line));
  Server::StoreLocation store{line.dataDir.value_or(DefaultDataDir()), line.database.value_or("")};
  std::string error;
  if (!Server::TitleDataCommand(store, file, line.positional, std::cout, error)) {
    std::cerr << "ringfall-backend: " << error << "\n";
    return 1;
  }
  return 0;
}

// Returns the exit code for a bad command line, or nothing when `line` was filled.
std::optional<int> Parse(int argc, char** argv, CommandLine& line) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << USAGE;
      return 0;
    }
    auto value = [&](const char* flag) -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      (void)flag;
      return args[++i];
    };
    if (arg == "--stand-in-ads") {
      line.standInAds = true;
    } else if (arg == "--port" || arg == "--threads") {
      auto text = value(arg.c_str());
      if (!text) return BadUsage(arg + " needs a value");
      auto number = arg == "--port" ? ParseInt(*text, 0, 65535) : ParseInt(*text, 1, 512);
      if (!number) return BadUsage("bad value for " + arg + ": " + *text);
      (arg == "--port" ? line.port : line.threads) = *number;
    } else if (arg == "--console-port") {
      auto text = value(arg.c_str());
      auto number = text ? ParseInt(*text, 0, 65535) : std::nullopt;
      if (!number) return BadUsage(text ? "bad value for --console-port: " + *text : "--console-port needs a value");
      line.consolePort = *number;
    } else if (arg == "--console-address" || arg == "--console-secret-file") {
      auto text = value(arg.c_str());
      if (!text || text->empty()) return BadUsage(arg + " needs a value");
      if (arg == "--console-address")
        line.consoleAddress = *text;
      else
        line.consoleSecretFile = std::filesystem::path(*text);
    } else if (arg == "--data-dir" || arg == "--title" || arg == "--title-data") {
      auto text = value(arg.c_str());
      if (!text || text->empty()) return BadUsage(arg + " needs a value");
      (arg == "--data-dir" ? line.dataDir : arg == "--title" ? line.title : line.titleData) = std::filesystem::path(*text);
    } else if (arg == "--reason") {
      auto text = value(arg.c_str());
      if (!text) return BadUsage("--reason needs a value");
      line.reason = *text;
    } else if (arg == "--database") {
      auto text = value(arg.c_str());
      if (!text || text->empty()) return BadUsage(arg + " needs a value");
      if (!Server::IsPostgresUrl(*text)) return BadUsage("--database takes a postgresql:// URL");
      line.database = *text;
    } else if (arg.rfind('-', 0) == 0 && !(arg.size() > 1 && arg[1] >= '0' && arg[1] <= '9')) {
      // (a negative number is a value: grant refuses it with its reason)
      return BadUsage("unknown option " + arg);
    } else if (line.command.empty()) {
      line.command = arg;
    } else {
      line.positional.push_back(arg);
    }
  }
  if (line.command.empty()) return BadUsage("no command given");
  static const std::vector<std::string> commands = {"serve",   "players", "ledger", "title-data", "migrate", "copy",
                                                     "payouts", "payout",  "grant"};
  if (std::find(commands.begin(), commands.end(), line.command) == commands.end())
    return BadUsage("unknown command " + line.command);
  if (line.command == "title-data") {
    if (auto problem = TitleDataArgumentsProblem(line.positional)) return BadUsage(*problem);
    if (line.dataDir && line.database) return BadUsage("--data-dir and --database name two stores; give one");
    if (line.port != 0 || line.threads != DEFAULT_THREADS || line.consolePort || line.consoleAddress ||
        line.consoleSecretFile || line.reason)
      return BadUsage("title-data takes a store (--data-dir or --database) and --title-data FILE or --title FILE");
    return std::nullopt;
  }
  if (line.titleData && line.command != "serve") return BadUsage("--title-data belongs to serve and title-data");
  bool consoleFlags = line.consolePort || line.consoleAddress || line.consoleSecretFile;
  if (consoleFlags && line.command != "serve") return BadUsage("the --console flags belong to serve");
  if (line.standInAds && line.command != "serve") return BadUsage("--stand-in-ads belongs to serve");
  if ((line.consoleAddress || line.consoleSecretFile) && !line.consolePort)
    return BadUsage("--console-address and --console-secret-file need --console-port");
  if (line.command == "copy" && (!line.dataDir || !line.database))
    return BadUsage("copy needs --data-dir (the SQLite store) and --database (the PostgreSQL one)");
  if (line.command != "copy" && line.dataDir && line.database)
    return BadUsage("--data-dir and --database name two stores; give one");
  if (line.reason && line.command != "grant") return BadUsage("--reason belongs to grant");
  if (line.command != "serve" && (line.port != 0 || line.threads != DEFAULT_THREADS))
    return BadUsage("--port and --threads belong to serve");
  if (line.title && line.command != "serve" && line.command != "grant")
    return BadUsage("--title belongs to serve and grant");
  if (line.command == "grant") {
    if (line.positional.size() != 2 || !line.reason) return BadUsage("grant needs PLAYFABID AMOUNT --reason TEXT");
    if (!GrantAmount(line.positional[1])) return BadUsage("grant's AMOUNT must be a whole number, not " + line.positional[1]);
    return std::nullopt;
  }
  if (line.command == "payout")
    return line.positional.size() == 2 && (line.positional[0] == "approve" || line.positional[0] == "reject") &&
                   ParseInt(line.positional[1], 1, 999999999)
               ? std::nullopt
               : std::optional<int>(BadUsage("payout needs approve or reject and a payout ID"));
  size_t wanted = line.command == "ledger" ? 1 : 0;
  if (line.positional.size() != wanted)
    return BadUsage(line.command == "ledger" ? "ledger needs exactly one PLAYFABID" : "unexpected argument " + line.positional.front());
  return std::nullopt;
}

// The operator secret: the file named on the command line, else RINGFALL_CONSOLE_SECRET. There
// is no default: a console without a secret does not start.
std::optional<std::string> ConsoleSecret(const CommandLine& line, std::string& error) {
  // A file named on the command line wins even when the environment variable is set, and a failure
  // to read it is final: the variable is not tried as a fallback.
  if (line.consoleSecretFile) return Server::Console::ReadSecretFile(*line.consoleSecretFile, error);
  const char* value = std::getenv("RINGFALL_CONSOLE_SECRET");
  if (!value || !*value) {
    error = "the console needs an operator secret: --console-secret-file FILE or RINGFALL_CONSOLE_SECRET";
    return std::nullopt;
  }
  std::string secret = value;
  if (auto problem = Server::Console::SecretProblem(secret); !problem.empty()) {
    error = problem + " (RINGFALL_CONSOLE_SECRET)";
    return std::nullopt;
  }
  return secret;
}

int Serve(const CommandLine& line) {
  // Block the stop signals in every thread (the server threads inherit the mask) and wait
  // for them here.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // A shell that starts serve in the background without job control hands it SIGINT ignored,
  // and what happens to an ignored signal that is also blocked is up to the system (it may be
  // dropped before sigwait sees it). Both stop signals get their default disposition back;
  // they stay blocked, so neither ends the process before the backend has stopped.
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(SIGINT, &standard, nullptr);
  sigaction(SIGTERM, &standard, nullptr);

  // A connection costs a file descriptor: take every one the system grants this process.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  Server::BackendOptions options;
  options.dataDir = line.dataDir.value_or(DefaultDataDir());
  options.databaseUrl = line.database.value_or("");
  options.titleConfigPath = line.title.value_or(DefaultTitleFile());
  options.titleDataPath = line.titleData.value_or(std::filesystem::path());
  options.port = line.port;
  options.threads = line.threads;
  options.standInAdNetwork = line.standInAds;
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY && files.rlim_cur > 256)
    options.http.maxConnections = std::min<size_t>(options.http.maxConnections, files.rlim_cur - 128);
  if (line.consolePort) {
    Server::Console::ConsoleOptions console;
    console.port = *line.consolePort;
    if (line.consoleAddress) console.bindAddress = *line.consoleAddress;
    std::string error;
    if (auto secret = ConsoleSecret(line, error))
      console.secret = std::move(*secret);
    else
      return BadUsage(error);
    options.console = std::move(console);
  }
  Server::LocalBackend backend(options);
  if (!backend.Start()) return 1;
  std::cout << backend.BaseUrl() << std::endl;
  if (line.consolePort) std::cout << "console " << backend.ConsoleUrl() << std::endl;

  int received = 0;
  sigwait(&stopSignals, &received);
  Engine::Log::Info(received == SIGINT ? "[LocalBackend] SIGINT, stopping" : "[LocalBackend] SIGTERM, stopping");
  backend.Stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  if (auto exitCode = Parse(argc, argv, line)) return *exitCode;
  if (line.command == "serve") return Serve(line);
  if (line.command == "title-data") return TitleDataCommand(line);

  std::string error;
  Server::StoreLocation store{line.dataDir.value_or(DefaultDataDir()), line.database.value_or("")};
  bool ok = false;
  if (line.command == "players") ok = Server::PrintPlayers(store, std::cout, error);
  if (line.command == "ledger") ok = Server::PrintLedger(store, line.positional.front(), std::cout, error);
  if (line.command == "migrate") ok = Server::MigrateStore(store, std::cout, error);
  if (line.command == "copy") ok = Server::CopySqliteToPostgres(*line.dataDir, *line.database, std::cout, error);
  if (line.command == "payouts") ok = Server::PrintPayouts(store, std::cout, error);
  if (line.command == "grant") {
    auto title = Server::TitleConfig::Load(line.title.value_or(DefaultTitleFile()), error);
    ok = title && Server::GrantAsOperator(store, *title, line.positional[0], *GrantAmount(line.positional[1]),
                                          *line.reason, std::cout, error);
  }
  if (line.command == "payout")
    ok = Server::SettlePayout(store, std::stoll(line.positional[1]), line.positional[0] == "approve", std::cout, error);
  if (!ok) {
    std::cerr << "ringfall-backend: " << error << "\n";
    return 1;
  }
  return 0;
}
