/*
 * Sends PlayFab calls as JSON posts and turns each HTTP response into one typed result or one
 * error. The public call methods only serialise their request and pass it to the shared Call
 * template, which adds the headers, posts the body and parses the answer. A successful login
 * stores the session ticket that later calls send. Ids of unanswered calls stay in a set, so that
 * they can be cancelled singly, all together or by the destructor.
 */
#include "platform/backend/PlayFabClient.h"

#include <memory>

#include "platform/backend/PlayFabWire.h"
#include "platform/runtime/Log.h"

namespace PlayFab {
namespace {

// Compares against ASCII ranges, so the outcome does not depend on the locale. Characters such as
// '.', '/' or '@', which could change the host once the text is put into a URL, are refused, and
// so is empty text.
bool IsTitleIdText(std::string_view titleId) {
  if (titleId.empty()) return false;
  for (char c : titleId)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

}  // namespace

std::string PlayFabClient::ProductionBaseUrl(std::string_view titleId) {
  if (!IsTitleIdText(titleId)) {
    Engine::Log::Error("[PlayFab] The title id setting \"" + std::string(titleId) +
                       "\" is not letters and digits; set the backend title id (five hexadecimal characters)");
    return {};
  }
  return "https://" + std::string(titleId) + ".playfabapi.com";
}

PlayFabClient::PlayFabClient(Engine::IHttpClient& http, std::string baseUrl) : http(http) {
  SetBaseUrl(std::move(baseUrl));
}

PlayFabClient::~PlayFabClient() { CancelAll(); }

// Call appends "/Client/" itself, so a slash left at the end would double up in the address. The
// loop removes several: "host//" becomes "host".
void PlayFabClient::SetBaseUrl(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  baseUrl = std::move(url);
}

// Call copies these values as it starts, so a change does not reach calls already sent.
void PlayFabClient::SetTimeouts(double connectSeconds, double totalSeconds) {
  timeouts.connectTimeoutSeconds = connectSeconds;
  timeouts.totalTimeoutSeconds = totalSeconds;
}

// Outstanding calls are not cancelled: a login still under way stores a new session when its
// answer arrives.
void PlayFabClient::ForgetSession() {
  sessionTicket.clear();
  playFabId.clear();
}

bool PlayFabClient::Cancel(Engine::HttpRequestId id) {
  // An id that is unknown, already answered or already cancelled is not in the set, so it returns
  // false without reaching the HTTP client.
  if (outstanding.erase(id) == 0) return false;
  http.Cancel(id);
  return true;
}

void PlayFabClient::CancelAll() {
  for (Engine::HttpRequestId id : outstanding) http.Cancel(id);
  outstanding.clear();
}

// Runs only after a login answer has parsed completely, so a failed login leaves the previous
// session in place.
void PlayFabClient::RememberLogin(const LoginResult& result) {
  sessionTicket = result.SessionTicket;
  playFabId = result.PlayFabId;
}

// The body is moved into the request below; the check misreads the dependent call in a template.
template <typename Result>
Engine::HttpRequestId PlayFabClient::Call(const char* callName,
                                          std::string body,  // NOLINT(performance-unnecessary-value-param)
                                          bool isLogin,
                                          ResultCallback<Result> onSuccess, ErrorCallback onError) {
  // Works on a copy, since headers added to the shared member would pile up from call to call and
  // carry an old ticket along.
  Engine::HttpRequestOptions options = timeouts;
  options.headers.push_back({"X-PlayFabSDK", SDK_HEADER_VALUE});
  if (!isLogin) {
    // A missing ticket does not stop the call. It is still posted, without X-Authorization, and
    // the refusal comes back through onError.
    if (sessionTicket.empty())
      Engine::Log::Debug(std::string("[PlayFab] ") + callName + " sent before any login: the backend will refuse it");
    else
      options.headers.push_back({"X-Authorization", sessionTicket});
  }
  std::string name = callName;
  // The id exists only once Get/Post returns; the callback never runs before that.
  auto id = std::make_shared<Engine::HttpRequestId>(0);
  // Holds a plain `this`, which stays valid because the destructor cancels the calls still in the
  // set. The id is shared through a pointer because its value is assigned only after this lambda
  // has been moved away.
  auto done = [this, id, name, isLogin, onSuccess = std::move(onSuccess),
               onError = std::move(onError)](const Engine::HttpResponse& response) {
    // Comes first so that, inside the caller's callback, PendingCount() no longer counts this call
    // and Cancel() on its id returns false.
    outstanding.erase(*id);
    auto fail = [&](const PlayFabError& error) {
      Engine::Log::Warning("[PlayFab] " + name + " failed: " + error.GenerateErrorReport());
      if (onError) onError(error);
    };
    // Two stages can fail: the envelope yields the server's or transport's error, then FromJson
    // reports data of the wrong shape, which becomes an unexpected-response error. Each ends in
    // `fail`, which returns before onSuccess can run.
    auto envelope = ParseEnvelope(response);
    if (auto* error = std::get_if<PlayFabError>(&envelope)) return fail(*error);
    Result result;
    std::string problem = FromJson(std::get<nlohmann::json>(envelope), result);
    if (!problem.empty()) return fail(MakeUnexpectedResponse(response.status, problem));
    // Needs `if constexpr` because RememberLogin accepts only a LoginResult; a plain `if` would
    // not compile for the other result types. Storing the session before onSuccess lets that
    // callback start calls that need the ticket.
    if constexpr (std::is_same_v<Result, LoginResult>) {
      if (isLogin) RememberLogin(result);
    }
    Engine::Log::Debug("[PlayFab] " + name + " succeeded");
    // Either callback may be left empty; calling an empty std::function would throw.
    if (onSuccess) onSuccess(result);
  };
  *id = http.PostJson(baseUrl + "/Client/" + name, std::move(body), std::move(done), options);
  // Relies on the callback not running inside PostJson. Otherwise its erase would come before this
  // insert, and the finished id would stay counted as pending.
  outstanding.insert(*id);
  return *id;
}

Engine::HttpRequestId PlayFabClient::LoginWithAndroidDeviceID(const LoginWithAndroidDeviceIDRequest& request,
                                                              ResultCallback<LoginResult> onSuccess,
                                                              ErrorCallback onError) {
  // The `true` marks a login: no ticket is sent, even if one is held, and the answer's ticket is
  // stored.
  return Call<LoginResult>("LoginWithAndroidDeviceID", ToJson(request).dump(), true, std::move(onSuccess),
                           std::move(onError));
}

Engine::HttpRequestId PlayFabClient::LoginWithCustomID(const LoginWithCustomIDRequest& request,
                                                       ResultCallback<LoginResult> onSuccess, ErrorCallback onError) {
  return Call<LoginResult>("LoginWithCustomID", ToJson(request).dump(), true, std::move(onSuccess), std::move(onError));
}

Engine::HttpRequestId PlayFabClient::AddUserVirtualCurrency(const AddUserVirtualCurrencyRequest& request,
                                                            ResultCallback<ModifyUserVirtualCurrencyResult> onSuccess,
                                                            ErrorCallback onError) {
  return Call<ModifyUserVirtualCurrencyResult>("AddUserVirtualCurrency", ToJson(request).dump(), false,
                                               std::move(onSuccess), std::move(onError));
}

Engine::HttpRequestId PlayFabClient::SubtractUserVirtualCurrency(
    const SubtractUserVirtualCurrencyRequest& request, ResultCallback<ModifyUserVirtualCurrencyResult> onSuccess,
    ErrorCallback onError) {
  return Call<ModifyUserVirtualCurrencyResult>("SubtractUserVirtualCurrency", ToJson(request).dump(), false,
                                               std::move(onSuccess), std::move(onError));
}

Engine::HttpRequestId PlayFabClient::GetUserInventory(const GetUserInventoryRequest& request,
                                                      ResultCallback<GetUserInventoryResult> onSuccess,
                                                      ErrorCallback onError) {
  return Call<GetUserInventoryResult>("GetUserInventory", ToJson(request).dump(), false, std::move(onSuccess),
                                      std::move(onError));
}

Engine::HttpRequestId PlayFabClient::PurchaseItem(const PurchaseItemRequest& request,
                                                  ResultCallback<PurchaseItemResult> onSuccess, ErrorCallback onError) {
  return Call<PurchaseItemResult>("PurchaseItem", ToJson(request).dump(), false, std::move(onSuccess),
                                  std::move(onError));
}

Engine::HttpRequestId PlayFabClient::GetTitleData(const GetTitleDataRequest& request,
                                                  ResultCallback<GetTitleDataResult> onSuccess, ErrorCallback onError) {
  return Call<GetTitleDataResult>("GetTitleData", ToJson(request).dump(), false, std::move(onSuccess),
                                  std::move(onError));
}

Engine::HttpRequestId PlayFabClient::GetCatalogItems(const GetCatalogItemsRequest& request,
                                                     ResultCallback<GetCatalogItemsResult> onSuccess,
                                                     ErrorCallback onError) {
  return Call<GetCatalogItemsResult>("GetCatalogItems", ToJson(request).dump(), false, std::move(onSuccess),
                                     std::move(onError));
}

// A script that failed still parses as a valid result, so it takes the success path and is logged
// as succeeded; onError covers only failures of the call itself.
Engine::HttpRequestId PlayFabClient::ExecuteCloudScript(const ExecuteCloudScriptRequest& request,
                                                        ResultCallback<ExecuteCloudScriptResult> onSuccess,
                                                        ErrorCallback onError) {
  return Call<ExecuteCloudScriptResult>("ExecuteCloudScript", ToJson(request).dump(), false, std::move(onSuccess),
                                        std::move(onError));
}

}  // namespace PlayFab
