/*
 * Serves a web console where an operator logs in with one shared secret, looks up players and
 * their ledgers, settles payout requests, edits remote settings and reads economy figures and the
 * audit log. Requests enter at Handle, which answers the static assets and the login first, then
 * looks up the session and lets other POSTs reach a handler only once CheckPost has passed. The
 * handlers work through the store, the title data and the payout code, and mostly return HTML that
 * Page wraps in the common layout. Logins live in a session map in memory, guarded by a mutex.
 * Start checks the secret before it opens the listener.
 */
#include "server/console/OperatorConsole.h"

// Sections: secrets and text; sessions and checks; the layout; login and logout; players and
// ledgers; the audit log; the remote settings and the policy; the economy; routing; start and
// stop.

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include <fmt/format.h>
#include <openssl/crypto.h>

#include "platform/runtime/Log.h"
#include "server/PayoutStore.h"
#include "server/SecureRandom.h"
#include "server/StoreCommands.h"
#include "server/console/ConsoleAssets.h"

namespace Server::Console {

namespace {

constexpr const char* SESSION_COOKIE = "rf_console";
constexpr const char* LOGIN_COOKIE = "rf_console_login";
// Eight hours, 28,800,000 ms, counted from the login. SessionOf does not move the expiry, so
// activity does not prolong a session.
constexpr int64_t SESSION_LIFETIME_MS = 8LL * 3600 * 1000;
constexpr int PLAYERS_LIMIT = 50;
constexpr int LEDGER_PAGE_ROWS = 50;
constexpr int AUDIT_PAGE_ROWS = 100;
constexpr int PAYOUT_PAGE_ROWS = 50;
// Compared with std::string::size, so it counts bytes: a letter that takes two bytes in UTF-8
// counts twice.
constexpr size_t MAX_REASON_BYTES = 300;
// Dividing a clock value by this gives a day number counted from the Unix epoch, so days begin at
// midnight UTC.
constexpr int64_t DAY_MS = 86'400'000;
constexpr int ECONOMY_DAYS = 30;

// Equal texts, in a time that does not depend on where they differ: both are hashed first, so
// the comparison is of two 32-byte digests whatever the lengths.
bool SameSecret(const std::string& a, const std::string& b) {
  std::string left = Sha256(a);
  std::string right = Sha256(b);
  return CRYPTO_memcmp(left.data(), right.data(), left.size()) == 0;
}

// Turns a day number into a date by keeping the first ten characters of the ISO text: day 1
// becomes 86,400,000 ms and so 1970-01-02.
std::string Day(int64_t day) { return IsoTime(day * DAY_MS).substr(0, 10); }

std::string Time(int64_t ms) {
  // Zero or less means that no time was recorded; a dash is shown rather than a date in 1970.
  if (ms <= 0) return "-";
  std::string iso = IsoTime(ms);
  // Characters 0 to 9 are the date and 11 to 18 the time of day. The separator between them
  // becomes a space, and whatever follows the seconds is dropped.
  return iso.substr(0, 10) + " " + iso.substr(11, 8);
}

// Reads the page parameter, which anyone can type into the address bar. Text that is empty, too
// long or not all digits falls back to page 1, so a wrong link still shows something.
int64_t PageNumber(const std::string& text) {
  // Six digits at most keep std::stoll from overflowing and keep the row offset small: page 999999
  // of 100 rows starts at 99,999,800.
  if (text.empty() || text.size() > 6) return 1;
  for (char c : text)
    if (c < '0' || c > '9') return 1;
  // Page 0 is raised to 1, because callers compute the offset as (page - 1) times the page size
  // and it must not go negative.
  return std::max<int64_t>(1, std::stoll(text));
}

// The base must already end in "?" or "&", since "page=" is appended directly to it. It is escaped
// here, so callers pass the plain address.
std::string Pager(const std::string& base, int64_t page, int64_t total, int64_t perPage) {
  // Rounds up, so a part-filled last page counts: 101 rows at 50 a page give 150 / 50 = 3 pages.
  // No rows give 49 / 50 = 0, raised to 1 so that the text reads "Page 1 of 1".
  int64_t pages = std::max<int64_t>(1, (total + perPage - 1) / perPage);
  std::string html = fmt::format("<nav class=\"pager\">Page {} of {}", page, pages);
  if (page > 1) html += fmt::format(" <a href=\"{}page={}\">Newer</a>", Escape(base), page - 1);
  if (page < pages) html += fmt::format(" <a href=\"{}page={}\">Older</a>", Escape(base), page + 1);
  return html + "</nav>";
}

// Gives nothing for empty text, so pages can put it in front of their body without asking whether
// there is a message. The text is escaped here and must arrive as plain text, not HTML.
std::string Message(const std::string& text, bool failed) {
  if (text.empty()) return "";
  return fmt::format("<p class=\"{}\" role=\"status\">{}</p>", failed ? "error" : "done", Escape(text));
}

// Builds a page without the header and navigation. Page needs a session for its logout form, and
// many refusals happen where there is none.
Response PlainRefusal(int status, const std::string& text) {
  Response response;
  response.status = status;
  response.body = "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Refused</title>"
                  "<link rel=\"stylesheet\" href=\"/static/console.css\"></head><body><main><h1>Refused</h1>" +
                  Message(text, true) + "<p><a href=\"/players\">Back to the console</a></p></main></body></html>";
  return response;
}

// The game's own bounds on the remote settings it reads; other keys take any valid text.
std::string SettingProblem(const std::string& key, const std::string& value) {
  // Accepts digits only, so a sign, a space or a decimal point is refused. The limit of six digits
  // keeps std::stoi within int and thus from throwing.
  auto wholeIn = [](const std::string& text, int low, int high) {
    if (text.empty() || text.size() > 6) return false;
    for (char c : text)
      if (c < '0' || c > '9') return false;
    int n = std::stoi(text);
    return n >= low && n <= high;
  };
  if (key == "AppForceUpdate" || key == "IncentivizeRating" || key == "ForceIncentivizeRating") {
    if (value != "true" && value != "false") return key + " must be true or false";
  } else if (key == "InterstitialGapSeconds") {
    if (!wholeIn(value, 30, 900)) return "InterstitialGapSeconds must be a whole number of seconds, 30 to 900";
  } else if (key == "TemplateInterstitialDelaySeconds") {
    if (!wholeIn(value, 10, 900))
      return "TemplateInterstitialDelaySeconds must be a whole number of seconds, 10 to 900";
  } else if (key == "InterstitialCapTimes") {
    // Splits at the commas. An empty piece in the middle, as in 70,,50, is kept as an empty part,
    // which wholeIn then refuses.
    std::vector<std::string> parts;
    std::stringstream in(value);
    for (std::string part; std::getline(in, part, ',');) parts.push_back(part);
    // std::getline yields no empty part after a final comma, so "70,60,50," would split into three
    // good parts; the look at the last character is what refuses it.
    bool good = parts.size() == 3 && !value.empty() && value.back() != ',';
    for (const auto& part : parts) good = good && wholeIn(part, 20, 900);
    if (!good) return "InterstitialCapTimes must be three whole numbers 20 to 900, as in 70,60,50";
  }
  // An empty result means no objection, also for keys not named above; callers test for emptiness.
  return "";
}

}  // namespace

// ---- secrets and text ----

std::string SecretProblem(const std::string& secret) {
  // Returns an empty text when the secret will do. ReadSecretFile and Start both ask, so a secret
  // that reached the options without a file is held to the same rule.
  if (secret.empty()) return "the operator secret is empty";
  if (secret.size() < 12) return "the operator secret is shorter than 12 characters";
  return "";
}

// Takes the first line of the file as the secret and ignores the lines after it. On failure the
// result is empty and the error names the file, but does not quote the secret.
std::optional<std::string> ReadSecretFile(const std::filesystem::path& file, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot read the operator secret file " + file.string();
    return std::nullopt;
  }
  std::string secret;
  std::getline(in, secret);
  // In binary mode a CRLF line end leaves its '\r' on the line. Kept, it would become part of the
  // secret, and what the operator types at the login would not match.
  if (!secret.empty() && secret.back() == '\r') secret.pop_back();
  if (auto problem = SecretProblem(secret); !problem.empty()) {
    error = problem + " (in " + file.string() + ")";
    return std::nullopt;
  }
  return secret;
}

