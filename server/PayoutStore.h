#pragma once
// The payout requests of the cash-out endpoints, kept for an operator to settle. A request is
// accepted only against an unconsumed cash-out item that the player bought (its item instance
// id is the proof that the coins were paid); the item is consumed in the same transaction that
// records the request, so one purchase pays out once. An operator approves a request (the
// money went out) or rejects it, which returns the item's coins to the player, once.
//
// A record holds what the payout needs and nothing more: who is paid (name, account), how
// much, for which purchase, the country and the request's time as the app sent it. No IP
// address, no device data. Nothing of a record is ever written to the log.
//
// Status: "pending" (waiting for the operator), "held" (waiting, with the reason why: set by
// checks that run before a payout may go out), "approved", "rejected". Only pending and held
// ones can be settled.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "server/BackendStore.h"
#include "server/TitleConfig.h"

namespace Server {

// The payouts table: a step of the backend's migrations (server/Migrations.cpp).
extern const char* const PAYOUT_SCHEMA;

enum class PayoutMethod { Paypal, Paytm };

// "paypal" / "paytm": the catalogue's item class of the method's items.
const char* PayoutMethodName(PayoutMethod method);
// " USD" / " RS": what follows the amount in the method's item ids.
const char* PayoutItemSuffix(PayoutMethod method);
// "$5" / "Rs 150"
std::string PayoutAmountText(PayoutMethod method, int64_t amount);

struct PayoutRequest {
  std::string playFabId;
  PayoutMethod method = PayoutMethod::Paypal;
  std::string fullName;
  std::string account;  // the PayPal e-mail address or the Paytm phone number
  int64_t amount = 0;   // dollars or rupees
  std::string itemInstanceId;
  std::string country;      // empty when the app's lookup failed
  std::string requestedAt;  // "12/20/2026 03:31:30", as the app wrote it
  std::string gameName;
};

struct PayoutOutcome {
  enum class Kind { Accepted, AlreadyAccepted, Refused };
  Kind kind = Kind::Refused;
  int64_t payoutId = 0;
  std::string reason;  // why it was refused (no personal data in it)
};

class PayoutStore {
 public:
  PayoutStore(BackendStore& store, const TitleConfig& title, BackendClock clock = SystemClockMs);

  // Records the request and consumes its item, or says why not. A request repeated with the
  // same item instance and the same details is answered AlreadyAccepted and recorded once.
  // Throws DbError on a database fault (nothing is changed then).
  PayoutOutcome Accept(const PayoutRequest& request);

 private:
  BackendStore& store;
  const TitleConfig& title;
  BackendClock clock;
};

// ---- operator commands (their own connection; safe while a backend serves the store) ----

// One line per payout request, oldest first.
bool PrintPayouts(const StoreLocation& location, std::ostream& out, std::string& error);
// Approves or rejects a pending or held payout; a rejection returns its coins to the player
// with a ledger row. False with `error` for an unknown id or one already settled.
bool SettlePayout(const StoreLocation& location, int64_t payoutId, bool approve, std::ostream& out,
                  std::string& error, const BackendClock& clock = SystemClockMs);
// The same on an open database (the running backend's, for the console), with the reason a
// rejection is stored with. `said` tells what was done.
bool SettlePayoutIn(Database& database, int64_t payoutId, bool approve, const std::string& reason, std::string& said,
                    std::string& error, const BackendClock& clock = SystemClockMs);

}  // namespace Server
