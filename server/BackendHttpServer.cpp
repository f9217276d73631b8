#include "server/BackendHttpServer.h"

// Sections: paths and bytes; requests for a route table; the shared core and its shards; one connection (reading,
// routing, answering, closing); accepting; start and stop.

#include <algorithm>
#include <atomic>
#include <cassert>
#include <future>
#include <optional>
#include <thread>
#include <unordered_set>

// Asio's handler fences are redundant with its scheduler's mutex, and ThreadSanitizer cannot
// model a fence on its own (GCC warns); its mutexes it models.
#if defined(__SANITIZE_THREAD__) && !defined(BOOST_ASIO_DISABLE_FENCED_BLOCK)
#define BOOST_ASIO_DISABLE_FENCED_BLOCK
#endif
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>
#include <pthread.h>

#include "platform/runtime/Log.h"
#include "server/ProbePage.h"

namespace Server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// ---- paths and bytes ----

bool IsValidUtf8(std::string_view text) {
  // Walks the text one encoded character at a time: the lead byte gives the length and the first
  // bits, and the following bytes add six bits each. Empty text is valid.
  size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t length = 0;
    uint32_t point = 0;
    // Leads 0xC0 and 0xC1 are left out because they could only spell ASCII in two bytes; a stray
    // continuation byte ends in the final else.
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      point = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      point = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      point = c & 0x07;
    } else {
      return false;
    }
    // Must come before the inner loop, which would otherwise read past the end of a character that
    // is cut off.
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // For E2 82 AC the value goes from 0x2 to 0x82 to 0x20AC.
      point = (point << 6) | (next & 0x3F);
    }
    // Refuses longer spellings of smaller values (E0 80 80), the surrogate range (ED A0 80 is
    // 0xD800) and values past the last code point (F4 90 80 80 is 0x110000).
    if ((length == 3 && point < 0x800) || (length == 4 && (point < 0x10000 || point > 0x10FFFF)) ||
        (point >= 0xD800 && point <= 0xDFFF))
      return false;
    i += length;
  }
  return true;
}

namespace {

// Gives -1 for a character that is not a hex digit, which the path decoder takes as a malformed
// escape.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The cast matters where char is signed: bytes from 0x80 up would be negative, fall below 0x20 and
// make non-ASCII text count as control bytes. Tab is tolerated on request, as header values may
// hold it.
bool HasControlBytes(std::string_view text, bool allowTab) {
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && !(allowTab && c == '\t')) || c == 0x7F) return true;
  }
  return false;
}

// Accepts 1 to 64 ASCII letters, digits or underscores. A slash fails the test, so "/Client/A/B"
// is not taken as a client call.
bool IsCallName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// Names the worker it runs on at its first task, so that a profile or `top -H` tells the
// workers from the network threads.
void NameThisWorker() {
  thread_local bool named = pthread_setname_np(pthread_self(), BackendHttpServer::WORKER_THREAD) == 0;
  (void)named;
}

// Gives failures of the HTTP layer the same wire format as API errors. The error kind is the same
// for all of them; the status override is what tells them apart.
HttpAnswer TransportError(int status, std::string message) {
  WireError error{WireErrorKind::InvalidParams, std::move(message)};
  error.httpStatusOverride = status;
  return ClientApi::Answer(error);
}

// Calls into the API never let an exception reach the network thread.
HttpAnswer HandleCall(ClientApi& api, const std::string& call, const std::string& body,
                      const std::optional<std::string>& ticket, const std::string& clientAddress) {
  try {
    return api.Handle(call, body, ticket, clientAddress);
  } catch (const std::exception& failure) {
    Engine::Log::Error(fmt::format("[LocalBackend] {} failed: {}", call, failure.what()));
  } catch (...) {
    Engine::Log::Error(fmt::format("[LocalBackend] {} failed with an unknown error", call));
  }
  return ClientApi::Answer(WireError{WireErrorKind::InternalServerError, "The backend could not handle the request"});
}