// Makes text fit for HTML content and for attribute values in either kind of quote. Each input
// character is handled once in a single pass, so the ampersands it adds are not escaped again;
// text passed through it twice would show the entities to the reader.
std::string Escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// The initialisers read the parameters, not the members of the same name. An empty clock falls
// back to the system clock; a given one decides session expiry, audit times and the days of the
// economy page. The title data may be null, and the settings handlers check for that.
OperatorConsole::OperatorConsole(ConsoleOptions options, const TitleConfig& title, BackendStore& store,
                                 TitleData* titleData, BackendClock clock)
    : options(std::move(options)),
      title(title),
      titleData(titleData),
      clock(clock ? std::move(clock) : BackendClock(SystemClockMs)),
      store(store, title.policy.coinCurrency) {}

// Stopping comes before the members are destroyed, because the listener's handler captures this
// and uses them.
OperatorConsole::~OperatorConsole() { Stop(); }

// ---- sessions and checks ----

std::optional<OperatorConsole::Session> OperatorConsole::SessionOf(const Request& request) {
  const std::string& token = request.Cookie(SESSION_COOKIE);
  if (token.empty()) return std::nullopt;
  // The map is keyed by the hash of the cookie's token, so its contents cannot be used as a
  // cookie. Login and Logout must build the key in the same way.
  std::string key = ToHex(Sha256(token));
  // Held over the lookup and the erase. The session is returned as a copy, so the caller can go on
  // using it after the lock is released, even if another request logs the same session out.
  std::lock_guard lock(mutex);
  auto found = sessions.find(key);
  if (found == sessions.end()) return std::nullopt;
  // A session counts as ended from the very millisecond of its expiry. It is removed when its
  // cookie is next used; those that are not used again are swept by the next successful login.
  if (found->second.expiresMs <= clock()) {
    sessions.erase(found);
    return std::nullopt;
  }
  return found->second;
}

// Runs the checks shared by the POSTs behind the login. An empty result means the form may
// proceed, and it also guarantees a session, which Handle relies on when it dereferences the
// optional afterwards.
std::optional<Response> OperatorConsole::CheckPost(const Request& request, const std::optional<Session>& session) {
  // A browser names the page a form came from; one of another site is refused whatever it
  // carries (the session cookie stays home anyway: SameSite=Strict).
  bool crossSite = request.fetchSite == "cross-site" || request.fetchSite == "same-site" ||
                   (!request.origin.empty() && request.origin != "http://" + request.host);
  if (crossSite) return PlainRefusal(403, "The form was sent from another site; nothing was changed.");
  if (!session) return PlainRefusal(403, "You are not logged in (or the session ended); nothing was changed.");
  if (request.formMalformed) return PlainRefusal(400, "The form could not be read; nothing was changed.");
  const std::string& token = request.Form("csrf");
  // The token must be the one Login made for this session and Page wrote into the form, so a form
  // opened under an earlier session is refused after a new login.
  if (token.empty() || !SameSecret(token, session->csrf))
    return PlainRefusal(403, "The form's security token is missing or wrong; reload the page and try again. "
                             "Nothing was changed.");
  return std::nullopt;
}

// Records an action under the session's short id, not its cookie. A failed write is logged but
// reported to no caller, so an action already done still stands and is still answered as done.
void OperatorConsole::Audit(const std::string& session, const std::string& action, const std::string& detail) {
  if (!store.Audit(clock(), session, action, detail))
    Engine::Log::Error("[Console] Cannot write the audit log entry for " + action);
}

