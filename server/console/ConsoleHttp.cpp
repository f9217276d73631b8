/*
 * Serves the console over HTTP from one network thread and hands each well-formed request to a
 * single handler. Accept makes a Connection for each socket, which then alternates between Read
 * and Write until an error, a timeout or a request without keep-alive closes it. OnRead turns the
 * raw message into a Request, using the form, cookie and escape parsers, and passes the handler's
 * Response to Write. The handler runs on the network thread, so a slow one delays the other
 * connections. Start and Stop own that thread and the Core it works on.
 */
#include "server/console/ConsoleHttp.h"

#include <chrono>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>

#include "platform/runtime/Log.h"
#include "server/BackendHttpServer.h"

namespace Server::Console {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// Escaping can triple a value: 64 KiB becomes 192 KiB at worst, which leaves 64 KiB for the other
// fields of the form.
constexpr size_t MAX_BODY_BYTES = 256 * 1024;  // a remote setting's value is at most 64 KiB, escaped
constexpr size_t MAX_HEADER_BYTES = 16 * 1024;
constexpr std::chrono::seconds REQUEST_TIMEOUT{20};
constexpr std::chrono::seconds KEEP_ALIVE_TIMEOUT{60};

// Returns -1 for a character that is no hex digit, which Unescape tests before it combines the two
// halves.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%') {
      // Both digits must be present: "%4" has size 2, and 0 + 2 >= 2 refuses it. "%41" passes and
      // gives 4 * 16 + 1 = 65, the letter A.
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
  // Checked after decoding, because one character may be spread over several escapes, as in
  // "%C3%A9". Escaped control characters are caught below for the same reason; tab and line ends
  // pass, so text of several lines can be posted.
  if (!IsValidUtf8(out)) return std::nullopt;
  for (char ch : out) {
    auto u = static_cast<unsigned char>(ch);
    if ((u < 0x20 && ch != '\n' && ch != '\r' && ch != '\t') || u == 0x7F) return std::nullopt;
  }
  return out;
}

std::string Field(const http::request<http::string_body>& request, http::field name) {
  // An absent header gives an empty string, so callers cannot tell it from one sent empty.
  auto it = request.find(name);
  return it == request.end() ? std::string() : std::string(it->value());
}

}  // namespace

const std::string& Request::Query(const std::string& name) const {
  // An absent name returns this shared empty string, so the reference is always valid. A found
  // value lives in the request's map and must not be used after the request is gone.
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
  // Status 303 makes the browser fetch the new address with GET, so reloading the page after a
  // form post does not send the form again.
  response.status = 303;
  response.contentType = "text/plain; charset=utf-8";
  response.headers.emplace_back("Location", location);
  return response;
}

std::optional<std::map<std::string, std::string>> ParseForm(std::string_view text) {
  std::map<std::string, std::string> values;
  size_t start = 0;
  // The `<=` also lets an empty text through once; its empty pair is skipped and `start` moves
  // past the end. "a=1&a=2&b" gives a = "1" and b = "".
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view pair = text.substr(start, end - start);
    if (!pair.empty()) {
      size_t equals = pair.find('=');
      // Splitting comes before unescaping, so an escaped "&" or "=" stays part of its name or
      // value. Only the first "=" splits: "a=b=c" gives the value "b=c". One bad escape refuses
      // the whole text.
      auto name = Unescape(pair.substr(0, equals));
      auto value = Unescape(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
      if (!name || !value) return std::nullopt;
      values.emplace(std::move(*name), std::move(*value));  // the first of a repeated name counts
    }
    start = end + 1;
  }
  return values;
}

std::string UrlEncode(std::string_view text) {
  std::string out;
  for (char ch : text) {
    // Unsigned, so that a byte above 0x7F prints as two hex digits. A space becomes "%20" and a
    // plus "%2B", which Unescape turns back into the same characters.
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
    size_t equals = pair.find('=');
    // Pieces without "=" or with an empty name are dropped. Values are kept as sent, without
    // unescaping, and emplace keeps the first of a repeated name.
    if (equals != std::string_view::npos && equals > 0)
      cookies.emplace(std::string(pair.substr(0, equals)), std::string(pair.substr(equals + 1)));
    start = end + 1;
  }
  return cookies;
}

// ---- the listener ----

struct HttpListener::Core {
  // Declared first because the acceptor is built on it and must be destroyed before it.
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  Handler handler;
  std::thread network;

  void Accept();
};

namespace {

// Each pending operation holds a shared pointer to its connection. Once no operation is pending
// the object is freed, so it has to be created through make_shared.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(HttpListener::Core& core, tcp::socket socket) : core(core), stream(std::move(socket)) {}

