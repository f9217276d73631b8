#pragma once
// The title's limits on new accounts (accountLimits in the title file): at most so many
// accounts made from one client address, and from one device identity, within a window. Made
// accounts are counted in the database (table new_accounts, under SHA-256 hashes of the
// address and the identity, never the plain values), in the login's own transaction, so a
// restart or another node over the same database counts the same. Logins of existing
// accounts are never limited.

#include <cstdint>
#include <optional>
#include <string>

#include "server/SqlDatabase.h"
#include "server/TitleConfig.h"
#include "server/WireError.h"

namespace Server {

// Where a login that may make an account comes from.
struct NewAccountOrigin {
  std::string address;         // the peer address the HTTP server saw; empty: not counted
  std::string deviceIdentity;  // CustomTags.DeviceIdentity of the login; empty: not counted
};

// Inside the login's transaction, before an account is made: a refusal
// (APIClientRequestRateLimitExceeded, errorDetails.CreateAccount) when a limit is reached;
// otherwise nothing, and the new account `playFabId` is counted.
std::optional<WireError> CountNewAccount(SqlConnection& db, const AccountLimits& limits, const NewAccountOrigin& origin,
                                         const std::string& playFabId, int64_t nowMs);

}  // namespace Server