// The payout side answers every request itself; this only keeps an escaped exception off
// the network thread.
HttpAnswer HandlePayout(PayoutApi& payouts, const std::string& path, const std::string& contentType,
                        const std::string& body) {
  try {
    return payouts.HandlePayout(path, contentType, body);
  } catch (...) {
    Engine::Log::Error("[LocalBackend] A payout request failed with an unknown error");
  }
  return {500, R"({"status":"refused","error":"The payout request could not be recorded; send it again later"})"};
}

}  // namespace

// Cuts the query off, then undoes percent-encoding exactly once: "/a%20b?x=1" gives "/a b", and
// "%2525" gives "%25". Returns nothing for a target that does not start with a slash, a broken
// escape, or a result with control bytes or invalid UTF-8.
std::optional<std::string> DecodeRequestPath(std::string_view target) {
  std::string_view path = target.substr(0, target.find('?'));
  if (path.empty() || path.front() != '/') return std::nullopt;
  std::string decoded;
  decoded.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') {
      decoded.push_back(path[i]);
      continue;
    }
    // Two characters must follow the percent sign: in "/a%4" it sits at index 2, and 2 + 2 reaches
    // the size 4, so the path is refused.
    if (i + 2 >= path.size()) return std::nullopt;
    int high = HexValue(path[i + 1]);
    int low = HexValue(path[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    decoded.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  // Checked after decoding, since escapes such as %00 or %0A bring in bytes that the raw target
  // does not show.
  if (!IsValidUtf8(decoded) || HasControlBytes(decoded, false)) return std::nullopt;
  return decoded;
}

// ---- requests for a route table ----

const std::string* HttpRequest::Field(std::string_view name) const {
  for (const auto& [fieldName, value] : fields)
    if (beast::iequals(fieldName, beast::string_view(name.data(), name.size()))) return &value;
  return nullptr;
}

// ---- the shared core and its shards ----

class HttpConnection;

// One network thread and the connections that live on it: each connection's socket, timer and
// state are touched only by its shard's thread, so a connection needs no locking.
struct Shard {
  // Touched only on this shard's thread. Declared before the io_context, so they outlive the
  // connections it may still destroy.
  std::unordered_set<HttpConnection*> open;
  std::function<void()> onDrained;  // set while stopping, once the last connection here closes

  asio::io_context io{1};
  // Keeps the thread running while no connection is open, until Stop().
  asio::executor_work_guard<asio::io_context::executor_type> keepRunning = asio::make_work_guard(io);
  // Closes what is still open here a moment into the stop.
  asio::steady_timer closeRest{io};
  std::thread thread;
};

std::vector<std::unique_ptr<Shard>> MakeShards(size_t count) {
  std::vector<std::unique_ptr<Shard>> shards;
  for (size_t i = 0; i < std::max<size_t>(count, 1); ++i) shards.push_back(std::make_unique<Shard>());
  return shards;
}

struct BackendHttpServer::Core {
  Core(ClientApi* api, HttpRoutes routes, const HttpLimits& limits, PayoutApi* payouts)
      : api(api), routes(std::move(routes)), limits(limits), payouts(payouts) {}

  ClientApi* api;     // the client API's routes; null when `routes` serves instead
  HttpRoutes routes;
  const HttpLimits limits;
  PayoutApi* payouts;
  std::vector<std::pair<std::string, BackendHttpServer::GetRoute>> getRoutes;
  // Connections accepted and not yet closed, on every shard together (the cap counts them all).
  std::atomic<size_t> openCount{0};
  std::atomic<bool> stopping{false};

  // Made before the acceptor, which lives on the first of them.
  std::vector<std::unique_ptr<Shard>> shards = MakeShards(limits.networkThreads);
  // The acceptor lives on the first shard; these are touched only on its thread.
  tcp::acceptor acceptor{shards.front()->io};
  asio::steady_timer acceptRetry{shards.front()->io};
  bool acceptFailureLogged = false;
  size_t nextShard = 0;
  std::unique_ptr<asio::thread_pool> workers;

  void Accept();
};

// ---- one connection ----

class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
 public:
  // Made on its shard's thread, with a socket that already belongs to that shard's io_context;
  // the core has counted it as open.
  HttpConnection(BackendHttpServer::Core& core, Shard& shard, tcp::socket socket)
      : core(core), shard(shard), socket(std::move(socket)), timer(shard.io),
        buffer(core.limits.maxHeaderBytes + 16 * 1024) {}

  void Begin() {
    shard.open.insert(this);
    if (core.stopping) {
      // Accepted just before the listener closed: nobody will read or answer it any more.
      Close();
      return;
    }
    error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    StartRequest();
  }

  bool IsWriting() const { return phase == Phase::Writing; }

  void Close() {
    if (phase == Phase::Closed) return;
    phase = Phase::Closed;
    error_code ignored;
    socket.close(ignored);
    timer.cancel();
    shard.open.erase(this);
    core.openCount.fetch_sub(1);
    if (core.stopping && shard.open.empty() && shard.onDrained) std::exchange(shard.onDrained, nullptr)();
  }

 private:
  // A request normally goes Idle, Header, Body, Working, Writing and back to Idle. A refusal jumps
  // from Header or Body to Writing, and a connection that is not kept open goes on to Lingering
  // and Closed.
  enum class Phase { Idle, Header, Body, Working, Writing, Lingering, Closed };

  // ---- reading ----

  void StartRequest() {
    // A Beast parser handles one message, so each request gets a new one with the limits set
    // again.
    parser.emplace();
    parser->header_limit(static_cast<std::uint32_t>(core.limits.maxHeaderBytes));
    parser->body_limit(core.limits.maxBodyBytes);
    // Lets one put() go on from the header into the body instead of stopping between them.
    parser->eager(true);
    // Bytes left over from the previous read belong to a next request the peer sent early. They
    // are parsed right away, because waiting for a read could stall when the peer has nothing more
    // to send.
    if (buffer.size() == 0) {
      phase = Phase::Idle;
      SetDeadline(core.limits.idleTimeout);
      ReadMore();
    } else {
      BeginHeader();
      Parse();
    }
  }

  // The deadline covers the header as a whole: later reads do not extend it, so a header that
  // trickles in still runs out of time.
  void BeginHeader() {
    phase = Phase::Header;
    SetDeadline(core.limits.headerTimeout);
  }

  void ReadMore() {
    // Keeps a single read in flight. Linger depends on this when a deadline has refused a request
    // whose read is still pending.
    if (readPending) return;
    size_t room = buffer.max_size() - buffer.size();
    if (room == 0) {
      // A header line (or a chunk's size line) that fills the whole buffer.
      Refuse(431, fmt::format("The request header is larger than {} bytes", core.limits.maxHeaderBytes));
      return;
    }
    readPending = true;
    socket.async_read_some(buffer.prepare(std::min<size_t>(room, 16384)),
                           [self = shared_from_this()](error_code ec, size_t bytes) { self->OnRead(ec, bytes); });
  }

  void OnRead(error_code ec, size_t bytes) {
    readPending = false;
    if (phase == Phase::Closed) return;
    // Must precede the phase checks below, as the bytes only become part of the buffer here.
    buffer.commit(bytes);
    if (phase == Phase::Lingering) {
      lingered += bytes;
      buffer.consume(buffer.size());
      if (ec || lingered > MAX_LINGER_BYTES)
        Close();
      else
        ReadMore();
      return;
    }
    // Reached when a deadline refused the request while a read was pending and the read ends
    // during the write. Linger later throws the bytes away.
    if (phase != Phase::Idle && phase != Phase::Header && phase != Phase::Body) return;  // answering already
    if (ec) {
      // The peer went away (or reset): nothing to answer to.
      Close();
      return;
    }
    if (phase == Phase::Idle) BeginHeader();
    Parse();
  }

  void Parse() {
    if (phase == Phase::Header && HasFoldedLine()) {
      Refuse(400, "Header fields continued on a second line are not accepted");
      return;
    }
    // Feeds the parser until the message is complete or it needs more input. Bytes beyond the end
    // of the message stay in the buffer for StartRequest.
    while (buffer.size() > 0) {
      error_code ec;
      size_t used = parser->put(buffer.data(), ec);
      buffer.consume(used);
      // need_more only means that the input ends too early; it leads to another read, not to a
      // refusal.
      if (ec && ec != http::error::need_more) {
        RefuseParse(ec);
        return;
      }
      // True once per request, as the phase changes here. A request without a body is done in the
      // same pass and goes straight on to Dispatch.
      if (phase == Phase::Header && parser->is_header_done()) {
        if (!CheckHeader()) return;
        phase = Phase::Body;
        SetDeadline(core.limits.bodyTimeout);
      }
      if (parser->is_done()) {
        Dispatch();
        return;
      }
      // Stopping when nothing was consumed keeps the loop from spinning on the same bytes.
      if (ec == http::error::need_more || used == 0) break;
    }
    ReadMore();
  }

  // The parser joins a header line that continues on the next one (obsolete line folding); a
  // peer in front of us might read it differently, so such a header is refused instead. The
  // parser takes a header only once all of it is in the buffer, so the check sees it whole.
  bool HasFoldedLine() const {
    auto bytes = buffer.data();
    std::string_view text(static_cast<const char*>(bytes.data()), bytes.size());
    auto end = text.find("\r\n\r\n");
    if (end == std::string_view::npos) return false;
    // Ends before the blank line, so a body that begins with a space is not mistaken for a folded
    // header.
    auto head = text.substr(0, end + 2);
    return head.find("\n ") != std::string_view::npos || head.find("\n\t") != std::string_view::npos;
  }

  void RefuseParse(error_code ec) {
    if (ec == http::error::header_limit) {
      Refuse(431, fmt::format("The request header is larger than {} bytes", core.limits.maxHeaderBytes));
    } else if (ec == http::error::body_limit) {
      Refuse(413, fmt::format("The request body is larger than {} bytes", core.limits.maxBodyBytes));
    } else {
      Refuse(400, fmt::format("The request is not well-formed HTTP/1.1 ({})", ec.message()));
    }
  }

  // Checks what can be checked before the body is read.
  bool CheckHeader() {
    // On false the refusal is already being written, so the caller must return without touching
    // the request again. On true, `path` holds the decoded path that Dispatch routes by.
    const auto& request = parser->get();
    size_t count = 0;
    for (const auto& field : request) {
      // Counts before comparing: with a limit of 100 the 101st field is refused.
      if (++count > core.limits.maxHeaderCount) {
        Refuse(431, fmt::format("The request has more than {} header fields", core.limits.maxHeaderCount));
        return false;
      }
      auto value = field.value();
      if (!IsValidUtf8({value.data(), value.size()}) || HasControlBytes({value.data(), value.size()}, true)) {
        Refuse(400, fmt::format("The header field {} holds bytes that are not allowed",
                                std::string_view(field.name_string().data(), field.name_string().size())));
        return false;
      }
    }
    auto target = request.target();
    auto decoded = DecodeRequestPath({target.data(), target.size()});
    if (!decoded) {
      Refuse(400, "The request path is not valid: it must be percent-encoded UTF-8 without control characters");
      return false;
    }
    path = std::move(*decoded);
    // Chunked is the only transfer coding read here; one we cannot read leaves the body's end
    // unknown, so the request is refused rather than read another way than a peer might.
    if (auto coding = request.find(http::field::transfer_encoding); coding != request.end()) {
      // The value must be "chunked" alone, in upper or lower case; "gzip, chunked" is refused
      // although its last coding is chunked.
      if (!beast::iequals(coding->value(), "chunked") || !parser->chunked()) {
        Refuse(400, "Only the chunked transfer coding is accepted");
        return false;
      }
    }
    // HTTP/1.1 takes a request with neither as having no body, so bytes sent after the header
    // would be read as another request.
    if (request.method() == http::verb::post && !parser->chunked() && !parser->content_length()) {
      Refuse(411, "A POST request needs a Content-Length or a chunked body");
      return false;
    }
    return true;
  }

  // ---- routing ----

  void Dispatch() {
    ClearDeadline();
    phase = Phase::Working;
    auto& request = parser->get();
    keepAlive = request.keep_alive();
    version = request.version();
    if (!core.api) {
      DispatchToRoutes(request);
      return;
    }
    constexpr std::string_view CLIENT = "/Client/";
    if (path.rfind(CLIENT, 0) == 0 && IsCallName(std::string_view(path).substr(CLIENT.size()))) {
      if (request.method() != http::verb::post) {
        Answer(TransportError(405, "Client calls must be sent with POST"));
        return;
      }
      std::optional<std::string> ticket;
      if (auto it = request.find("X-Authorization"); it != request.end())
        ticket = std::string(it->value().data(), it->value().size());
      std::string call = path.substr(CLIENT.size());
      std::string body = std::move(request.body());
      error_code unknown;
      std::string address = socket.remote_endpoint(unknown).address().to_string();
      if (unknown) address.clear();
      asio::post(*core.workers, [self = shared_from_this(), call = std::move(call), body = std::move(body),
                                 ticket = std::move(ticket), address = std::move(address)] {
        NameThisWorker();
        HttpAnswer answer = HandleCall(*self->core.api, call, body, ticket, address);
        asio::post(self->shard.io, [self, answer = std::move(answer)]() mutable { self->Answer(std::move(answer)); });
      });
      return;
    }
    if (core.payouts && PayoutApi::IsPayoutPath(path)) {
      if (request.method() != http::verb::post) {
        Answer(TransportError(405, fmt::format("{} answers POST only", path)));
        return;
      }
      std::string contentType;
      if (auto it = request.find(http::field::content_type); it != request.end())
        contentType = std::string(it->value().data(), it->value().size());
      asio::post(*core.workers, [self = shared_from_this(), path = path, contentType = std::move(contentType),
                                 body = std::move(request.body())] {
        NameThisWorker();
        HttpAnswer answer = HandlePayout(*self->core.payouts, path, contentType, body);
        asio::post(self->shard.io, [self, answer = std::move(answer)]() mutable { self->Answer(std::move(answer)); });
      });
      return;
    }
    bool get = request.method() == http::verb::get;
    if (core.payouts && path == PayoutApi::GEOLOCATION_PATH) {
      if (get)
        Answer(core.payouts->Geolocation());
      else
        Answer(TransportError(405, fmt::format("{} answers GET only", path)));
      return;
    }
    for (const auto& entry : core.getRoutes) {
      if (path.rfind(entry.first, 0) != 0) continue;
      if (!get) {
        Answer(TransportError(405, fmt::format("{} answers GET only", entry.first)));
        return;
      }
      auto target = request.target();
      std::string_view raw(target.data(), target.size());
      std::string query(raw.find('?') == std::string_view::npos ? std::string_view() : raw.substr(raw.find('?') + 1));
      asio::post(*core.workers, [self = shared_from_this(), route = entry.second, requestPath = path,
                                 query = std::move(query)] {
        NameThisWorker();
        HttpAnswer answer = route(requestPath, query);
        asio::post(self->shard.io, [self, answer = std::move(answer)]() mutable {
          self->Answer(std::move(answer), "text/plain; charset=utf-8");
        });
      });
      return;
    }
    if (get && path == "/probe") {
      Answer(HttpAnswer{200, ProbePageHtml()}, "text/html; charset=utf-8");
    } else if (get && path == "/health") {
      Answer(HttpAnswer{200, "ok"}, "text/plain");
    } else if (path == "/probe" || path == "/health") {
      Answer(TransportError(405, fmt::format("{} answers GET only", path)));
    } else {
      Answer(TransportError(404, fmt::format("Nothing is served at {}", path)));
    }
  }

  // Another route table: the request as it stands, answered on a worker.
  void DispatchToRoutes(http::request<http::string_body>& request) {
    HttpRequest handed;
    handed.method = std::string(request.method_string());
    handed.path = path;
    auto target = request.target();
    std::string_view raw(target.data(), target.size());
    if (auto mark = raw.find('?'); mark != std::string_view::npos) handed.query = std::string(raw.substr(mark + 1));
    for (const auto& field : request)
      handed.fields.emplace_back(std::string(field.name_string()), std::string(field.value()));
    handed.body = std::move(request.body());
    asio::post(*core.workers, [self = shared_from_this(), handed = std::move(handed)] {
      NameThisWorker();
      // The table answers its own failures; this only keeps an escaped one off the workers.
      std::optional<HttpReply> reply;
      try {
        reply = self->core.routes.handle(handed);
      } catch (const std::exception& failure) {
        Engine::Log::Error(fmt::format("[LocalBackend] {} {} failed: {}", handed.method, handed.path, failure.what()));
      } catch (...) {
        Engine::Log::Error(fmt::format("[LocalBackend] {} {} failed with an unknown error", handed.method, handed.path));
      }
      if (!reply) reply = self->core.routes.refusal(500, "The request could not be answered");
      asio::post(self->shard.io, [self, reply = std::move(*reply)]() mutable { self->Answer(std::move(reply)); });
    });
  }

  // ---- answering ----

  void Answer(HttpAnswer answer, const char* contentType = "application/json") {
    Answer(HttpReply{answer.status, contentType, std::move(answer.body), {}});
  }

  void Answer(HttpReply reply) {
    if (phase == Phase::Closed) return;
    Write(std::move(reply), keepAlive && !core.stopping);
  }

  // Refuses the request being read: its answer, then the connection closes (what follows
  // on it cannot be told apart from the refused request's rest).
  void Refuse(int status, std::string message) {
    if (phase == Phase::Closed || phase == Phase::Writing || phase == Phase::Lingering) return;
    if (version == 0) version = 11;
    if (core.routes.refusal) {
      Write(core.routes.refusal(status, message), false);
      return;
    }
    HttpAnswer answer = TransportError(status, std::move(message));
    Write(HttpReply{answer.status, "application/json", std::move(answer.body), {}}, false);
  }

  void Write(HttpReply reply, bool keepOpen) {
    phase = Phase::Writing;
    closeAfterWrite = !keepOpen;
    response.emplace();
    response->version(version ? version : 11);
    response->result(static_cast<unsigned>(reply.status));
    response->set(http::field::content_type, reply.contentType);
    for (auto& [name, value] : reply.headers) response->insert(name, value);
    response->body() = std::move(reply.body);
    response->keep_alive(keepOpen);
    response->prepare_payload();
    SetDeadline(core.limits.writeTimeout);
    http::async_write(socket, *response, [self = shared_from_this()](error_code ec, size_t) { self->OnWritten(ec); });
  }

  void OnWritten(error_code ec) {
    response.reset();
    if (phase == Phase::Closed) return;
    if (ec) {
      Close();
      return;
    }
    // Looks at `stopping` again, as Stop may have begun after Write decided to keep the connection
    // open.
    if (closeAfterWrite || core.stopping) {
      Linger();
      return;
    }
    version = 0;
    StartRequest();
  }

  // ---- closing ----

  // Half-closes and reads what the peer still sends for a moment before closing: closing a
  // socket with unread bytes resets the connection, and the peer could lose the answer.
  void Linger() {
    phase = Phase::Lingering;
    error_code ignored;
    socket.shutdown(tcp::socket::shutdown_send, ignored);
    buffer.consume(buffer.size());
    // One deadline for the whole wait; further bytes do not extend it, and OnRead also closes once
    // more than MAX_LINGER_BYTES have come in.
    SetDeadline(LINGER_TIME);
    ReadMore();
  }

  void SetDeadline(std::chrono::milliseconds after) {
    // Cancelling cannot recall a handler that is already queued with success. Such a handler
    // carries an old serial, say 4 when the current one is 5, and is ignored.
    unsigned serial = ++deadlineSerial;
    timer.expires_after(after);
    timer.async_wait([self = shared_from_this(), serial](error_code ec) {
      if (ec || serial != self->deadlineSerial) return;
      self->OnDeadline();
    });
  }

  void ClearDeadline() {
    // Bumping the serial also silences a handler that is already queued.
    ++deadlineSerial;
    timer.cancel();
  }

  void OnDeadline() {
    switch (phase) {
      case Phase::Header: Refuse(408, "The request header did not arrive in time"); break;
      case Phase::Body: Refuse(408, "The request body did not arrive in time"); break;
      case Phase::Working: break;
      // Idle, Writing and Lingering close without an answer: there is no request to refuse, or an
      // answer has already been started.
      default: Close(); break;
    }
  }

  static constexpr std::chrono::milliseconds LINGER_TIME{1000};
  static constexpr size_t MAX_LINGER_BYTES = 64 * 1024;

  BackendHttpServer::Core& core;
  Shard& shard;
  tcp::socket socket;
  asio::steady_timer timer;
  beast::flat_buffer buffer;
  std::optional<http::request_parser<http::string_body>> parser;
  std::optional<http::response<http::string_body>> response;
  std::string path;
  Phase phase = Phase::Idle;
  bool readPending = false;
  bool keepAlive = false;
  bool closeAfterWrite = false;
  unsigned version = 0;
  unsigned deadlineSerial = 0;
  size_t lingered = 0;
};

