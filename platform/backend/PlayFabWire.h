#pragma once
// The JSON side of the PlayFab client wire format: request bodies, the answer envelope
// ({"code":200,"status":"OK","data":{...}} or the error wrapper) and result parsing.
// Parsing is strict where the game relies on a field: a missing required field or a value of
// the wrong type makes the answer an UnexpectedResponse error, never a success.

#include <nlohmann/json.hpp>
#include <string>
#include <variant>

#include "platform/backend/PlayFabTypes.h"
#include "platform/net/HttpClient.h"

namespace PlayFab {

nlohmann::json ToJson(const LoginWithAndroidDeviceIDRequest& request);
nlohmann::json ToJson(const LoginWithCustomIDRequest& request);
nlohmann::json ToJson(const AddUserVirtualCurrencyRequest& request);
nlohmann::json ToJson(const SubtractUserVirtualCurrencyRequest& request);
nlohmann::json ToJson(const GetUserInventoryRequest& request);
nlohmann::json ToJson(const PurchaseItemRequest& request);
nlohmann::json ToJson(const GetTitleDataRequest& request);
nlohmann::json ToJson(const GetCatalogItemsRequest& request);

// Each returns an empty string on success, else what is wrong ("Balance: missing").
std::string FromJson(const nlohmann::json& data, LoginResult& result);
std::string FromJson(const nlohmann::json& data, ModifyUserVirtualCurrencyResult& result);
std::string FromJson(const nlohmann::json& data, GetUserInventoryResult& result);
std::string FromJson(const nlohmann::json& data, PurchaseItemResult& result);
std::string FromJson(const nlohmann::json& data, GetTitleDataResult& result);
std::string FromJson(const nlohmann::json& data, GetCatalogItemsResult& result);

// Turns an HTTP outcome into the envelope's "data" object, or into an error: transport
// failures become ConnectionError; a body that is not the expected JSON becomes
// UnexpectedResponse (keeping the HTTP code); the error wrapper becomes its own error.
std::variant<nlohmann::json, PlayFabError> ParseEnvelope(const Engine::HttpResponse& response);

// Parses the error wrapper; anything malformed in it becomes UnexpectedResponse.
PlayFabError ParseErrorWrapper(const nlohmann::json& body, long httpCode);

PlayFabError MakeConnectionError(const Engine::HttpResponse& response);
PlayFabError MakeUnexpectedResponse(long httpCode, const std::string& what);

}  // namespace PlayFab
