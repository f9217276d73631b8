/*
 * Turns an error kind and message into the JSON body and HTTP status sent to a client. Info is the
 * one table behind the name, number and usual status, and ToJson combines them with the message
 * and any details. SuccessJson builds the matching envelope for good answers.
 */
#include "server/WireError.h"

namespace Server {
namespace {
struct KindInfo {
  const char* name;
  int number;
  int httpStatus;
};

// The switch has no default, so a compiler that checks enum switches can warn when a new kind has
// no row here.
KindInfo Info(WireErrorKind kind) {
  switch (kind) {
    case WireErrorKind::InvalidParams: return {"InvalidParams", 1000, 400};
    case WireErrorKind::AccountNotFound: return {"AccountNotFound", 1001, 400};
    case WireErrorKind::InvalidTitleId: return {"InvalidTitleId", 1004, 400};
    case WireErrorKind::ItemNotFound: return {"ItemNotFound", 1047, 400};
    case WireErrorKind::InvalidVirtualCurrency: return {"InvalidVirtualCurrency", 1051, 400};
    case WireErrorKind::WrongVirtualCurrency: return {"WrongVirtualCurrency", 1052, 400};
    case WireErrorKind::WrongPrice: return {"WrongPrice", 1053, 400};
    case WireErrorKind::InsufficientFunds: return {"InsufficientFunds", 1059, 400};
    case WireErrorKind::NotAuthenticated: return {"NotAuthenticated", 1074, 401};
    case WireErrorKind::InvalidSessionTicket: return {"InvalidSessionTicket", 1100, 401};
    case WireErrorKind::InternalServerError: return {"InternalServerError", 1110, 500};
    case WireErrorKind::ServiceUnavailable: return {"ServiceUnavailable", 1123, 503};
    case WireErrorKind::StoreNotFound: return {"StoreNotFound", 1221, 400};
    case WireErrorKind::APIClientRequestRateLimitExceeded:
      return {"APIClientRequestRateLimitExceeded", 1199, 429};
  }
  // Reached when `kind` holds a value outside the cases above, such as one cast from an integer;
  // it is answered as an internal error.
  return {"InternalServerError", 1110, 500};
}
}  // namespace

const char* WireError::Name() const { return Info(kind).name; }
int WireError::Number() const { return Info(kind).number; }
int WireError::HttpStatus() const {
  // Zero means no override. AccountNotFound with an override of 404 gives "code" 404 and "status"
  // "NotFound", while "errorCode" stays 1001.
  return httpStatusOverride != 0 ? httpStatusOverride : Info(kind).httpStatus;
}

nlohmann::json WireError::ToJson() const {
  int status = HttpStatus();
  nlohmann::json body = {
      {"code", status},
      {"status", HttpStatusText(status)},
      {"error", Name()},
      {"errorCode", Number()},
      {"errorMessage", message},
  };
  if (!details.empty()) body["errorDetails"] = details;
  return body;
}

const char* HttpStatusText(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "BadRequest";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "NotFound";
    case 405: return "MethodNotAllowed";
    case 408: return "RequestTimeout";
    case 411: return "LengthRequired";
    case 413: return "PayloadTooLarge";
    case 429: return "TooManyRequests";
    case 431: return "RequestHeaderFieldsTooLarge";
    case 500: return "InternalServerError";
    case 503: return "ServiceUnavailable";
    // Statuses without a case fall back by range: 418 reads "BadRequest" and 502 reads
    // "InternalServerError".
    default: return status < 500 ? "BadRequest" : "InternalServerError";
  }
}

nlohmann::json SuccessJson(nlohmann::json data) {
  // A braced list of pairs that each start with a string becomes a JSON object, not an array.
  // `data` is taken by value and moved in.
  return {{"code", 200}, {"status", "OK"}, {"data", std::move(data)}};
}

}  // namespace Server
