#pragma once
// The error answers of the PlayFab client wire format that the local backend gives.
// Each error carries its PlayFab name and number and the HTTP status it travels with.

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Server {

enum class WireErrorKind {
  InvalidParams,
  AccountNotFound,
  InvalidTitleId,
  ItemNotFound,
  InvalidVirtualCurrency,
  WrongVirtualCurrency,
  WrongPrice,
  InsufficientFunds,
  NotAuthenticated,
  InvalidSessionTicket,
  InternalServerError,
  ServiceUnavailable,
  StoreNotFound,
  APIClientRequestRateLimitExceeded,
};

struct WireError {
  WireError() = default;
  WireError(WireErrorKind kind, std::string message) : kind(kind), message(std::move(message)) {}

  WireErrorKind kind = WireErrorKind::InvalidParams;
  std::string message;
  // Field name -> messages; written as "errorDetails" when not empty.
  std::map<std::string, std::vector<std::string>> details;
  // Overrides the kind's usual HTTP status (404 for an unknown call, 405 for GET, 413...).
  int httpStatusOverride = 0;

  const char* Name() const;
  int Number() const;
  int HttpStatus() const;
  // {"code":..,"status":..,"error":..,"errorCode":..,"errorMessage":..[,"errorDetails":..]}
  nlohmann::json ToJson() const;
};

// "OK", "BadRequest", "Unauthorized", ... for the HTTP statuses the backend answers with.
const char* HttpStatusText(int status);

// {"code":200,"status":"OK","data":data}
nlohmann::json SuccessJson(nlohmann::json data);

}  // namespace Server
