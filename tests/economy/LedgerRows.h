#pragma once
// The backend's ledger rows of one player, read straight from the local backend's SQLite
// file: what the end-to-end and reward tests check every credit against.

#include <sqlite3.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace EconomyTest {

struct LedgerRow {
  std::string currency;
  long long delta = 0;
  std::string source;
  bool operator==(const LedgerRow&) const = default;
  friend void PrintTo(const LedgerRow& row, std::ostream* out) {
    *out << row.currency << " " << row.delta << " (" << row.source << ")";
  }
};

inline std::vector<LedgerRow> Ledger(const std::filesystem::path& dataDir, const std::string& playFabId) {
  std::vector<LedgerRow> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2((dataDir / "backend.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    const char* sql = "SELECT currency, delta, source FROM ledger WHERE playfab_id = ?1 ORDER BY id";
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(stmt, 1, playFabId.c_str(), -1, SQLITE_TRANSIENT);
      while (sqlite3_step(stmt) == SQLITE_ROW)
        rows.push_back({reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), sqlite3_column_int64(stmt, 1),
                        reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2))});
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return rows;
}

// The coins of the player's balance that proven grants paid (-1 when there is no balance row).
inline long long ProvenCoins(const std::filesystem::path& dataDir, const std::string& playFabId) {
  long long proven = -1;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2((dataDir / "backend.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    const char* sql = "SELECT proven FROM balances WHERE playfab_id = ?1 AND currency = 'CO'";
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(stmt, 1, playFabId.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(stmt) == SQLITE_ROW) proven = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return proven;
}

}  // namespace EconomyTest
