/*
 * Runs HTTP requests without blocking, on one libcurl multi handle driven by Pump. Start sets up a
 * Transfer and puts it in active, or in failedEarly if it could not be started, so the caller gets
 * an id either way and hears of the failure later from Pump. Pump takes a finished transfer out of
 * its container before passing it to Finish, which fills in the response and runs the callback.
 * Callbacks can therefore start or cancel requests freely. Nothing progresses unless Pump is
 * called, directly or through WaitAll.
 */
#include "platform/net/CurlHttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "platform/net/Reachability.h"
#include "platform/runtime/Log.h"

namespace Engine {
namespace {

using Clock = std::chrono::steady_clock;

// libcurl's global set-up should run once before other libcurl calls, however many clients are
// created; call_once also covers clients made on different threads.
void GlobalInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl may call this many times for one body. Returning anything other than the number of bytes
// received would make it abort the transfer.
size_t AppendBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// Rounds to the nearest millisecond but never below 1, because libcurl reads 0 as "use the
// default" or "no limit". 2.5 s gives 2500, and 0.0002 s gives 1 instead of 0.
long Milliseconds(double seconds) { return std::max(1L, static_cast<long>(seconds * 1000.0 + 0.5)); }

// The address without its query: enough to tell which request failed, without copying
// whatever the query carries into the log.
std::string ForMessages(const std::string& url) { return url.substr(0, url.find('?')); }

std::string FormatSeconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

}  // namespace

// Each byte outside the unreserved set becomes three characters, so a space turns into "%20", not
// "+". Text in UTF-8 is encoded byte by byte.
std::string PercentEncode(std::string_view text) {
  static const char* HEX = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size() * 3);
  // The unsigned type matters: with a signed char, bytes from 0x80 up would give negative indexes
  // into HEX.
  for (unsigned char c : text) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += HEX[c >> 4];
      encoded += HEX[c & 0x0f];
    }
  }
  return encoded;
}

std::string EncodeFormFields(const HttpFormFields& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    // After the first field the body holds at least "=", so this test is right even for an empty
    // name and value. The fields a="1 2" and b="" give "a=1%202&b=".
    if (!body.empty()) body += '&';
    body += PercentEncode(name);
    body += '=';
    body += PercentEncode(value);
  }
  return body;
}

// Owns everything one request needs. libcurl keeps raw pointers into it (body, error buffer,
// header list, response text), so it is held by unique_ptr and its address stays the same when it
// moves between containers.
struct CurlHttpClient::Transfer {
  HttpRequestId id = 0;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string url;
  std::string requestBody;
  HttpCallback done;
  HttpRequestOptions options;
  HttpResponse response;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  Clock::time_point started = Clock::now();
  // Used only for transfers in failedEarly; a cancelled active transfer is erased at once.
  bool cancelled = false;

  // An easy handle must be off the multi handle before this runs. The header list is freed after
  // the easy handle that refers to it.
  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    if (headers) curl_slist_free_all(headers);
  }
};

CurlHttpClient::CurlHttpClient() {
  GlobalInitOnce();
  multi = curl_multi_init();
  if (!multi) Log::Error("[HttpClient] curl_multi_init failed: every request will fail");
}

// Pending requests end without their callbacks. The order is the one libcurl asks for: detach the
// easy handles, clean them up by clearing active, then clean up the multi handle.
CurlHttpClient::~CurlHttpClient() {
  for (auto& [id, transfer] : active) curl_multi_remove_handle(static_cast<CURLM*>(multi), transfer->easy);
  active.clear();
  failedEarly.clear();
  if (multi) curl_multi_cleanup(static_cast<CURLM*>(multi));
}

HttpRequestId CurlHttpClient::Get(const std::string& url, HttpCallback done, const HttpRequestOptions& options) {
  return Start(url, "GET", {}, options.headers, std::move(done), options);
}

HttpRequestId CurlHttpClient::PostJson(const std::string& url, std::string jsonBody, HttpCallback done,
                                       const HttpRequestOptions& options) {
  HttpHeaders headers = options.headers;
  headers.insert(headers.begin(), {"Content-Type", "application/json"});
  return Start(url, "POST", std::move(jsonBody), headers, std::move(done), options);
}

HttpRequestId CurlHttpClient::PostForm(const std::string& url, const HttpFormFields& fields, HttpCallback done,
                                       const HttpRequestOptions& options) {
  HttpHeaders headers = options.headers;
  headers.insert(headers.begin(), {"Content-Type", "application/x-www-form-urlencoded"});
  return Start(url, "POST", EncodeFormFields(fields), headers, std::move(done), options);
}

