/*
 * Adapts raw HTTP requests to the console's handler, and the handler's answers back to HTTP
 * replies. A request the server accepts goes through Answer, which parses query, cookies and form
 * and calls the handler, then through ToReply, which adds the fixed headers. A refusal skips the
 * handler but still passes through ToReply. Start installs both paths and keeps the server; Stop
 * drops it, after which Port() is 0 and Start can be used again.
 */
#include "server/console/ConsoleHttp.h"

#include <cctype>
#include <chrono>

#include <fmt/format.h>

#include "platform/runtime/Log.h"
#include "server/BackendHttpServer.h"

namespace Server::Console {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes one name or value. The UTF-8 and control-character checks run on the decoded bytes, so
// "%00" is refused just like a raw zero byte, while "%C3%A9" passes as one two-byte character.
std::optional<std::string> Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%') {
      // Both digits must lie inside the text: for "%4" i + 2 is 2 and so is the size, so it is
      // refused before text[i + 2] is read.
      if (i + 2 >= text.size()) return std::nullopt;
      int high = HexValue(text[i + 1]);
      int low = HexValue(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  if (!IsValidUtf8(out)) return std::nullopt;
  for (char ch : out) {
    // char may be signed; the bytes of non-ASCII characters would then be negative and count as
    // below 0x20.
    auto u = static_cast<unsigned char>(ch);
    if ((u < 0x20 && ch != '\n' && ch != '\r' && ch != '\t') || u == 0x7F) return std::nullopt;
  }
  return out;
}

}  // namespace

const std::string& Request::Query(const std::string& name) const {
  // The method returns a reference, so the empty string has to outlive the call. A caller can't
  // tell a missing field from an empty one; Form and Cookie work the same way.
  static const std::string none;
  auto it = query.find(name);
  return it == query.end() ? none : it->second;
}

const std::string& Request::Form(const std::string& name) const {
  static const std::string none;
  auto it = form.find(name);
  return it == form.end() ? none : it->second;
}

const std::string& Request::Cookie(const std::string& name) const {
  static const std::string none;
  auto it = cookies.find(name);
  return it == cookies.end() ? none : it->second;
}

Response Response::Redirect(const std::string& location) {
  Response response;
  // 303 makes the browser fetch the location with GET even after a POST, so reloading the page
  // does not send the form again.
  response.status = 303;
  response.contentType = "text/plain; charset=utf-8";
  response.headers.emplace_back("Location", location);
  return response;
}

// Splits before decoding, so an escaped separator stays in its value: "a=1%262&b" gives a = "1&2"
// and b = "". One bad pair discards the whole result; an empty text gives an empty map.
std::optional<std::map<std::string, std::string>> ParseForm(std::string_view text) {
  std::map<std::string, std::string> values;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view pair = text.substr(start, end - start);
    if (!pair.empty()) {
      size_t equals = pair.find('=');
      auto name = Unescape(pair.substr(0, equals));
      auto value = Unescape(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
      if (!name || !value) return std::nullopt;
      values.emplace(std::move(*name), std::move(*value));  // the first of a repeated name counts
    }
    start = end + 1;
  }
  return values;
}

