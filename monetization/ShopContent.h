#pragma once
// The shop's authored content, read from data files (content/shop/skins.json and effects.json):
// the ball skins with their meshes, materials and trail gradients, the smash effects with their
// burst variants, and the ball's own burst. The files' fields are described in their "about"
// line and in content/shop/README.md.
//
// A file that cannot be read, or an entry that breaks a rule (a missing id, a second default, a
// cost that is not a positive whole number, an unknown mesh...), is reported with the entry's
// id and the field to fix; the entry is left out and the rest of the shop works.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "monetization/Explosion.h"
#include "monetization/Skin.h"
#include "platform/runtime/Prefab.h"

namespace ShopContent {

inline constexpr const char* SKINS_FILE = "shop/skins.json";
inline constexpr const char* EFFECTS_FILE = "shop/effects.json";

struct Catalogue {
  std::vector<std::shared_ptr<const Skin>> skins;
  std::vector<std::shared_ptr<const Explosion>> explosions;
  Engine::PrefabRef playerBurst;  // the ball's own burst (null when the file lacks it)
};

// Both files under the content root; every problem is logged with the prefix "[Shop]".
std::shared_ptr<const Catalogue> Shipped();
Catalogue Load(const std::filesystem::path& skinsFile, const std::filesystem::path& effectsFile,
               std::vector<std::string>& problems);

std::vector<std::shared_ptr<const Skin>> ParseSkins(const nlohmann::json& file, std::vector<std::string>& problems);
std::vector<std::shared_ptr<const Explosion>> ParseExplosions(const nlohmann::json& file,
                                                              std::vector<std::string>& problems);
// One burst: {"systems": [parent, child...], "sound": {...}}; null (and a problem) when invalid.
Engine::PrefabRef ParseBurst(const nlohmann::json& burst, const std::string& name, std::vector<std::string>& problems);

}  // namespace ShopContent
