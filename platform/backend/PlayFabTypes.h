#pragma once
// Requests, results and errors of the PlayFab client calls Ringfall speaks, with the field
// names of the wire format (so they read like the official SDK's models).
// Optional request fields are std::optional and left out of the JSON when empty.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace PlayFab {

using CustomTagMap = std::map<std::string, std::string>;

// ---- Requests ---------------------------------------------------------------------------

struct LoginWithAndroidDeviceIDRequest {
  std::string TitleId{};
  std::string AndroidDeviceId{};
  bool CreateAccount = false;
  std::optional<std::string> OS{};
  std::optional<std::string> AndroidDevice{};
  CustomTagMap CustomTags{};
};

struct LoginWithCustomIDRequest {
  std::string TitleId{};
  std::string CustomId{};
  bool CreateAccount = false;
  CustomTagMap CustomTags{};
};

struct AddUserVirtualCurrencyRequest {
  std::string VirtualCurrency{};  // two upper-case letters, e.g. "CO"
  std::int32_t Amount = 0;
  CustomTagMap CustomTags{};      // Ringfall puts its "IdempotencyKey" here
};

struct SubtractUserVirtualCurrencyRequest {
  std::string VirtualCurrency{};
  std::int32_t Amount = 0;
  CustomTagMap CustomTags{};
};

struct GetUserInventoryRequest {
  CustomTagMap CustomTags{};
};

struct PurchaseItemRequest {
  std::string ItemId{};
  std::int32_t Price = 0;  // what the client believes the price is
  std::string VirtualCurrency{};
  std::optional<std::string> CatalogVersion{};
  std::optional<std::string> StoreId{};
  CustomTagMap CustomTags{};
};

// The title's key-value data that an operator edits (PlayFab's title data): all keys when
// Keys is empty. (The call takes no CustomTags.)
struct GetTitleDataRequest {
  std::vector<std::string> Keys{};
  std::optional<std::string> OverrideLabel{};
};

struct GetCatalogItemsRequest {
  std::optional<std::string> CatalogVersion{};  // none: the title's primary catalogue
  CustomTagMap CustomTags{};
};

// ---- Results ----------------------------------------------------------------------------

struct LoginResult {
  std::string PlayFabId{};
  std::string SessionTicket{};  // secret: never log it
  bool NewlyCreated = false;
  std::optional<std::string> LastLoginTime{};
};

struct ModifyUserVirtualCurrencyResult {
  std::string PlayFabId{};
  std::string VirtualCurrency{};
  std::int32_t BalanceChange = 0;
  std::int32_t Balance = 0;
};

struct ItemInstance {
  std::string ItemId{};
  std::string ItemInstanceId{};
  std::string ItemClass{};
  std::string CatalogVersion{};
  std::string DisplayName{};
  std::string PurchaseDate{};  // ISO 8601 text as sent
  std::string Expiration{};
  std::string UnitCurrency{};
  std::uint32_t UnitPrice = 0;
  std::optional<std::int32_t> RemainingUses{};
  std::optional<std::int32_t> UsesIncrementedBy{};
  std::string Annotation{};
  std::string BundleParent{};
  std::vector<std::string> BundleContents{};
  std::map<std::string, std::string> CustomData{};
};

struct VirtualCurrencyRechargeTime {
  std::int32_t RechargeMax = 0;
  std::string RechargeTime{};
  std::int32_t SecondsToRecharge = 0;
};

struct GetUserInventoryResult {
  std::vector<ItemInstance> Inventory{};
  std::map<std::string, std::int32_t> VirtualCurrency{};
  std::map<std::string, VirtualCurrencyRechargeTime> VirtualCurrencyRechargeTimes{};
};

struct PurchaseItemResult {
  std::vector<ItemInstance> Items{};
};

struct GetTitleDataResult {
  std::map<std::string, std::string> Data{};
};

struct CatalogItem {
  std::string ItemId{};
  std::string ItemClass{};
  std::string CatalogVersion{};
  std::string DisplayName{};
  std::string Description{};
  std::map<std::string, std::uint32_t> VirtualCurrencyPrices{};
  std::vector<std::string> Tags{};
  std::string CustomData{};  // free text set by the title (JSON in Ringfall's shop)
  bool IsStackable = false;
  bool IsTradable = false;
  bool IsLimitedEdition = false;
};

struct GetCatalogItemsResult {
  std::vector<CatalogItem> Catalog{};
};

// ---- Errors -----------------------------------------------------------------------------

// The error numbers Ringfall tells apart, plus two of the client's own for failures where no
// usable answer came back.
enum class PlayFabErrorCode : int {
  UnexpectedResponse = -2,  // an answer arrived but is not JSON or lacks/mistypes fields
  ConnectionError = -1,     // no answer: no connection, refused, time-out, TLS failure
  InvalidParams = 1000,
  AccountNotFound = 1001,
  InvalidTitleId = 1004,
  ItemNotFound = 1047,
  InvalidVirtualCurrency = 1051,
  WrongVirtualCurrency = 1052,
  WrongPrice = 1053,
  InsufficientFunds = 1059,
  NotAuthenticated = 1074,
  APINotEnabledForGameClientAccess = 1082,
  NotAuthorized = 1089,
  InvalidSessionTicket = 1100,
  InternalServerError = 1110,
  ServiceUnavailable = 1123,
  APIClientRequestRateLimitExceeded = 1199,
};

inline constexpr const char* CONNECTION_ERROR_NAME = "ConnectionError";
inline constexpr const char* UNEXPECTED_RESPONSE_NAME = "UnexpectedResponse";

struct PlayFabError {
  int HttpCode = 0;         // HTTP status; 0 when no answer arrived
  std::string HttpStatus{};   // e.g. "BadRequest"
  std::string Error{};        // error name, e.g. "InsufficientFunds"
  int ErrorCode = 0;        // error number, e.g. 1059
  std::string ErrorMessage{};
  std::map<std::string, std::vector<std::string>> ErrorDetails{};
  // How long the server asked the client to hold off (its Retry-After header or PlayFab's
  // retryAfterSeconds); 0 when it did not say.
  double RetryAfterSeconds = 0.0;

  bool Is(PlayFabErrorCode code) const { return ErrorCode == static_cast<int>(code); }
  // One line for logs: name, number, HTTP code and message (never request headers).
  std::string GenerateErrorReport() const;
};

// True for failures worth sending again later: no answer (transport failure or time-out), a
// server fault (HTTP 5xx), ServiceUnavailable and APIClientRequestRateLimitExceeded.
bool IsRetryable(const PlayFabError& error);

}  // namespace PlayFab
