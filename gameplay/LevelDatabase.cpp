/*
 * Links levels to their templates and hands them out by id, with colours drawn again on each
 * fetch.
 */
#include "gameplay/LevelDatabase.h"

#include "platform/runtime/Log.h"
#include "platform/runtime/Random.h"

void LevelDatabase::Init() {
  for (Level& level : levels) {
    const int id = level.levelPlatformTypeID;
    // This points into levelPlatformTypes, so Init must run after that vector is complete; growing
    // it later could leave the links dangling.
    level.levelPlatformType =
        id >= 0 && id < static_cast<int>(levelPlatformTypes.size()) ? &levelPlatformTypes[static_cast<std::size_t>(id)]
                                                                     : nullptr;
  }
}

Level* LevelDatabase::GetLevel(int id) {
  if (id < 0 || id >= LevelCount()) return nullptr;
  Level& level = levels[static_cast<std::size_t>(id)];
  const int presets = static_cast<int>(levelColorPresets.size());
  if (presets == 0) {
    // Bad data (the loader reports it): keep whatever preset the level had.
    Engine::Log::Error("[LevelDatabase] No colour presets: the level keeps its colours.");
    return &level;
  }
  // Overwrites the preset from any earlier fetch of this level.
  level.levelColorPreset = levelColorPresets[static_cast<std::size_t>(Engine::Random::Range(0, presets))];
  return &level;
}
