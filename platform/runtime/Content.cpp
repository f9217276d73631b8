/*
 * Resolves content paths against a root worked out afresh on each call, so SetRoot affects later
 * lookups only.
 */
#include "platform/runtime/Content.h"

#include <cstdlib>

namespace Engine::Content {

namespace {
std::filesystem::path& Override() {
  static std::filesystem::path root;
  return root;
}
}  // namespace

std::filesystem::path Root() {
  if (!Override().empty()) return Override();
  // A variable set to an empty string counts as unset.
  if (const char* env = std::getenv("RINGFALL_CONTENT_DIR"); env && *env) return env;
  return std::filesystem::path(RINGFALL_SOURCE_DIR) / "content";
}

void SetRoot(std::filesystem::path root) { Override() = std::move(root); }

std::filesystem::path Path(std::string_view relative) { return Root() / std::filesystem::path(relative); }

}  // namespace Engine::Content