// ---- the layout ----

Response OperatorConsole::Page(const Session& session, const std::string& active, const std::string& pageTitle,
                               const std::string& body, int status) {
  static const std::pair<const char*, const char*> NAV[] = {{"/players", "Players"},   {"/payouts", "Payouts"},
                                                            {"/economy", "Economy"},   {"/settings", "Settings"},
                                                            {"/audit", "Audit log"}};
  std::string nav;
  // An entry is marked as current when its address equals the active argument. The player page
  // passes "/players" to light up its parent, and the not-found page passes an empty text to mark
  // none.
  for (const auto& [href, label] : NAV)
    nav += fmt::format("<a href=\"{}\"{}>{}</a>", href, active == href ? " class=\"active\" aria-current=\"page\"" : "",
                       label);
  // The title and the token are escaped here, but the body goes in as it is: each handler must
  // escape the values it puts there. Braces in the body do no harm, as it is an argument and not
  // part of the format string.
  Response response;
  response.status = status;
  response.body = fmt::format(
      "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>{} - Ringfall console</title><link rel=\"stylesheet\" href=\"/static/console.css\"></head><body>"
      "<header><span class=\"brand\">Ringfall console</span><span class=\"title-id\">title {}</span><nav>{}</nav>"
      "<form method=\"post\" action=\"/logout\" class=\"logout\"><input type=\"hidden\" name=\"csrf\" value=\"{}\">"
      "<button type=\"submit\">Log out</button></form></header><main><h1>{}</h1>{}</main></body></html>",
      Escape(pageTitle), Escape(title.titleId), nav, Escape(session.csrf), Escape(pageTitle), body);
  return response;
}

// ---- login and logout ----

Response OperatorConsole::LoginPage(const Request& request, int status, const std::string& message) {
  // A login form of its own carries a token matched against a cookie, so another site cannot
  // log the browser in to a session of its choosing.
  std::string token = request.Cookie(LOGIN_COOKIE);
  Response response;
  // Sixteen random bytes make 32 hex digits. A cookie of that length is kept, so a second login
  // tab or a retry after a wrong secret shares the token, and the form already open stays valid.
  if (token.size() != 32) {
    token = RandomHex(16).value_or("");
    // Without random numbers there can be no token, and Login refuses an empty one, so the form
    // would be of no use.
    if (token.empty()) return PlainRefusal(500, "The console has no source of random numbers.");
    // No Max-Age is given, so the browser drops this cookie when its own session ends.
    response.headers.emplace_back("Set-Cookie", fmt::format("{}={}; Path=/; HttpOnly; SameSite=Strict", LOGIN_COOKIE,
                                                            token));
  }
  response.status = status;
  // The token may come straight from the browser's cookie with only its length checked, which is
  // why it is escaped like other input.
  response.body = fmt::format(
      "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>Log in - Ringfall console</title><link rel=\"stylesheet\" href=\"/static/console.css\"></head>"
      "<body class=\"login\"><main><h1>Ringfall console</h1><p>Title {}</p>{}"
      "<form method=\"post\" action=\"/login\"><input type=\"hidden\" name=\"csrf\" value=\"{}\">"
      "<label>Operator secret <input type=\"password\" name=\"secret\" autocomplete=\"current-password\" "
      "required autofocus></label><button type=\"submit\">Log in</button></form></main></body></html>",
      Escape(title.titleId), Message(message, true), Escape(token));
  return response;
}

// Repeats the origin test of CheckPost instead of calling it, because there is no session yet; the
// login cookie takes the place of the session's form token.
Response OperatorConsole::Login(const Request& request) {
  bool crossSite = request.fetchSite == "cross-site" || request.fetchSite == "same-site" ||
                   (!request.origin.empty() && request.origin != "http://" + request.host);
  if (crossSite) return PlainRefusal(403, "The form was sent from another site; nothing was changed.");
  const std::string& cookie = request.Cookie(LOGIN_COOKIE);
  const std::string& token = request.Form("csrf");
  // The empty cases are ruled out before the comparison, since two empty texts would count as
  // equal. LoginPage then offers a form with a token that matches the cookie.
  if (request.formMalformed || cookie.empty() || token.empty() || !SameSecret(cookie, token))
    return LoginPage(request, 403, "The login form expired; please enter the secret again.");
  if (!SameSecret(request.Form("secret"), options.secret)) {
    // A dash stands in for the session id, as none exists yet. What was typed is not recorded.
    Audit("-", "login refused", "wrong operator secret");
    return LoginPage(request, 403, "Wrong operator secret.");
  }
  // Three separate values: the cookie token proves the login, the short id names the session in
  // the audit log and may be shown on pages, and the third guards the forms. Deriving one from
  // another would let a visible value lead to a hidden one.
  auto cookieToken = RandomHex(32);
  auto id = RandomHex(4);
  auto csrf = RandomHex(16);
  if (!cookieToken || !id || !csrf) return PlainRefusal(500, "The console has no source of random numbers.");
  {
    std::lock_guard lock(mutex);
    int64_t now = clock();
    // Each successful login clears out the ended sessions, so the map does not keep entries whose
    // cookies never come back.
    std::erase_if(sessions, [now](const auto& entry) { return entry.second.expiresMs <= now; });
    // Only the hash of the token is kept here; the token itself leaves in the cookie below.
    sessions[ToHex(Sha256(*cookieToken))] = Session{*id, *csrf, now + SESSION_LIFETIME_MS};
  }
  // Written after the inner block has released the mutex, so other requests need not wait for the
  // store.
  Audit(*id, "login", "");
  Response response = Response::Redirect("/players");
  // The cookie lasts as long as the session: 28,800,000 ms / 1000 = 28,800 seconds. The server
  // still checks the expiry itself.
  response.headers.emplace_back(
      "Set-Cookie", fmt::format("{}={}; Path=/; HttpOnly; SameSite=Strict; Max-Age={}", SESSION_COOKIE, *cookieToken,
                                SESSION_LIFETIME_MS / 1000));
  // A Max-Age of 0 deletes the login cookie, whose work is done. Name and path must match those it
  // was set with.
  response.headers.emplace_back("Set-Cookie", fmt::format("{}=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0",
                                                          LOGIN_COOKIE));
  return response;
}

