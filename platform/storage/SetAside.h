#pragma once
// Names for local files that had to be set aside (a damaged store, a damaged device id): kept
// next to the original for a person to look at, and never over an earlier kept copy.

#include <filesystem>
#include <string>

namespace Engine {

// "<file>.<tag>-<local time as YYYYmmdd-HHMMSS>", with "-2", "-3", ... added while that name
// is taken.
std::filesystem::path FreeSetAsidePath(const std::filesystem::path& file, const std::string& tag);

}  // namespace Engine