// ---- accepting ----

// Accepts on the first shard's thread and hands each new connection to the next shard in turn;
// the socket is made on that shard's io_context, so it never moves between threads once open.
void BackendHttpServer::Core::Accept() {
  Shard& target = *shards[nextShard];
  acceptor.async_accept(target.io, [this, &target](error_code ec, tcp::socket socket) {
    if (stopping) return;
    if (ec) {
      if (ec == asio::error::operation_aborted) return;
      // Out of file descriptors and the like: wait a moment instead of spinning.
      if (!acceptFailureLogged)
        Engine::Log::Warning(fmt::format("[LocalBackend] Cannot accept connections: {}", ec.message()));
      acceptFailureLogged = true;
      acceptRetry.expires_after(std::chrono::milliseconds(50));
      acceptRetry.async_wait([this](error_code waited) {
        if (!waited && !stopping) Accept();
      });
      return;
    }
    acceptFailureLogged = false;
    // Only this thread adds to the count, so a load and an add cannot let two connections
    // past the cap together.
    if (openCount.load() >= limits.maxConnections) {
      error_code ignored;
      socket.close(ignored);
    } else {
      openCount.fetch_add(1);
      nextShard = (nextShard + 1) % shards.size();
      asio::post(target.io, [this, &target, socket = std::move(socket)]() mutable {
        std::make_shared<HttpConnection>(*this, target, std::move(socket))->Begin();
      });
    }
    Accept();
  });
}

