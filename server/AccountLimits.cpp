/*
 * Caps how many accounts one network address and one device may make within a sliding time window.
 * CountNewAccount hashes both origins, runs Check on the address and then on the device, and adds
 * a row to new_accounts only when neither refuses. Those rows are what later checks count, so a
 * refused attempt uses up no place.
 */
#include "server/AccountLimits.h"

#include <algorithm>

#include <fmt/format.h>

#include "server/SecureRandom.h"

namespace Server {
namespace {

// The `what` prefix keeps equal address and device strings from sharing a hash. An empty value
// stays empty, which Check takes as nothing to limit.
std::string Hashed(const char* what, const std::string& value) {
  return value.empty() ? std::string() : ToHex(Sha256(std::string(what) + ":" + value));
}

// Rounds up, so the stated wait is never too short: 7201 seconds reads "3 hours", 7199 reads "120
// minutes". Zero or less reads as 1 second.
std::string Wait(int64_t seconds) {
  if (seconds >= 7200) return fmt::format("{} hours", (seconds + 3599) / 3600);
  if (seconds >= 120) return fmt::format("{} minutes", (seconds + 59) / 60);
  return fmt::format("{} seconds", std::max<int64_t>(seconds, 1));
}

// Refusal when `hash` made `limit.accounts` accounts within the window before `nowMs`.
std::optional<WireError> Check(SqlConnection& db, const char* column, const char* whom, const std::string& hash,
                               const NewAccountLimit& limit, int64_t nowMs) {
  if (hash.empty()) return std::nullopt;
  // Two first logins from one address on two nodes must not both pass the last free place.
  db.Serialize(fmt::format("new accounts {} {}", column, hash));
  const int64_t since = nowMs - limit.windowSeconds * 1000;
  // The inner LIMIT stops counting at the cap, however many rows match. `column` is pasted into
  // the SQL, so pass only fixed names.
  const std::string sql = fmt::format(
      "SELECT COUNT(*) FROM (SELECT 1 FROM new_accounts WHERE {} = ?1 AND created_ms > ?2 LIMIT ?3) AS recent", column);
  if (db.QueryInt(sql, 0, hash, since, limit.accounts) < limit.accounts) return std::nullopt;
  // The oldest of those leaves the window first.
  const std::string oldestSql = fmt::format(
      "SELECT MIN(created_ms) FROM new_accounts WHERE {} = ?1 AND created_ms > ?2", column);
  const int64_t oldest = db.QueryInt(oldestSql, nowMs, hash, since);
  // Adding 999 rounds milliseconds up to whole seconds: 9500 ms left gives 10.
  WireError error{WireErrorKind::APIClientRequestRateLimitExceeded,
                  fmt::format("{} has made {} new accounts within {}; no more can be made from it for {} (an existing "
                              "account still logs in)",
                              whom, limit.accounts, Wait(limit.windowSeconds),
                              Wait((oldest + limit.windowSeconds * 1000 - nowMs + 999) / 1000))};
  error.details["CreateAccount"] = {error.message};
  return error;
}

}  // namespace

std::optional<WireError> CountNewAccount(SqlConnection& db, const AccountLimits& limits, const NewAccountOrigin& origin,
                                         const std::string& playFabId, int64_t nowMs) {
  const std::string address = Hashed("address", origin.address);
  const std::string device = Hashed("device", origin.deviceIdentity);
  if (auto refusal = Check(db, "address_hash", "This address", address, limits.perAddress, nowMs)) return refusal;
  if (auto refusal = Check(db, "device_hash", "This device", device, limits.perDevice, nowMs)) return refusal;
  db.Execute("INSERT INTO new_accounts(playfab_id, created_ms, address_hash, device_hash) VALUES (?1, ?2, ?3, ?4)",
             playFabId, nowMs, address, device);
  return std::nullopt;
}

}  // namespace Server