Response OperatorConsole::Logout(const Request& request, const Session& session) {
  {
    std::lock_guard lock(mutex);
    // The session argument is Handle's own copy, not the map's entry, so its id can still be used
    // for the audit entry after this erase.
    sessions.erase(ToHex(Sha256(request.Cookie(SESSION_COOKIE))));
  }
  Audit(session.id, "logout", "");
  Response response = Response::Redirect("/login");
  response.headers.emplace_back("Set-Cookie",
                                fmt::format("{}=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0", SESSION_COOKIE));
  return response;
}

// ---- players and ledgers ----

Response OperatorConsole::Players(const Request& request, const Session& session) {
  const std::string& search = request.Query("q");
  // An empty search asks for the newest players. There is no pager here, so 50 rows are the most
  // this page shows.
  auto players = store.FindPlayers(search, PLAYERS_LIMIT);
  std::string body = fmt::format(
      "<form method=\"get\" action=\"/players\" class=\"search\"><label>PlayFab id, device id or custom id "
      "<input type=\"search\" name=\"q\" value=\"{}\" maxlength=\"200\"></label><button type=\"submit\">Find</button>"
      "</form>",
      Escape(search));
  if (search.empty())
    body += fmt::format("<p>The {} newest players.</p>", PLAYERS_LIMIT);
  if (players.empty()) {
    body += search.empty() ? "<p>No players yet.</p>" : "<p>No player has that id.</p>";
    return Page(session, "/players", "Players", body);
  }
  body += fmt::format("<table><thead><tr><th>PlayFab id</th><th>Logins</th><th class=\"num\">{}</th>"
                      "<th>Created</th><th>Last seen</th></tr></thead><tbody>",
                      Escape(title.policy.coinCurrency));
  for (const auto& player : players) {
    std::string identities;
    for (const auto& [kind, id] : player.identities)
      identities += fmt::format("<span class=\"tag\">{}</span> <code>{}</code><br>", Escape(kind), Escape(id));
    // The player id is written in two forms: URL-encoded in the link, where a character such as
    // "&" would otherwise start another parameter, and HTML-escaped in the visible text.
    body += fmt::format(
        "<tr><td><a href=\"/player?id={}\">{}</a></td><td>{}</td><td class=\"num\">{}</td><td>{}</td><td>{}</td>"
        "</tr>",
        UrlEncode(player.playFabId), Escape(player.playFabId), identities, player.coins, Time(player.createdMs),
        Time(player.lastSeenMs));
  }
  body += "</tbody></table>";
  return Page(session, "/players", "Players", body);
}

Response OperatorConsole::PlayerLedger(const Request& request, const Session& session) {
  const std::string& id = request.Query("id");
  // An unknown id is answered with status 404 inside the usual layout, so the operator keeps the
  // navigation.
  auto player = store.Player(id);
  if (!player)
    return Page(session, "/players", "No such player",
                "<p>No player has the id <code>" + Escape(id) + "</code>. <a href=\"/players\">Find one</a>.</p>", 404);
  const std::string& source = request.Query("source");
  int64_t page = PageNumber(request.Query("page"));
  // Turns the page into a row offset: page 3 starts at (3 - 1) * 50 = 100. An empty source asks
  // for the rows of all sources.
  auto ledger = store.Ledger(id, source, (page - 1) * LEDGER_PAGE_ROWS, LEDGER_PAGE_ROWS);

  std::string body = "<section class=\"facts\"><dl>";
  body += fmt::format("<dt>PlayFab id</dt><dd><code>{}</code></dd>", Escape(id));
  for (const auto& [kind, external] : player->identities)
    body += fmt::format("<dt>{} id</dt><dd><code>{}</code></dd>", Escape(kind), Escape(external));
  for (const auto& [currency, balance] : store.Balances(id))
    body += fmt::format("<dt>Balance {}</dt><dd>{}</dd>", Escape(currency), balance);
  body += fmt::format("<dt>Created</dt><dd>{}</dd><dt>Last seen</dt><dd>{}</dd></dl></section>",
                      Time(player->createdMs), Time(player->lastSeenMs));

  body += fmt::format("<form method=\"get\" action=\"/player\" class=\"search\"><input type=\"hidden\" name=\"id\" "
                      "value=\"{}\"><label>Source <select name=\"source\"><option value=\"\">every source</option>",
                      Escape(id));
  for (const auto& name : ledger.sources)
    body += fmt::format("<option value=\"{0}\"{1}>{2}</option>", Escape(name), name == source ? " selected" : "",
                        name.empty() ? "(none)" : Escape(name));
  body += "</select></label><button type=\"submit\">Filter</button></form>";

  if (ledger.rows.empty()) {
    body += "<p>No ledger rows" + std::string(source.empty() ? "" : " from this source") + ".</p>";
  } else {
    body += "<table class=\"ledger\"><thead><tr><th>Time</th><th>VC</th><th class=\"num\">Change</th>"
            "<th class=\"num\">Balance</th><th>Call</th><th>Source</th><th>Idempotency key</th><th>Proven</th>"
            "</tr></thead><tbody>";
    for (const auto& row : ledger.rows) {
      // Only credits made by these two calls are judged for proof. The cell stays blank for
      // spending and for other credits, so that "no proof" appears only where a proof could be
      // expected.
      bool isGrant = row.delta > 0 && (row.call == "AddUserVirtualCurrency" || row.call == OPERATOR_GRANT_CALL);
      std::string provenCell = !isGrant            ? ""
                               : row.proof.empty() ? "<span class=\"no\">no proof</span>"
                                                   : "<span class=\"yes\">" + Escape(row.proof) + "</span>";
      std::string sourceCell = Escape(row.source);
      if (!row.itemId.empty()) sourceCell += " <code>" + Escape(row.itemId) + "</code>";
      if (!row.note.empty()) sourceCell += " (" + Escape(row.note) + ")";
      // The format {:+} always prints the sign, so a change of 50 reads +50 and a spend reads -50.
      // A change of zero is styled as a plus.
      body += fmt::format(
          "<tr><td>{}</td><td>{}</td><td class=\"num {}\">{:+}</td><td class=\"num\">{}</td><td>{}</td><td>{}</td>"
          "<td><code>{}</code></td><td>{}</td></tr>",
          Time(row.atMs), Escape(row.currency), row.delta < 0 ? "minus" : "plus", row.delta, row.balanceAfter,
          Escape(row.call), sourceCell, row.idempotencyKey.empty() ? "-" : Escape(row.idempotencyKey), provenCell);
    }
    body += "</tbody></table>";
  }
  // Carries the id and the source along, so that turning the page keeps the player and the filter.
  // It ends in "&", as Pager needs.
  body += Pager("/player?id=" + UrlEncode(id) + "&source=" + UrlEncode(source) + "&", page, ledger.total,
                LEDGER_PAGE_ROWS);
  return Page(session, "/players", "Player " + id, body);
}