HttpRequestId CurlHttpClient::Start(const std::string& url, const char* method, std::string body,
                                    const HttpHeaders& headers, HttpCallback done, const HttpRequestOptions& options) {
  auto transfer = std::make_unique<Transfer>();
  // The id is copied to a local below because failEarly and the final emplace both move the
  // transfer away.
  transfer->id = nextId++;
  transfer->url = url;
  transfer->requestBody = std::move(body);
  transfer->done = std::move(done);
  transfer->options = options;
  HttpRequestId id = transfer->id;

  // Queues the failure instead of calling back at once, so a caller never gets its callback before
  // it has the id. Whatever was already allocated is released with the transfer.
  auto failEarly = [&](std::string why) {
    transfer->response.error = std::move(why);
    Log::Warning("[HttpClient] " + transfer->response.error);
    failedEarly.push_back(std::move(transfer));
    return id;
  };

  if (!multi) return failEarly("Request not started (no curl multi handle): " + ForMessages(url));
  transfer->easy = curl_easy_init();
  if (!transfer->easy) return failEarly("Request not started (curl_easy_init failed): " + ForMessages(url));

  for (const auto& [name, value] : headers) {
    // A line break in a header would let a value smuggle in headers or a second request.
    if (HasLineBreak(name) || HasLineBreak(value) || name.find(':') != std::string::npos || name.empty())
      return failEarly("Request not started: header \"" + (HasLineBreak(name) ? std::string("?") : name) +
                       "\" has a malformed name or value: " + ForMessages(url));
    // curl_slist_append copies the text, so the temporary string may go away after the call.
    transfer->headers = curl_slist_append(transfer->headers, std::string(name).append(": ").append(value).c_str());
  }
  // No "Expect: 100-continue" round trip before a POST body.
  transfer->headers = curl_slist_append(transfer->headers, "Expect:");

  CURL* easy = transfer->easy;
  curl_easy_setopt(easy, CURLOPT_URL, transfer->url.c_str());
  // Both lists are needed: the first covers the address given, the second the targets of
  // redirects, of which at most five are followed.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps libcurl from using signals for time-outs, which is unsuitable in a program with several
  // threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, Milliseconds(options.connectTimeoutSeconds));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, Milliseconds(options.totalTimeoutSeconds));
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "Ringfall/1.0");
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, AppendBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer->response.body);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);
  if (std::string_view(method) == "POST") {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    // libcurl does not copy these bytes, which is why the body is stored in the transfer. The
    // explicit size lets a body contain zero bytes, where libcurl would otherwise stop at the
    // first one.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->requestBody.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer->requestBody.size()));
  }
  CURLMcode added = curl_multi_add_handle(static_cast<CURLM*>(multi), easy);
  if (added != CURLM_OK)
    return failEarly(std::string("Request not started (") + curl_multi_strerror(added) + "): " + ForMessages(url));
  // Only transfers that were added to the multi handle get here, so the other methods can remove
  // any entry of active from it without checking.
  active.emplace(id, std::move(transfer));
  return id;
}

// True means that the callback will not run. A request whose callback is running has already left
// both containers, so cancelling it returns false.
bool CurlHttpClient::Cancel(HttpRequestId id) {
  auto found = active.find(id);
  if (found != active.end()) {
    curl_multi_remove_handle(static_cast<CURLM*>(multi), found->second->easy);
    active.erase(found);
    return true;
  }
  for (auto& transfer : failedEarly) {
    if (transfer && transfer->id == id && !transfer->cancelled) {
      // Marked and not erased, because Pump may be counting through this queue while a callback
      // cancels one of its entries.
      transfer->cancelled = true;
      return true;
    }
  }
  return false;
}

