#pragma once
// Where the game's authored data (levels, sounds, fonts, settings) is read from.
// Order: a root set by the app (--content-dir), else $RINGFALL_CONTENT_DIR, else the source
// tree's content/ folder the build was made from, so tests and tools find it from any folder.

#include <filesystem>
#include <string_view>

namespace Engine::Content {

std::filesystem::path Root();
void SetRoot(std::filesystem::path root);  // empty path: back to the default
// Root() / relative, e.g. Content::Path("levels.json").
std::filesystem::path Path(std::string_view relative);

}  // namespace Engine::Content