  void Read(bool first) {
    // A parser handles one message, so each request gets a new one. The buffer is kept, since it
    // may already hold the first bytes of the next request.
    parser.emplace();
    parser->body_limit(MAX_BODY_BYTES);
    parser->header_limit(static_cast<std::uint32_t>(MAX_HEADER_BYTES));
    // The deadline covers the whole read, not just the wait for the first byte: 20 seconds for the
    // first request, 60 for later ones.
    stream.expires_after(first ? std::chrono::seconds(REQUEST_TIMEOUT) : std::chrono::seconds(KEEP_ALIVE_TIMEOUT));
    http::async_read(stream, buffer, *parser,
                     [self = shared_from_this()](error_code ec, size_t) { self->OnRead(ec); });
  }

 private:
  void OnRead(error_code ec) {
    // The peer left, went silent or the read was cancelled, so there is nobody to answer.
    if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::operation_aborted) {
      Close();
      return;
    }
    if (ec) {
      Response refused;
      // Other read errors are answered and the connection is closed, because the place where the
      // next request would start is unknown.
      refused.status = ec == http::error::body_limit ? 413 : ec == http::error::header_limit ? 431 : 400;
      refused.contentType = "text/plain; charset=utf-8";
      refused.body = "The request was refused: it is malformed or too large.\n";
      Write(std::move(refused), false);
      return;
    }
    // A reference into the parser, which is replaced only by the next Read; it is still valid for
    // keep_alive at the end.
    const auto& raw = parser->get();
    Request request;
    request.method = std::string(raw.method_string());
    std::string_view target(raw.target().data(), raw.target().size());
    auto decoded = DecodeRequestPath(target);
    auto questionMark = target.find('?');
    // No question mark gives an empty map, while a query that cannot be decoded leaves this unset
    // and is refused with 400.
    std::optional<std::map<std::string, std::string>> query;
    if (questionMark == std::string_view::npos)
      query.emplace();
    else
      query = ParseForm(target.substr(questionMark + 1));
    if (!decoded || !query) {
      Response refused;
      refused.status = 400;
      refused.contentType = "text/plain; charset=utf-8";
      refused.body = "The address is malformed.\n";
      Write(std::move(refused), false);
      return;
    }
    request.path = std::move(*decoded);
    request.query = std::move(*query);
    request.host = Field(raw, http::field::host);
    request.origin = Field(raw, http::field::origin);
    request.contentType = Field(raw, http::field::content_type);
    if (auto it = raw.find("Sec-Fetch-Site"); it != raw.end()) request.fetchSite = std::string(it->value());
    request.cookies = ParseCookies(Field(raw, http::field::cookie));
    if (request.method == "POST") {
      std::string_view type = request.contentType;
      // Parameters are cut off before the comparison, so "application/x-www-form-urlencoded;
      // charset=UTF-8" is accepted.
      type = type.substr(0, type.find(';'));
      if (beast::iequals(beast::string_view(type.data(), type.size()), "application/x-www-form-urlencoded")) {
        auto form = ParseForm(raw.body());
        if (form)
          request.form = std::move(*form);
        else
          request.formMalformed = true;
      } else {
        // A POST with neither body nor content type is fine and has an empty form. Otherwise the
        // flag is set and the handler still runs, so the handler has to look at it.
        request.formMalformed = !raw.body().empty() || !type.empty();
      }
    }
    Response response;
    try {
      response = core.handler(request);
    } catch (const std::exception& failure) {
      Engine::Log::Error(fmt::format("[Console] {} {} failed: {}", request.method, request.path, failure.what()));
      // Starts from a fresh response so that nothing set earlier goes out with the 500.
      response = Response{};
      response.status = 500;
      response.contentType = "text/plain; charset=utf-8";
      response.body = "The console could not answer this request; see the backend's log.\n";
    }
    Write(std::move(response), raw.keep_alive());
  }

  void Write(Response answer, bool keepAlive) {
    // Kept as a member because async_write uses the message until its callback runs; a local one
    // would be gone by then.
    out.emplace();
    out->version(11);
    out->result(static_cast<unsigned>(answer.status));
    out->set(http::field::content_type, answer.contentType);
    // Nothing the console shows is kept by a browser or proxy, framed, sniffed or sent on.
    out->set(http::field::cache_control, "no-store");
    out->set("X-Content-Type-Options", "nosniff");
    out->set("X-Frame-Options", "DENY");
    out->set("Referrer-Policy", "same-origin");  // "no-referrer" would make form posts say Origin: null
    // Scripts and styles load only from the console's own address. Inline scripts and style
    // attributes in a page are blocked, so pages have to link to both.
    out->set("Content-Security-Policy",
             "default-src 'none'; style-src 'self'; script-src 'self'; img-src 'self'; form-action 'self'; "
             "frame-ancestors 'none'; base-uri 'none'");
    // insert adds a field where set would replace one, so several headers of the same name, such
    // as Set-Cookie, all go out.
    for (auto& [name, value] : answer.headers) out->insert(name, value);
    out->body() = std::move(answer.body);
    out->keep_alive(keepAlive);
    // Sets Content-Length from the body, so it has to come after the body is moved in.
    out->prepare_payload();
    stream.expires_after(REQUEST_TIMEOUT);
    http::async_write(stream, *out, [self = shared_from_this(), keepAlive](error_code ec, size_t) {
      // Frees the sent body now, not after the wait for the next request.
      self->out.reset();
      if (ec || !keepAlive) {
        self->Close();
        return;
      }
      self->Read(false);
    });
  }

  void Close() {
    // Errors do not matter here, since the peer may already be gone. No new operation is started
    // afterwards, which lets the connection be freed.
    error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream.close();
  }

  HttpListener::Core& core;
  beast::tcp_stream stream;
  beast::flat_buffer buffer;
  std::optional<http::request_parser<http::string_body>> parser;
  std::optional<http::response<http::string_body>> out;
};

}  // namespace