// A space becomes %20 and a plus %2B, because Unescape reads a bare plus as a space.
std::string UrlEncode(std::string_view text) {
  std::string out;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~')
      out.push_back(ch);
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

std::map<std::string, std::string> ParseCookies(std::string_view header) {
  std::map<std::string, std::string> cookies;
  size_t start = 0;
  while (start < header.size()) {
    size_t end = header.find(';', start);
    if (end == std::string_view::npos) end = header.size();
    std::string_view pair = header.substr(start, end - start);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    while (!pair.empty() && pair.back() == ' ') pair.remove_suffix(1);
    // Splits at the first '=', so "t=ab==" keeps the value "ab=="; values are not percent-decoded.
    // Pairs without a name or without '=' are skipped, and the first of a repeated name stays.
    size_t equals = pair.find('=');
    if (equals != std::string_view::npos && equals > 0)
      cookies.emplace(std::string(pair.substr(0, equals)), std::string(pair.substr(equals + 1)));
    start = end + 1;
  }
  return cookies;
}

// ---- the listener ----

HttpLimits ConsoleHttpLimits() {
  HttpLimits limits;
  // Escaping can triple a value: 64 KiB becomes at most 192 KiB, which leaves 64 KiB for the other
  // fields.
  limits.maxBodyBytes = 256 * 1024;  // a remote setting's value is at most 64 KiB, escaped
  limits.maxHeaderBytes = 16 * 1024;
  limits.idleTimeout = std::chrono::seconds(60);
  limits.headerTimeout = std::chrono::seconds(20);
  limits.bodyTimeout = std::chrono::seconds(20);
  limits.writeTimeout = std::chrono::seconds(20);
  limits.listenBacklog = 64;
  limits.networkThreads = 1;  // a few operators
  return limits;
}

namespace {

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string FieldOf(const HttpRequest& raw, std::string_view name) {
  const std::string* value = raw.Field(name);
  return value ? *value : std::string();
}

Response PlainAnswer(int status, std::string text) {
  Response response;
  response.status = status;
  response.contentType = "text/plain; charset=utf-8";
  response.body = std::move(text);
  return response;
}

// Nothing the console shows is kept by a browser or proxy, framed, sniffed or sent on.
HttpReply ToReply(Response response) {
  HttpReply reply{response.status, std::move(response.contentType), std::move(response.body), {}};
  reply.headers = {
      {"Cache-Control", "no-store"},
      {"X-Content-Type-Options", "nosniff"},
      {"X-Frame-Options", "DENY"},
      {"Referrer-Policy", "same-origin"},  // "no-referrer" would make form posts say Origin: null
      {"Content-Security-Policy",
       "default-src 'none'; style-src 'self'; script-src 'self'; img-src 'self'; form-action 'self'; "
       "frame-ancestors 'none'; base-uri 'none'"}};
  // Appended after the fixed fields, so a handler can add Set-Cookie or Location but does not
  // replace a rule above.
  for (auto& header : response.headers) reply.headers.push_back(std::move(header));
  return reply;
}

Response Answer(const HttpListener::Handler& handler, const HttpRequest& raw) {
  Request request;
  request.method = raw.method;
  auto query = ParseForm(raw.query);
  if (!query) return PlainAnswer(400, "The address is malformed.\n");
  request.path = raw.path;
  request.query = std::move(*query);
  request.host = FieldOf(raw, "Host");
  request.origin = FieldOf(raw, "Origin");
  request.contentType = FieldOf(raw, "Content-Type");
  request.fetchSite = FieldOf(raw, "Sec-Fetch-Site");
  request.cookies = ParseCookies(FieldOf(raw, "Cookie"));
  if (request.method == "POST") {
    std::string_view type = request.contentType;
    type = type.substr(0, type.find(';'));
    if (SameLetters(type, "application/x-www-form-urlencoded")) {
      auto form = ParseForm(raw.body);
      if (form)
        request.form = std::move(*form);
      else
        request.formMalformed = true;
    } else {
      // A POST with neither body nor type is taken as an empty form; any other POST that is not a
      // form is flagged. The handler has to check formMalformed, since form is empty in both
      // cases.
      request.formMalformed = !raw.body.empty() || !type.empty();
    }
  }
  try {
    return handler(request);
  } catch (const std::exception& failure) {
    Engine::Log::Error(fmt::format("[Console] {} {} failed: {}", request.method, request.path, failure.what()));
  }
  return PlainAnswer(500, "The console could not answer this request; see the backend's log.\n");
}

}  // namespace

HttpListener::HttpListener(HttpLimits limits) : limits(limits) {}

HttpListener::~HttpListener() { Stop(); }

bool HttpListener::Start(const std::string& address, int port, Handler handler, std::string& error) {
  if (server) {
    error = "already started";
    return false;
  }
  HttpRoutes routes;
  routes.handle = [handler = std::move(handler)](const HttpRequest& raw) { return ToReply(Answer(handler, raw)); };
  routes.refusal = [](int status, const std::string& reason) {
    return ToReply(PlainAnswer(status, reason + ".\n"));
  };
  auto built = std::make_unique<BackendHttpServer>(std::move(routes), limits);
  if (!built->Start(address, port, 1, error)) return false;
  // Kept only once it has started, so after a failed Start the listener still counts as not
  // started and Start can be called again.
  server = std::move(built);
  return true;
}

void HttpListener::Stop() {
  if (!server) return;
  server->Stop();
  server.reset();
}

int HttpListener::Port() const { return server ? server->Port() : 0; }

}  // namespace Server::Console
