#pragma once
// The PlayFab client: the calls Ringfall makes, over an IHttpClient, in the PlayFab
// client REST wire format (POST {BaseUrl}/Client/{Call}, JSON bodies, see PlayFabWire.h).
//
//   PlayFab::PlayFabClient playfab(http, PlayFab::PlayFabClient::ProductionBaseUrl(titleId));
//   playfab.LoginWithAndroidDeviceID({.TitleId = titleId, .AndroidDeviceId = id, .CreateAccount = true},
//       [](const PlayFab::LoginResult& result) { ... }, [](const PlayFab::PlayFabError& error) { ... });
//
// Contracts:
// - Exactly one of the two callbacks runs for each call, from IHttpClient::Pump on the main
//   thread; transport failures, time-outs and answers that are not the expected JSON go to
//   the error callback, never to the success one.
// - The session ticket of the last successful login is sent in X-Authorization on every
//   call but the logins, and is never written to the log.
// - Destroying the client cancels its outstanding calls; their callbacks never run. The
//   IHttpClient must outlive it.

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "platform/backend/CloudScript.h"
#include "platform/backend/PlayFabTypes.h"
#include "platform/net/HttpClient.h"

namespace PlayFab {

class PlayFabClient {
 public:
  template <typename Result>
  using ResultCallback = std::function<void(const Result&)>;
  using ErrorCallback = std::function<void(const PlayFabError&)>;

  static constexpr const char* SDK_HEADER_VALUE = "RingfallSDK-1.0";

  // "https://{TitleId}.playfabapi.com"; empty (with a log line) when the title id is not
  // letters and digits only, so a bad setting cannot point the client at another host.
  static std::string ProductionBaseUrl(std::string_view titleId);

  PlayFabClient(Engine::IHttpClient& http, std::string baseUrl);
  ~PlayFabClient();
  PlayFabClient(const PlayFabClient&) = delete;
  PlayFabClient& operator=(const PlayFabClient&) = delete;

  // e.g. "http://127.0.0.1:PORT" for the local backend; a trailing '/' is dropped.
  void SetBaseUrl(std::string baseUrl);
  const std::string& BaseUrl() const { return baseUrl; }
  // Time-outs of every later call (defaults: those of HttpRequestOptions).
  void SetTimeouts(double connectSeconds, double totalSeconds);

  bool IsClientLoggedIn() const { return !sessionTicket.empty(); }
  // The player id of the last successful login; empty before one.
  const std::string& LoggedInPlayFabId() const { return playFabId; }
  void ForgetSession();

  Engine::HttpRequestId LoginWithAndroidDeviceID(const LoginWithAndroidDeviceIDRequest& request,
                                                 ResultCallback<LoginResult> onSuccess, ErrorCallback onError);
  Engine::HttpRequestId LoginWithCustomID(const LoginWithCustomIDRequest& request,
                                          ResultCallback<LoginResult> onSuccess, ErrorCallback onError);
  Engine::HttpRequestId AddUserVirtualCurrency(const AddUserVirtualCurrencyRequest& request,
                                               ResultCallback<ModifyUserVirtualCurrencyResult> onSuccess,
                                               ErrorCallback onError);
  Engine::HttpRequestId SubtractUserVirtualCurrency(const SubtractUserVirtualCurrencyRequest& request,
                                                    ResultCallback<ModifyUserVirtualCurrencyResult> onSuccess,
                                                    ErrorCallback onError);
  Engine::HttpRequestId GetUserInventory(const GetUserInventoryRequest& request,
                                         ResultCallback<GetUserInventoryResult> onSuccess, ErrorCallback onError);
  // The cash-out panels buy the "cashout" catalogue items with it.
  Engine::HttpRequestId PurchaseItem(const PurchaseItemRequest& request, ResultCallback<PurchaseItemResult> onSuccess,
                                     ErrorCallback onError);
  // The title's remote settings (all of them when request.Keys is empty).
  Engine::HttpRequestId GetTitleData(const GetTitleDataRequest& request, ResultCallback<GetTitleDataResult> onSuccess,
                                     ErrorCallback onError);
  Engine::HttpRequestId GetCatalogItems(const GetCatalogItemsRequest& request,
                                        ResultCallback<GetCatalogItemsResult> onSuccess, ErrorCallback onError);
  // A function that failed arrives at onSuccess with result.Error set.
  Engine::HttpRequestId ExecuteCloudScript(const ExecuteCloudScriptRequest& request,
                                           ResultCallback<ExecuteCloudScriptResult> onSuccess, ErrorCallback onError);

  // Drops one outstanding call (its callbacks never run) or all of them.
  bool Cancel(Engine::HttpRequestId id);
  void CancelAll();
  std::size_t PendingCount() const { return outstanding.size(); }

 private:
  template <typename Result>
  Engine::HttpRequestId Call(const char* callName, std::string body, bool isLogin, ResultCallback<Result> onSuccess,
                             ErrorCallback onError);
  void RememberLogin(const LoginResult& result);

  Engine::IHttpClient& http;
  std::string baseUrl;
  Engine::HttpRequestOptions timeouts;
  std::string sessionTicket;
  std::string playFabId;
  std::set<Engine::HttpRequestId> outstanding;
};

}  // namespace PlayFab
