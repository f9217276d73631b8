#pragma once
// Operator commands over whole stores (ringfall-backend migrate / copy / grant).

#include <ostream>
#include <string>

#include "server/BackendStore.h"

namespace Server {

// Brings the store to the current schema; prints the version before and after.
bool MigrateStore(const StoreLocation& location, std::ostream& out, std::string& error);

// Copies every table of the SQLite store in `dataDir` into the PostgreSQL database at `url`
// (migrated first), in one transaction on each side: the copy is of one committed state of
// the file, and it lands whole or not at all. The target must hold no accounts yet; the file
// is not changed beyond bringing it to the current schema.
bool CopySqliteToPostgres(const std::filesystem::path& dataDir, const std::string& url, std::ostream& out,
                          std::string& error);

// Credits `amount` of the title's coin currency to an existing player: one ledger row with the
// call OPERATOR_GRANT_CALL, the source OPERATOR_SOURCE and `reason` as its note, in one
// transaction (safe while a backend serves). Refused with `error` and no change for an unknown
// player, an amount outside 1..MAX_OPERATOR_GRANT, a balance that would pass the 32-bit range,
// or a reason that is empty, longer than MAX_REASON_LENGTH or holds control characters.
inline constexpr const char* OPERATOR_GRANT_CALL = "OperatorGrant";
inline constexpr const char* OPERATOR_SOURCE = "operator";
inline constexpr const char* OPERATOR_PROOF = "operator";  // the grant's proof: its coins are proven
inline constexpr int64_t MAX_OPERATOR_GRANT = 1'000'000;
inline constexpr std::size_t MAX_REASON_LENGTH = 300;
bool GrantAsOperator(const StoreLocation& location, const TitleConfig& title, const std::string& playFabId,
                     int64_t amount, const std::string& reason, std::ostream& out, std::string& error,
                     const BackendClock& clock = SystemClockMs);

}  // namespace Server
