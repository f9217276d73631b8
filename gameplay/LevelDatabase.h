#pragma once
// All levels in play order (a level's id is its index; the number shown is id + 1), the ring
// templates they reference by index and the colour presets drawn at every fetch.
//
// The database is read-only during play with two exceptions: Init links every level to its
// template once, and GetLevel writes a freshly drawn colour preset into the fetched level.

#include <memory>
#include <vector>

#include "gameplay/DataAsset.h"
#include "gameplay/Level.h"

class LevelDatabase : public Corvane::DataAsset, public Corvane::IInitialized {
 public:
  std::vector<Level> levels;
  std::vector<LevelPlatformType> levelPlatformTypes;
  std::vector<std::shared_ptr<LevelColorPreset>> levelColorPresets;

  // Links each level to levelPlatformTypes[levelPlatformTypeID] (null when out of range; the
  // loader has already reported such a level).
  void Init() override;

  // Level `id` with a colour preset drawn uniformly from [0, preset count), or null when `id`
  // is past the last level (nothing changes then). Negative ids also give null.
  Level* GetLevel(int id);

  int LevelCount() const { return static_cast<int>(levels.size()); }
};