// ---- payouts ----

Response OperatorConsole::PayoutsPage(const Request& request, const Session& session, const std::string& message,
                                      bool failed, int status) {
  static const std::pair<const char*, const char*> FILTERS[] = {
      {"open", "Waiting"}, {"approved", "Approved"}, {"rejected", "Rejected"}, {"all", "All"}};
  // An unknown or absent status becomes "open". Since only the four listed words get past this,
  // the value can go into the links without escaping. The decision forms post to a path without a
  // query, so the operator lands on the waiting list again after a decision.
  std::string shown = request.Query("status");
  if (std::none_of(std::begin(FILTERS), std::end(FILTERS), [&](const auto& f) { return shown == f.first; }))
    shown = "open";
  int64_t page = PageNumber(request.Query("page"));
  int64_t total = 0;
  auto payouts = store.Payouts(shown, (page - 1) * PAYOUT_PAGE_ROWS, PAYOUT_PAGE_ROWS, total);
  // Gathers the names of all grant sources in the policy once, ahead of the loop that asks for the
  // coins from them row by row.
  std::vector<std::string> allSources;
  allSources.reserve(title.policy.grantSources.size());
  for (const auto& [name, rule] : title.policy.grantSources) allSources.push_back(name);

  std::string body = Message(message, failed) + "<nav class=\"filters\">";
  for (const auto& [value, label] : FILTERS)
    body += fmt::format("<a href=\"/payouts?status={}\"{}>{}</a>", value,
                        shown == value ? " class=\"active\" aria-current=\"page\"" : "", label);
  body += "</nav>";
  if (payouts.empty()) {
    body += "<p>No payout requests here.</p>";
    return Page(session, "/payouts", "Payouts", body, status);
  }
  body += "<table class=\"payouts\"><thead><tr><th>#</th><th>Requested</th><th>Player</th><th>Pay to</th>"
          "<th class=\"num\">Amount</th><th class=\"num\">Coins</th><th class=\"num\">Proven coins</th>"
          "<th>Status</th><th>Decision</th></tr></thead><tbody>";
  for (const auto& payout : payouts) {
    // Two store calls for each row, so up to 100 for a full page. The proven coins are shown
    // beside the granted ones to help the operator judge the request.
    int64_t proven = store.ProvenCoins(payout.playFabId);
    int64_t granted = store.CoinsFrom(payout.playFabId, allSources);
    std::string decision;
    // Only pending and held requests get the buttons; a settled one shows when it was settled. The
    // page may be out of date by the time a button is pressed, so SettlePayoutIn can still refuse.
    if (payout.status == "pending" || payout.status == "held") {
      // The numbered placeholders let the token and the payout id fill both forms. Each button
      // sends its own decision value, and only the rejecting form has a reason field.
      decision = fmt::format(
          "<form method=\"post\" action=\"/payouts\" class=\"inline\"><input type=\"hidden\" name=\"csrf\" value=\"{0}\">"
          "<input type=\"hidden\" name=\"id\" value=\"{1}\"><button type=\"submit\" name=\"decision\" value=\"approve\">"
          "Approve</button></form>"
          "<form method=\"post\" action=\"/payouts\" class=\"inline reject\"><input type=\"hidden\" name=\"csrf\" "
          "value=\"{0}\"><input type=\"hidden\" name=\"id\" value=\"{1}\"><input type=\"text\" name=\"reason\" "
          "placeholder=\"reason\" required maxlength=\"{2}\" aria-label=\"reason for rejecting payout {1}\">"
          "<button type=\"submit\" name=\"decision\" value=\"reject\" class=\"danger\">Reject and refund</button></form>",
          Escape(session.csrf), payout.id, MAX_REASON_BYTES);
    } else {
      decision = Time(payout.settledMs);
    }
    body += fmt::format(
        "<tr id=\"payout-{0}\"><td>{0}</td><td>{1}</td><td><a href=\"/player?id={2}\">{3}</a><br>{4}</td>"
        "<td>{5}<br><span class=\"tag\">{6}</span> <code>{7}</code></td><td class=\"num\">{8}</td>"
        "<td class=\"num\">{9} {10}</td><td class=\"num\">{11}<br><small>of {12} granted</small></td>"
        "<td><span class=\"status-{13}\">{13}</span><br><small>{14}</small></td><td>{15}</td></tr>",
        payout.id, Time(payout.createdMs), UrlEncode(payout.playFabId), Escape(payout.playFabId), Escape(payout.country),
        Escape(payout.fullName), Escape(payout.method), Escape(payout.account), Escape(payout.itemId), payout.coins,
        Escape(payout.coinCurrency), proven, granted, Escape(payout.status), Escape(payout.reason), decision);
  }
  body += "</tbody></table>" + Pager("/payouts?status=" + shown + "&", page, total, PAYOUT_PAGE_ROWS);
  return Page(session, "/payouts", "Payouts", body, status);
}

