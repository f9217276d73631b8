#pragma once
// The cash-out endpoints of the local backend and its geolocation answer:
//
//   POST /PaypalPayout.php, POST /PaytmPayout.php   (application/x-www-form-urlencoded)
//     FullNameFieldValue, PaypalEmailFieldValue | PaytmNumberFieldValue,
//     DollarAmountValue | RupeesAmountValue, PlayfabIdValue, UserCountryValue,
//     UserPayoutDateValue, GameNameValue, ItemInstanceId
//   GET /geolocation   -> {"country": "...", "countryCode": "..."} (the title file's answer)
//
// Every field is checked; a request is recorded only for an unconsumed cash-out item of that
// player whose amount matches (PayoutStore). Answers are JSON:
//   200 {"status":"accepted","payoutId":N}   recorded now
//   200 {"status":"already accepted","payoutId":N}   the same request came before
//   400 {"status":"refused","error":"..."}   a field is missing or malformed
//   409 {"status":"refused","error":"..."}   no matching purchase: nothing is paid
//   415 / 500 / 503   wrong content type, a server fault, stopping (worth sending again)
// Field values (names, addresses, numbers) never appear in an answer or the log.
// Transport-free, like ClientApi: the HTTP layer routes to it from its worker threads.

#include <string>

#include "server/ClientApi.h"
#include "server/PayoutStore.h"
#include "server/TitleConfig.h"

namespace Server {

class PayoutApi {
 public:
  static constexpr const char* PAYPAL_PATH = "/PaypalPayout.php";
  static constexpr const char* PAYTM_PATH = "/PaytmPayout.php";
  static constexpr const char* GEOLOCATION_PATH = "/geolocation";

  PayoutApi(const TitleConfig& title, PayoutStore& payouts);

  static bool IsPayoutPath(const std::string& path);
  // `contentType` is the request's Content-Type header (empty when it had none).
  HttpAnswer HandlePayout(const std::string& path, const std::string& contentType, const std::string& body);
  HttpAnswer Geolocation() const;

 private:
  const TitleConfig& title;
  PayoutStore& payouts;
};

}  // namespace Server
