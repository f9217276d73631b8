#pragma once
// The PlayFab client calls of the local backend: checks each request (JSON shape, field
// types, session ticket, title, currencies and catalogue), hands the checked change to the
// store and renders the answer in the wire format. Transport-free, so the HTTP layer only
// routes; every path through here answers, none throws.

#include <optional>
#include <string>

#include "server/BackendStore.h"
#include "server/CallResult.h"
#include "server/TitleData.h"
#include "server/TitleConfig.h"

namespace Server {

class WinProofs;

struct HttpAnswer {
  int status = 200;
  std::string body;  // JSON
};

class ClientApi {
 public:
  // `titleData` (the title's remote settings) may be null: GetTitleData then answers no data.
  ClientApi(const TitleConfig& title, BackendStore& store, TitleData* titleData = nullptr);
  // The title's own functions behind ExecuteCloudScript (none: every function is unknown).
  void SetCloudScript(WinProofs* functions) { cloudScript = functions; }

  // `call` is the name after "/Client/"; `authorization` the X-Authorization header, if sent;
  // `clientAddress` the peer address the HTTP server sees (new accounts are limited per address).
  HttpAnswer Handle(const std::string& call, const std::string& body, const std::optional<std::string>& authorization,
                    const std::string& clientAddress = {});

  static bool IsKnownCall(const std::string& call);
  static HttpAnswer Answer(const CallResult& result);
  static HttpAnswer Answer(const WireError& error);

 private:
  CallResult Dispatch(const std::string& call, const std::string& body, const std::optional<std::string>& authorization,
                      const std::string& clientAddress);
  CallResult Login(IdentityKind kind, const nlohmann::json& request, const std::string& clientAddress);
  CallResult ChangeCurrency(const std::string& playFabId, const nlohmann::json& request, bool subtract);
  CallResult PurchaseItem(const std::string& playFabId, const nlohmann::json& request);
  CallResult GetTitleData(const nlohmann::json& request);
  CallResult CatalogItems(const nlohmann::json& request);
  CallResult ExecuteCloudScript(const std::string& playFabId, const nlohmann::json& request);

  const TitleConfig& title;
  BackendStore& store;
  TitleData* titleData;
  WinProofs* cloudScript = nullptr;
};

}  // namespace Server
