#pragma once
// The data a tower is built from: one byte array per ring, one byte per segment.
//   0 normal segment (breakable, default material tinted with the ring's colour, "Untagged")
//   1 obstacle segment (obstacle material, no tint, "Obstacle")
//   anything else: the segment is left as the template or its previous use made it.
// Ring index 0 is the bottom ring; the last index is the top ring, where the ball starts.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "gameplay/DataAsset.h"
#include "platform/runtime/Prefab.h"

// Segment byte values.
inline constexpr std::uint8_t SEGMENT_NORMAL = 0;
inline constexpr std::uint8_t SEGMENT_OBSTACLE = 1;

struct LevelBytes {
  // One byte per segment of the ring template's ordered segment list; may be shorter than the
  // list (the rest keep their state), never longer.
  std::vector<std::uint8_t> data;

  LevelBytes() = default;
  explicit LevelBytes(std::vector<std::uint8_t> data) : data(std::move(data)) {}
};

// A ring template: the object every ring of a level is instantiated from (a Platforms component
// on its root, the segments as its children).
struct LevelPlatformType {
  std::string name;         // for designers
  int elementsAmount = 0;   // segment count; informational
  Engine::PrefabRef prefab;
};

// Colours of one look of a level, RGBA in 0..1.
struct LevelColorPreset : Corvane::DataAsset {
  glm::vec4 startColor{1.0f};        // rings near the top of the tower
  glm::vec4 endColor{1.0f};          // the bottom ring
  glm::vec4 cameraStartColor{1.0f};  // first background colour and the camera's clear colour
  glm::vec4 cameraEndColor{1.0f};    // second background colour
  std::string name;                  // for designers
};

struct Level {
  int levelPlatformTypeID = 0;
  std::vector<LevelBytes> levelPlatformsData;  // index 0: bottom ring
  // Filled by LevelDatabase::Init; points into the database's template list.
  const LevelPlatformType* levelPlatformType = nullptr;
  // Overwritten by every LevelDatabase::GetLevel of this level.
  std::shared_ptr<LevelColorPreset> levelColorPreset;

  int RingCount() const { return static_cast<int>(levelPlatformsData.size()); }
};
