#pragma once
// Operator commands over whole stores (ringfall-backend migrate / copy).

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

}  // namespace Server
