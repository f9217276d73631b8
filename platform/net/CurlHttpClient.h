#pragma once
// The real IHttpClient over libcurl's multi interface. TLS peer and host verification are
// always on; every request has a connect and a total time-out. Redirects are followed
// (http and https only). The destructor cancels every request without invoking callbacks.
// Main thread only; a callback must not destroy the client that invokes it.

#include <cstddef>
#include <map>
#include <memory>
#include <vector>

#include "platform/net/HttpClient.h"

namespace Engine {

class Reachability;

class CurlHttpClient final : public IHttpClient {
 public:
  CurlHttpClient();
  ~CurlHttpClient() override;
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  HttpRequestId Get(const std::string& url, HttpCallback done, const HttpRequestOptions& options = {}) override;
  HttpRequestId PostJson(const std::string& url, std::string jsonBody, HttpCallback done,
                         const HttpRequestOptions& options = {}) override;
  HttpRequestId PostForm(const std::string& url, const HttpFormFields& fields, HttpCallback done,
                         const HttpRequestOptions& options = {}) override;
  bool Cancel(HttpRequestId id) override;
  void Pump() override;
  std::size_t PendingCount() const override;
  bool WaitAll(double timeoutSeconds) override;

  // Every completed request's outcome is reported to `reachability` (may be null).
  void AttachReachability(Reachability* reachability) { this->reachability = reachability; }

 private:
  struct Transfer;
  HttpRequestId Start(const std::string& url, const char* method, std::string body, const HttpHeaders& headers,
                      HttpCallback done, const HttpRequestOptions& options);
  void Finish(std::unique_ptr<Transfer> transfer, int curlCode);

  void* multi = nullptr;  // CURLM*
  HttpRequestId nextId = 1;
  std::map<HttpRequestId, std::unique_ptr<Transfer>> active;
  // Requests that failed before reaching curl; reported on the next Pump.
  std::vector<std::unique_ptr<Transfer>> failedEarly;
  Reachability* reachability = nullptr;
  bool pumping = false;
};

}  // namespace Engine
