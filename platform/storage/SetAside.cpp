/*
 * Builds a timestamped name beside a given file that was not in use when checked; nothing is
 * renamed or created here.
 */
#include "platform/storage/SetAside.h"

#include <ctime>
#include <system_error>

namespace Engine {

std::filesystem::path FreeSetAsidePath(const std::filesystem::path& file, const std::string& tag) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = file.string() + "." + tag + "-" + stamp;
  std::filesystem::path target = base;
  std::error_code error;
  // When exists() reports an error it returns false, so the loop ends with the current name.
  for (int attempt = 1; std::filesystem::exists(target, error); ++attempt)
    target = base + "-" + std::to_string(attempt);
  return target;
}

}  // namespace Engine