// ---- start and stop ----

BackendHttpServer::BackendHttpServer(ClientApi& api, HttpLimits limits, PayoutApi* payouts)
    : api(&api), limits(limits), payouts(payouts) {}

BackendHttpServer::BackendHttpServer(HttpRoutes routes, HttpLimits limits) : routes(std::move(routes)), limits(limits) {
  assert(this->routes.handle && this->routes.refusal);
}

BackendHttpServer::~BackendHttpServer() { Stop(); }

bool BackendHttpServer::Start(const std::string& bindAddress, int port, int threads, std::string& error) {
  if (core) {
    error = "already started";
    return false;
  }
  auto built = std::make_shared<Core>(api, routes, limits, payouts);
  built->getRoutes = getRoutes;
  error_code ec;
  auto address = asio::ip::make_address(bindAddress, ec);
  if (ec || port < 0 || port > 65535) {
    error = fmt::format("cannot listen on {}:{}: not an address and port", bindAddress, port);
    return false;
  }
  tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
  built->acceptor.open(endpoint.protocol(), ec);
  if (!ec) built->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) built->acceptor.bind(endpoint, ec);
  if (!ec) built->acceptor.listen(limits.listenBacklog, ec);
  if (ec) {
    error = fmt::format("cannot listen on {}:{}: {}", bindAddress, port, ec.message());
    return false;
  }
  boundPort = built->acceptor.local_endpoint().port();
  built->workers = std::make_unique<asio::thread_pool>(static_cast<size_t>(threads > 0 ? threads : 1));
  built->Accept();
  for (auto& shard : built->shards) {
    shard->thread = std::thread([raw = shard.get()] {
      pthread_setname_np(pthread_self(), NETWORK_THREAD);
      for (;;) {
        try {
          raw->io.run();
          return;
        } catch (const std::exception& failure) {
          Engine::Log::Error(fmt::format("[LocalBackend] Network thread failure: {}", failure.what()));
        }
      }
    });
  }
  core = std::move(built);
  return true;
}

