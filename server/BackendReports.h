#pragma once
// Read-only reports over a backend database for operators (ringfall-backend players / ledger).
// They open the file read-only, so they are safe while a backend is serving from it.

#include <filesystem>
#include <ostream>
#include <string>

namespace Server {

// One line per account: PlayFabId, creation time, CO and RS balances.
bool PrintPlayers(const std::filesystem::path& dataDir, std::ostream& out, std::string& error);
// One line per balance change of the player: time, currency, delta, balance after, call,
// source, idempotency key (and item for purchases).
bool PrintLedger(const std::filesystem::path& dataDir, const std::string& playFabId, std::ostream& out,
                 std::string& error);

}  // namespace Server