Response OperatorConsole::SettlePayout(const Request& request, const Session& session) {
  const std::string& idText = request.Form("id");
  const std::string& decision = request.Form("decision");
  // Trailing spaces and line ends are cut first, so a reason made up only of these becomes empty
  // and is refused below.
  std::string reason = request.Form("reason");
  while (!reason.empty() && (reason.back() == ' ' || reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
  // Fifteen digits fit well within 64 bits, so std::stoll below can neither overflow nor throw.
  // Signs and spaces are refused too.
  bool digits = !idText.empty() && idText.size() <= 15 &&
                std::all_of(idText.begin(), idText.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) return PayoutsPage(request, session, "Nothing settled: the form names no payout.", true, 400);
  if (decision != "approve" && decision != "reject")
    return PayoutsPage(request, session, "Nothing settled: the form asked for neither approving nor rejecting.", true,
                       400);
  bool approve = decision == "approve";
  // The browser enforces a reason as well, but a request need not come from that form. An approval
  // needs no reason, and one sent along is not checked.
  if (!approve && (reason.empty() || reason.size() > MAX_REASON_BYTES))
    return PayoutsPage(request, session,
                       fmt::format("Payout {} not rejected: give a reason of 1 to {} characters.", idText,
                                   MAX_REASON_BYTES),
                       true, 400);
  int64_t id = std::stoll(idText);
  std::string said;
  std::string error;
  // The settlement is made by this call, which fills one text on success and the other on failure.
  // A refusal comes back as 409 above a freshly read list, so the operator sees how things now
  // stand.
  if (!SettlePayoutIn(store.Backend().Db(), id, approve, reason, said, error, clock))
    return PayoutsPage(request, session, "Not settled: " + error + ".", true, 409);
  // Comes after the settlement has succeeded, so a refused attempt leaves no audit entry from
  // here. A rejection records its reason with the payout id.
  Audit(session.id, approve ? "payout approved" : "payout rejected",
        approve ? fmt::format("payout {}", id) : fmt::format("payout {}: {}", id, reason));
  while (!said.empty() && said.back() == '\n') said.pop_back();
  return PayoutsPage(request, session, said.empty() ? "Done." : said + ".", false);
}

// ---- the audit log ----

Response OperatorConsole::AuditPage(const Request& request, const Session& session) {
  int64_t page = PageNumber(request.Query("page"));
  int64_t total = 0;
  auto rows = store.AuditLog((page - 1) * AUDIT_PAGE_ROWS, AUDIT_PAGE_ROWS, total);
  // The session's id is shown so that the operator can tell their own rows in the table from those
  // of other logins.
  std::string body = fmt::format("<p>Your session is <code>{}</code>.</p>", Escape(session.id));
  body += "<table><thead><tr><th>#</th><th>Time (UTC)</th><th>Session</th><th>Action</th><th>Detail</th></tr>"
          "</thead><tbody>";
  for (const auto& row : rows)
    body += fmt::format("<tr><td>{}</td><td>{}</td><td><code>{}</code></td><td>{}</td><td>{}</td></tr>", row.seq,
                        Time(row.atMs), Escape(row.session), Escape(row.action), Escape(row.detail));
  body += "</tbody></table>" + Pager("/audit?", page, total, AUDIT_PAGE_ROWS);
  return Page(session, "/audit", "Audit log", body);
}

// ---- the remote settings and the policy ----

Response OperatorConsole::SettingsPage(const Session& session, const std::string& message, bool failed, int status) {
  std::string body = Message(message, failed);
  body += "<h2>Remote settings</h2>";
  // Without title data only the read-only policy below is shown.
  if (!titleData) {
    body += "<p>This backend serves no title data.</p>";
  } else {
    body += "<p>What every client reads with GetTitleData; a change reaches players with their next refresh.</p>";
    auto values = titleData->Current();
    // Each row is one form with two buttons; the browser sends the value of the one pressed, which
    // ChangeSetting reads as the action. The key is a hidden field, so a row can change its value
    // but not its name.
    body += "<table><thead><tr><th>Key</th><th>Value</th><th></th></tr></thead><tbody>";
    for (const auto& [key, value] : values)
      body += fmt::format(
          "<tr><td><code>{0}</code></td><td><form method=\"post\" action=\"/settings\" class=\"inline\">"
          "<input type=\"hidden\" name=\"csrf\" value=\"{2}\"><input type=\"hidden\" name=\"key\" value=\"{0}\">"
          "<input type=\"text\" name=\"value\" value=\"{1}\" aria-label=\"{0}\"><button type=\"submit\" name=\"action\" "
          "value=\"set\">Save</button><button type=\"submit\" name=\"action\" value=\"remove\" class=\"danger\">"
          "Remove</button></form></td></tr>",
          Escape(key), Escape(value), Escape(session.csrf));
    body += "</tbody></table>";
    // Sends the same action as Save, so ChangeSetting treats adding and saving alike.
    body += fmt::format(
        "<h3>Add a setting</h3><form method=\"post\" action=\"/settings\" class=\"inline\" id=\"add-setting\">"
        "<input type=\"hidden\" name=\"csrf\" value=\"{}\"><label>Key <input type=\"text\" name=\"key\" required "
        "maxlength=\"128\"></label><label>Value <input type=\"text\" name=\"value\"></label>"
        "<button type=\"submit\" name=\"action\" value=\"set\">Add</button></form>",
        Escape(session.csrf));
  }

  const EconomyPolicy& policy = title.policy;
  body += "<h2>Economy policy <small>(read-only: the title file)</small></h2><section class=\"facts\"><dl>";
  body += fmt::format("<dt>Coin currency</dt><dd>{}</dd><dt>Grants per player and minute</dt><dd>{}</dd>"
                      "<dt>Session lifetime</dt><dd>{} s</dd></dl></section>",
                      Escape(policy.coinCurrency), policy.maxGrantsPerMinute, title.sessionTicketLifetimeSeconds);
  body += "<table><thead><tr><th>Grant source</th><th class=\"num\">Max per grant</th>"
          "<th class=\"num\">Max per day</th><th>Once per player</th></tr></thead><tbody>";
  for (const auto& [name, rule] : policy.grantSources)
    body += fmt::format("<tr><td>{}</td><td class=\"num\">{}</td><td class=\"num\">{}</td><td>{}</td></tr>",
                        Escape(name), rule.maxPerGrant, rule.maxPerDay, rule.oncePerPlayer ? "yes" : "no");
  body += "</tbody></table>";
  if (!policy.markerGrants.empty()) {
    body += "<table><thead><tr><th>Marker currency</th><th class=\"num\">Max per grant</th><th>Once per player</th>"
            "</tr></thead><tbody>";
    for (const auto& [code, rule] : policy.markerGrants)
      body += fmt::format("<tr><td>{}</td><td class=\"num\">{}</td><td>{}</td></tr>", Escape(code), rule.maxPerGrant,
                          rule.oncePerPlayer ? "yes" : "no");
    body += "</tbody></table>";
  }
  // The rules for verified wins are optional in a title, so they are tested before being
  // dereferenced.
  if (title.winProofs) {
    const WinProofRules& rules = *title.winProofs;
    body += fmt::format(
        "<h3>Verified wins</h3><section class=\"facts\"><dl><dt>Sources paid only for verified wins</dt>"
        "<dd>{}, {}, {}</dd><dt>Levels of a challenge</dt><dd>{}</dd><dt>Largest wheel prize</dt><dd>{}</dd>"
        "<dt>Big reward</dt><dd>{} .. {}</dd><dt>Video multiplier</dt><dd>{}</dd></dl></section>",
        Escape(rules.levelSource), Escape(rules.wheelSource), Escape(rules.bigRewardSource), rules.challengeLevels,
        rules.wheelMaxPrize, rules.bigRewardMin, rules.bigRewardMax, rules.videoMultiplier);
  }
  return Page(session, "/settings", "Settings", body, status);
}

Response OperatorConsole::ChangeSetting(const Request& request, const Session& session) {
  // Tested again because a POST can arrive without the page having offered a form.
  if (!titleData) return SettingsPage(session, "This backend serves no title data.", true, 409);
  const std::string& key = request.Form("key");
  const std::string& action = request.Form("action");
  // No value at all means remove the key, while an empty text is a value and is saved as such. Set
  // and the messages below depend on that difference.
  std::optional<std::string> value;
  if (action == "set") {
    value = request.Form("value");
    // Covers only the keys with known bounds; Set can still object to others with an error of its
    // own.
    if (auto problem = SettingProblem(key, *value); !problem.empty())
      return SettingsPage(session, "Not saved: " + problem + ".", true, 400);
  } else if (action != "remove") {
    return SettingsPage(session, "Not saved: the form asked for neither saving nor removing.", true, 400);
  }
  std::string error;
  if (!titleData->Set(key, value, error))
    return SettingsPage(session, "Not saved: " + error + ".", true, 400);
  // At most the first 200 bytes go into the audit log, so a long value does not fill the page. For
  // a removal there is no value to show.
  std::string shown = value ? value->substr(0, 200) : std::string();
  Audit(session.id, value ? "setting saved" : "setting removed", value ? key + " = " + shown : key);
  return SettingsPage(session, value ? "Saved " + key + "." : "Removed " + key + ".", false);
}

// ---- the economy ----

Response OperatorConsole::EconomyPage(const Session& session) {
  std::string body = fmt::format(
      "<p>The last {} days (UTC). The plots need the page's script; the numbers are in the tables and the CSV "
      "files.</p>",
      ECONOMY_DAYS);
  // Today counts as one of the days, hence the minus 1: if today is day 20000, the range starts at
  // 19971 and covers 30 days.
  int64_t firstDay = clock() / DAY_MS - (ECONOMY_DAYS - 1);
  // Appends to the body it captures, so the sections appear in the order of the calls. The id goes
  // into attributes and a link unescaped and must stay a plain fixed word that EconomyCsv also
  // knows.
  auto section = [&](const std::string& id, const std::string& heading, const std::string& unit,
                     const std::vector<DailyAmount>& rows) {
    body += fmt::format("<section class=\"plot-section\"><h2>{}</h2>", Escape(heading));
    body += fmt::format("<p><a href=\"/economy.csv?data={}\" download>Download CSV</a></p>", id);
    // An empty figure that names its table, first day and number of days for the script. The start
    // is given because days without rows are missing from the table.
    body += fmt::format("<figure class=\"plot\" data-table=\"table-{}\" data-from=\"{}\" data-days=\"{}\"></figure>", id,
                        Day(firstDay), ECONOMY_DAYS);
    // The early return has to close the section itself.
    if (rows.empty()) {
      body += "<p>Nothing in these days.</p></section>";
      return;
    }
    body += fmt::format("<table id=\"table-{}\" class=\"series\"><thead><tr><th>Day</th><th>Series</th>"
                        "<th class=\"num\">{}</th></tr></thead><tbody>",
                        id, Escape(unit));
    for (const auto& row : rows)
      body += fmt::format("<tr><td>{}</td><td>{}</td><td class=\"num\">{}</td></tr>", Day(row.day),
                          Escape(row.series.empty() ? "(none)" : row.series), row.amount);
    body += "</tbody></table></section>";
  };
  // Midnight UTC at the start of the first day, so that day is counted whole rather than from the
  // present hour.
  int64_t since = firstDay * DAY_MS;
  section("grants", "Coins granted per source", "coins", store.GrantsPerDay(since));
  section("cashouts", "Cash-out requests per method", "requests", store.CashOutsPerDay(since));
  section("refusals", "Refusals per reason (win claims, payouts)", "refusals", store.RefusedPlaysPerDay(since));
  // Placed after the tables, so they are already in the document when the script runs.
  body += "<script src=\"/static/plots.js\"></script>";
  return Page(session, "/economy", "Economy", body);
}

Response OperatorConsole::EconomyCsv(const Request& request) {
  const std::string& data = request.Query("data");
  // The same 30 days as on the economy page, so a download agrees with the table above which its
  // link stands.
  int64_t since = (clock() / DAY_MS - (ECONOMY_DAYS - 1)) * DAY_MS;
  std::vector<DailyAmount> rows;
  if (data == "grants")
    rows = store.GrantsPerDay(since);
  else if (data == "cashouts")
    rows = store.CashOutsPerDay(since);
  else if (data == "refusals")
    rows = store.RefusedPlaysPerDay(since);
  else
    return PlainRefusal(404, "There is no such data set.");
  // A cell a spreadsheet would run as a formula is quoted with a leading apostrophe.
  auto cell = [](const std::string& text) {
    // Example: the text =1+2 becomes '=1+2, and the whole cell is then put in double quotes.
    std::string safe = text;
    if (!safe.empty() && (safe[0] == '=' || safe[0] == '+' || safe[0] == '-' || safe[0] == '@')) safe = "'" + safe;
    // With quotes around the cell, commas and line breaks inside it do not split the row. A quote
    // within the text is doubled, as CSV readers expect.
    std::string quoted = "\"";
    for (char c : safe) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
  };
  Response response;
  response.contentType = "text/csv; charset=utf-8";
  // By now the data name is one of the three words matched above, so it can go into the header and
  // the file name as it is.
  response.headers.emplace_back("Content-Disposition", "attachment; filename=\"ringfall-" + data + ".csv\"");
  // Only the grants file has a fourth column, the number of grants behind the coins. The header
  // line and the rows below must change together.
  bool grants = data == "grants";
  response.body = grants ? "day,source,coins,grants\n" : data == "cashouts" ? "day,method,requests\n" : "day,reason,refusals\n";
  for (const auto& row : rows)
    response.body += grants ? fmt::format("{},{},{},{}\n", Day(row.day), cell(row.series), row.amount, row.count)
                            : fmt::format("{},{},{}\n", Day(row.day), cell(row.series), row.amount);
  return response;
}

// ---- routing ----

Response OperatorConsole::Handle(const Request& request) {
  const std::string& path = request.path;
  bool get = request.method == "GET";
  bool post = request.method == "POST";
  // Answered ahead of the session lookup, because the login page uses this stylesheet before
  // anyone is logged in.
  if (get && path == "/static/console.css") {
    Response response;
    response.contentType = "text/css; charset=utf-8";
    response.body = ConsoleStylesheet();
    return response;
  }
  if (get && path == "/static/plots.js") {
    Response response;
    response.contentType = "text/javascript; charset=utf-8";
    response.body = ConsolePlotScript();
    return response;
  }
  // Comes before the general session rules: otherwise a login would fail CheckPost for lack of a
  // session, and its page would redirect to itself. Someone already logged in is sent on to the
  // players.
  if (path == "/login") {
    if (post) return Login(request);
    if (get) return SessionOf(request) ? Response::Redirect("/players") : LoginPage(request, 200, "");
  }
  auto session = SessionOf(request);
  if (post) {
    // Every POST handler below depends on this having passed, since it is what makes the session
    // safe to dereference. A new POST address belongs after this line.
    if (auto refusal = CheckPost(request, session)) return *refusal;
    if (path == "/logout") return Logout(request, *session);
    if (path == "/settings") return ChangeSetting(request, *session);
    if (path == "/payouts") return SettlePayout(request, *session);
    return PlainRefusal(404, "Nothing is done at this address.");
  }
  // Other methods, HEAD among them, end here with 405.
  if (!get) return PlainRefusal(405, "The console answers GET and POST only.");
  // A GET without a session is sent to the login, where a POST was refused with 403. The pages
  // below rely on this line for their session; EconomyCsv takes none and is protected by its place
  // here.
  if (!session) return Response::Redirect("/login");
  if (path == "/") return Response::Redirect("/players");
  if (path == "/players") return Players(request, *session);
  if (path == "/player") return PlayerLedger(request, *session);
  if (path == "/audit") return AuditPage(request, *session);
  if (path == "/payouts") return PayoutsPage(request, *session);
  if (path == "/settings") return SettingsPage(*session, "", false);
  if (path == "/economy") return EconomyPage(*session);
  if (path == "/economy.csv") return EconomyCsv(request);
  return Page(*session, "", "Not found", "<p>Nothing is shown at this address.</p>", 404);
}

// ---- start and stop ----

bool OperatorConsole::Start(std::string& error) {
  // Checked before the port is opened, so a console with an empty or short secret does not listen
  // at all.
  if (auto problem = SecretProblem(options.secret); !problem.empty()) {
    error = "the console cannot start: " + problem;
    return false;
  }
  // The handler captures this, so the console must stay at the same address in memory and outlive
  // the listening.
  if (!listener.Start(options.bindAddress, options.port, [this](const Request& request) { return Handle(request); },
                      error))
    return false;
  Engine::Log::Info("[Console] Listening on " + BaseUrl());
  return true;
}

void OperatorConsole::Stop() { listener.Stop(); }

std::string OperatorConsole::BaseUrl() const {
  // An IPv6 address contains colons itself, so a URL needs brackets around it to set it apart from
  // the port.
  bool v6 = options.bindAddress.find(':') != std::string::npos;
  return fmt::format("http://{}{}{}:{}", v6 ? "[" : "", options.bindAddress, v6 ? "]" : "", Port());
}

}  // namespace Server::Console
