#pragma once
// The operator console: a web page served by ringfall-backend on a listener of its own
// (loopback by default) where an operator finds players, reads their ledgers, settles payouts,
// edits the remote settings and watches the economy. See server/README.md.
//
// Access: one operator secret, from a setting or a file (never built in, never logged or
// shown), checked in constant time. A login opens a session held in memory (a restart logs
// every operator out); its cookie is HttpOnly and SameSite=Strict. Every change is a POST
// carrying the session's CSRF token, and a POST that another site sent is refused. Every
// player-supplied text (ids, names, addresses) is escaped where it is shown. Logins, refused
// logins and every change are written to the audit log with the session that made them.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "server/BackendStore.h"
#include "server/TitleConfig.h"
#include "server/TitleData.h"
#include "server/console/ConsoleHttp.h"
#include "server/console/ConsoleStore.h"

namespace Server::Console {

struct ConsoleOptions {
  std::string bindAddress = "127.0.0.1";
  int port = 0;        // 0: a free port
  std::string secret;  // the operator secret; the console does not start without one
};

// The secret of a file (one line; a trailing line break is not part of it). Nothing, with the
// reason, when the file cannot be read or holds no secret.
std::optional<std::string> ReadSecretFile(const std::filesystem::path& file, std::string& error);
// Why a secret cannot be used (empty when it can).
std::string SecretProblem(const std::string& secret);

// Text for HTML: & < > " ' as entities, so it is text in an element or a quoted attribute.
std::string Escape(const std::string& text);

class OperatorConsole {
 public:
  OperatorConsole(ConsoleOptions options, const TitleConfig& title, BackendStore& store, TitleData* titleData,
                  BackendClock clock = SystemClockMs);
  ~OperatorConsole();
  OperatorConsole(const OperatorConsole&) = delete;
  OperatorConsole& operator=(const OperatorConsole&) = delete;

  bool Start(std::string& error);
  void Stop();
  int Port() const { return listener.Port(); }
  std::string BaseUrl() const;

  // One request, as the listener hands it over (tests call it directly too).
  Response Handle(const Request& request);

 private:
  struct Session {
    std::string id;    // shown in the audit log; not the cookie
    std::string csrf;  // every form of the session carries it
    int64_t expiresMs = 0;
  };

  std::optional<Session> SessionOf(const Request& request);
  // A refusal for a POST that lacks a live session, its CSRF token or came from another site.
  std::optional<Response> CheckPost(const Request& request, const std::optional<Session>& session);
  Response LoginPage(const Request& request, int status, const std::string& message);
  Response Login(const Request& request);
  Response Logout(const Request& request, const Session& session);
  Response Page(const Session& session, const std::string& active, const std::string& title,
                const std::string& body, int status = 200);
  Response Players(const Request& request, const Session& session);
  Response PlayerLedger(const Request& request, const Session& session);
  Response PayoutsPage(const Request& request, const Session& session, const std::string& message = {},
                       bool failed = false, int status = 200);
  Response SettlePayout(const Request& request, const Session& session);
  Response AuditPage(const Request& request, const Session& session);
  Response SettingsPage(const Session& session, const std::string& message, bool failed, int status = 200);
  Response ChangeSetting(const Request& request, const Session& session);
  Response EconomyPage(const Session& session);
  Response EconomyCsv(const Request& request);
  void Audit(const std::string& session, const std::string& action, const std::string& detail);

  ConsoleOptions options;
  const TitleConfig& title;
  TitleData* titleData;
  BackendClock clock;
  ConsoleStore store;
  HttpListener listener;
  std::mutex mutex;
  std::map<std::string, Session> sessions;  // by the hash of the cookie's token
};

}  // namespace Server::Console
