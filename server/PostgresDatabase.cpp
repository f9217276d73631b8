#include "server/SqlDatabase.h"

namespace Server {

std::unique_ptr<Database> OpenPostgresDatabase(const std::string&, const std::vector<Migration>&, int) {
  throw DbError("this backend cannot open PostgreSQL databases yet");
}

}  // namespace Server