void CurlHttpClient::Finish(std::unique_ptr<Transfer> transfer, int curlCode) {
  HttpResponse& response = transfer->response;
  response.seconds = std::chrono::duration<double>(Clock::now() - transfer->started).count();
  if (transfer->easy) {
    // A transfer that failed before curl_easy_init has no handle to ask, hence the test above.
    curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &response.status);
    curl_off_t retryAfter = 0;
    // Without a Retry-After header libcurl reports 0 and the field keeps its default. The cap of
    // 86'400 seconds is one day.
    if (curl_easy_getinfo(transfer->easy, CURLINFO_RETRY_AFTER, &retryAfter) == CURLE_OK && retryAfter > 0)
      response.retryAfterSeconds = static_cast<long>(std::min<curl_off_t>(retryAfter, 86'400));
  }
  // Tells only whether the transfer itself worked. A 404 that arrived completely has ok set and
  // status 404.
  response.ok = curlCode == CURLE_OK;
  // An early failure brings its own error text, logged when it was queued, so it is neither
  // replaced nor logged again.
  if (!response.ok && response.error.empty()) {
    if (curlCode == CURLE_OPERATION_TIMEDOUT) {
      response.timedOut = true;
      response.error = "Request timed out after " + FormatSeconds(response.seconds) + " s (connect limit " +
                       FormatSeconds(transfer->options.connectTimeoutSeconds) + " s, total limit " +
                       FormatSeconds(transfer->options.totalTimeoutSeconds) + " s): " + ForMessages(transfer->url);
    } else {
      // The error buffer often holds more detail than the general text for the code, but libcurl
      // may leave it empty.
      std::string detail = transfer->errorBuffer[0] ? transfer->errorBuffer
                                                    : curl_easy_strerror(static_cast<CURLcode>(curlCode));
      response.error = "Request failed (" + detail + "): " + ForMessages(transfer->url);
    }
    Log::Debug("[HttpClient] " + response.error);
  }
  // Told before the callback, so a callback that asks about reachability finds this result already
  // taken into account.
  if (reachability) reachability->Observe(response);
  if (transfer->done) transfer->done(response);
}

void CurlHttpClient::Pump() {
  // A callback that pumps again would re-enter the completion loop below.
  if (pumping) return;
  pumping = true;

  // Early failures first, oldest first. Only those queued before this pump are reported, and
  // each is taken off the queue before its callback runs, so a callback may cancel the
  // others or start new requests.
  for (std::size_t count = failedEarly.size(); count > 0 && !failedEarly.empty(); --count) {
    std::unique_ptr<Transfer> transfer = std::move(failedEarly.front());
    failedEarly.erase(failedEarly.begin());
    // The code only has to differ from CURLE_OK, as the error text is already set. A cancelled
    // entry is destroyed here without a callback.
    if (!transfer->cancelled) Finish(std::move(transfer), CURLE_FAILED_INIT);
  }

  if (multi) {
    int running = 0;
    curl_multi_perform(static_cast<CURLM*>(multi), &running);
    // Results are collected first and handled afterwards: a message is no longer valid once its
    // handle is removed, and callbacks may change active while it would be searched.
    std::vector<std::pair<HttpRequestId, int>> finished;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(static_cast<CURLM*>(multi), &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      for (auto& [transferId, transfer] : active)
        if (transfer->easy == message->easy_handle) {
          finished.emplace_back(transferId, message->data.result);
          break;
        }
    }
    // Each completion is looked up again: an earlier callback may have cancelled it.
    for (auto [id, code] : finished) {
      auto found = active.find(id);
      if (found == active.end()) continue;
      std::unique_ptr<Transfer> transfer = std::move(found->second);
      active.erase(found);
      // Must come before Finish, which destroys the transfer and its easy handle when it returns.
      curl_multi_remove_handle(static_cast<CURLM*>(multi), transfer->easy);
      Finish(std::move(transfer), code);
    }
  }
  pumping = false;
}

std::size_t CurlHttpClient::PendingCount() const {
  std::size_t waiting = 0;
  // Cancelled early failures stay queued until the next Pump but are not counted, since no
  // callback will follow.
  for (const auto& transfer : failedEarly)
    if (!transfer->cancelled) ++waiting;
  return active.size() + waiting;
}

// Returns true once nothing is pending, false at the deadline with the rest still running.
// Requests started by callbacks during the wait are waited for as well. A time-out of 0 pumps once
// and reports.
bool CurlHttpClient::WaitAll(double timeoutSeconds) {
  auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds));
  Pump();
  while (PendingCount() > 0) {
    auto now = Clock::now();
    if (now >= deadline) return false;
    // Waits at most 50 ms at a time and not much past the deadline: with 20.4 ms left it waits 21.
    // The added 1 avoids waits of 0 ms, which would spin through the last fraction of a
    // millisecond.
    int waitMs = static_cast<int>(std::min<long long>(
        50, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1));
    // Returns early when a socket has activity. The wait is skipped while early failures are
    // queued, because they have no socket to wake it and can be reported at once.
    if (multi && failedEarly.empty()) curl_multi_poll(static_cast<CURLM*>(multi), nullptr, 0, waitMs, nullptr);
    Pump();
  }
  return true;
}

}  // namespace Engine
