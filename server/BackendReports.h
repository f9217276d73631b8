#pragma once
// Read-only reports over a backend database for operators (ringfall-backend players / ledger).
// A SQLite file is opened read-only, so they are safe while a backend is serving from it; on
// PostgreSQL they read committed data like any other node.

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "server/BackendStore.h"
#include "server/SqlDatabase.h"

namespace Server {

// A connection to an existing store for reading, or null with `error` set (no file, no
// connection).
std::unique_ptr<SqlConnection> OpenStoreForReading(const StoreLocation& location, std::string& error);
// The schema step that added the ledger's notes (an operator's reason): a store of an older
// schema, read by a report without migrating, has none.
int OperatorNotesSchemaVersion();

// One line per account: PlayFabId, creation time, CO and RS balances.
bool PrintPlayers(const StoreLocation& location, std::ostream& out, std::string& error);
// One line per balance change of the player: time, currency, delta, balance after, call,
// source, idempotency key (and item for purchases).
bool PrintLedger(const StoreLocation& location, const std::string& playFabId, std::ostream& out,
                 std::string& error);

}  // namespace Server
