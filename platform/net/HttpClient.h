#pragma once
// The HTTP boundary. Requests run in libcurl's multi interface, which the runtime pumps once
// per frame from the main loop; completion callbacks are invoked from Pump() on the main
// thread, never from inside the call that started the request.
//
//   Engine::CurlHttpClient http;
//   http.Get("https://example.org/", [](const Engine::HttpResponse& response) {
//     if (response.ok) use(response.status, response.BodySize());
//   });
//   ... every frame: http.Pump();
//
// IHttpClient is the small interface that the rest of the game codes against, so that a test
// can substitute a scripted client where a real server cannot run.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Engine {

struct HttpResponse {
  bool ok = false;       // the transport succeeded: an HTTP answer arrived (of any status)
  long status = 0;       // HTTP status; 0 when no answer arrived
  std::string body;      // body bytes (what arrived, even when the transfer failed later)
  std::string error;     // why the transport failed; empty when ok
  double seconds = 0.0;  // time from start to completion
  bool timedOut = false; // the connect or total time-out ended the request
  long retryAfterSeconds = 0;  // the answer's Retry-After (seconds, or a date turned into seconds); 0: none

  std::size_t BodySize() const { return body.size(); }
  std::string_view Text() const { return body; }
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;
using HttpFormFields = std::vector<std::pair<std::string, std::string>>;
using HttpCallback = std::function<void(const HttpResponse&)>;
// 0 never names a request.
using HttpRequestId = std::uint64_t;

struct HttpRequestOptions {
  static constexpr double DEFAULT_CONNECT_TIMEOUT_SECONDS = 10.0;
  static constexpr double DEFAULT_TOTAL_TIMEOUT_SECONDS = 30.0;

  double connectTimeoutSeconds = DEFAULT_CONNECT_TIMEOUT_SECONDS;
  double totalTimeoutSeconds = DEFAULT_TOTAL_TIMEOUT_SECONDS;
  HttpHeaders headers;  // extra request headers
};

class IHttpClient {
 public:
  virtual ~IHttpClient() = default;

  // GET; the response holds status, body bytes and body size (the body is also its text).
  virtual HttpRequestId Get(const std::string& url, HttpCallback done, const HttpRequestOptions& options = {}) = 0;
  // POST of a JSON body with Content-Type: application/json (plus options.headers).
  virtual HttpRequestId PostJson(const std::string& url, std::string jsonBody, HttpCallback done,
                                 const HttpRequestOptions& options = {}) = 0;
  // POST of URL-encoded form fields (application/x-www-form-urlencoded); names and values
  // are percent-encoded, so any text passes through unchanged.
  virtual HttpRequestId PostForm(const std::string& url, const HttpFormFields& fields, HttpCallback done,
                                 const HttpRequestOptions& options = {}) = 0;
  // Drops a request: its callback is never invoked. False when it already completed.
  virtual bool Cancel(HttpRequestId id) = 0;
  // Non-blocking: advances the transfers and invokes the callbacks of finished ones.
  virtual void Pump() = 0;
  // Requests started and not yet completed (or cancelled).
  virtual std::size_t PendingCount() const = 0;
  // Blocking helper for tools and tests only: pumps until nothing is pending or the time is
  // up. True when everything completed.
  virtual bool WaitAll(double timeoutSeconds) = 0;
};

// The form body encoding: name=value pairs joined with '&', every byte but the unreserved
// ones (A-Z a-z 0-9 - . _ ~) written as %XX.
std::string EncodeFormFields(const HttpFormFields& fields);
std::string PercentEncode(std::string_view text);

}  // namespace Engine