void HttpListener::Core::Accept() {
  acceptor.async_accept([this](error_code ec, tcp::socket socket) {
    // Stop closed the acceptor, so no further accept is queued.
    if (ec == asio::error::operation_aborted) return;
    if (!ec) std::make_shared<Connection>(*this, std::move(socket))->Read(true);
    if (!ec) {
      Accept();
      return;
    }
    // Out of descriptors and the like: try again shortly instead of spinning.
    auto retry = std::make_shared<asio::steady_timer>(io, std::chrono::milliseconds(100));
    // The callback holds the timer's pointer; without it the timer would be destroyed on return
    // and the wait cancelled.
    retry->async_wait([this, retry](error_code waited) {
      if (!waited) Accept();
    });
  });
}

HttpListener::HttpListener() = default;

HttpListener::~HttpListener() { Stop(); }

bool HttpListener::Start(const std::string& address, int port, Handler handler, std::string& error) {
  if (core) {
    error = "already started";
    return false;
  }
  // Built aside and stored in `core` only at the end, so a failed start leaves the listener
  // stopped and Start can be called again.
  auto built = std::make_shared<Core>();
  built->handler = std::move(handler);
  error_code ec;
  auto ip = asio::ip::make_address(address, ec);
  if (ec || port < 0 || port > 65535) {
    error = fmt::format("cannot listen on {}:{}: not an address and port", address, port);
    return false;
  }
  tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
  built->acceptor.open(endpoint.protocol(), ec);
  // Has to be set before bind to have an effect. Each step runs only if the one before succeeded,
  // so `ec` keeps the first failure.
  if (!ec) built->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) built->acceptor.bind(endpoint, ec);
  if (!ec) built->acceptor.listen(64, ec);
  if (ec) {
    error = fmt::format("cannot listen on {}:{}: {}", address, port, ec.message());
    return false;
  }
  // Asked from the socket, because port 0 lets the system choose a free one.
  boundPort = built->acceptor.local_endpoint().port();
  // Queued before the thread starts; with no work pending, run would return at once and the thread
  // would end.
  built->Accept();
  Core* raw = built.get();
  built->network = std::thread([raw] {
    // An exception leaves run without stopping the context, so the loop enters it again. A normal
    // return, as after Stop, ends the thread.
    for (;;) {
      try {
        raw->io.run();
        return;
      } catch (const std::exception& failure) {
        Engine::Log::Error(fmt::format("[Console] Network thread failure: {}", failure.what()));
      }
    }
  });
  core = std::move(built);
  return true;
}

void HttpListener::Stop() {
  if (!core) return;
  // Posted so that the acceptor is closed on the network thread, which is the one using it. Open
  // connections are dropped without finishing their answers.
  asio::post(core->io, [raw = core.get()] {
    error_code ignored;
    raw->acceptor.close(ignored);
    raw->io.stop();
  });
  // Waits for the thread before Core is freed, since the thread holds a plain pointer to it. Stop
  // must therefore not be called from the handler, where the thread would wait for itself.
  core->network.join();
  core.reset();
  boundPort = 0;
}

}  // namespace Server::Console