void BackendHttpServer::AddGetRoute(std::string pathPrefix, GetRoute route) {
  getRoutes.emplace_back(std::move(pathPrefix), std::move(route));
}

size_t BackendHttpServer::OpenConnections() const { return core ? core->openCount.load() : 0; }

void BackendHttpServer::Stop() {
  if (!core) return;
  // 1. No new connections or requests (the acceptor's shard stops accepting; every shard
  //    sees `stopping` from here on).
  std::promise<void> accepting;
  asio::post(core->shards.front()->io, [this, &accepting] {
    core->stopping = true;
    error_code ignored;
    core->acceptor.close(ignored);
    core->acceptRetry.cancel();
    accepting.set_value();
  });
  accepting.get_future().wait();
  // 2. Running calls finish; their answers are queued on their connections' shards.
  core->workers->join();
  // 3. On every shard: answers being written go out (for a moment at most); every other
  //    connection closes. A connection handed over in step 1 was queued on its shard before
  //    this, so it is open here (or already closed) when its shard drains.
  std::vector<std::promise<void>> drained(core->shards.size());
  for (size_t i = 0; i < core->shards.size(); ++i) {
    Shard& shard = *core->shards[i];
    asio::post(shard.io, [&shard, done = &drained[i]] {
      auto open = shard.open;
      for (auto* connection : open)
        if (!connection->IsWriting()) connection->Close();
      if (shard.open.empty()) {
        done->set_value();
        return;
      }
      shard.onDrained = [done] { done->set_value(); };
      shard.closeRest.expires_after(std::chrono::milliseconds(2000));
      shard.closeRest.async_wait([&shard](error_code ec) {
        if (ec) return;
        auto rest = shard.open;
        for (auto* connection : rest) connection->Close();
      });
    });
  }
  for (auto& done : drained) done.get_future().wait();
  for (auto& shard : core->shards) shard->io.stop();
  for (auto& shard : core->shards) shard->thread.join();
  core.reset();
  boundPort = 0;
}

}  // namespace Server
