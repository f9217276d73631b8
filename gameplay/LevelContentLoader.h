#pragma once
// Reads the level database and the tuning asset from a designer-editable JSON file
// (content/levels.json). Never throws and never crashes on bad data: every problem becomes a
// message naming the file, the level and the ring, the data is repaired so that the game can
// still run (bad template index -> template 0, over-long ring -> cut to its template, more
// rings than a level can hold or none -> a gentle stand-in level, absurd tuning -> the default, no preset -> a plain preset, no level -> one
// gentle fallback level), `ok` is false, and levels whose own data was refused are listed in
// `invalidLevels` (also a level with a ring that is all obstacles, which no press can break;
// that ring is kept as written).
//
// File layout (see content/levels.json):
//   { "tuning":   { "comboStartColums": 2, ... },
//     "templates": [ { "name": "Classic 12", "segments": 12, "innerRadius": 0.5, ... } ],
//     "presets":  [ { "name": "Sunset", "start": "#ffb347", "end": "#ff5e62",
//                     "cameraStart": "#2b1055", "cameraEnd": "#7597de" } ],
//     "levels":   [ { "template": 0, "ringsFromTop": [ "000000000000", "000110000000", ... ] } ] }
// A ring string has one character per segment: '0' normal, '1' obstacle, '2'..'9' leave the
// segment as it is, '.' is the same as '0'. "ringsFromTop" lists the rings as the ball meets
// them; the database stores them bottom first (index 0 = bottom ring).

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gameplay/LevelDatabase.h"
#include "gameplay/ProjectData.h"
#include "gameplay/RingTemplate.h"
#include "platform/render/Material.h"

struct LevelContent {
  std::shared_ptr<LevelDatabase> database;
  std::shared_ptr<ProjectData> projectData;
  std::vector<RingTemplateShape> shapes;  // one per entry of database->levelPlatformTypes
  std::vector<std::string> errors;        // each names file, level and ring where it applies
  // Levels (by id, 0-based) whose own data was refused, with the first reason: their place
  // holds a repaired or stand-in level, which is not the level as authored.
  std::map<int, std::string> invalidLevels;
  bool ok = false;
};

namespace LevelContentLoader {
// `ringMaterial` is what the ring templates' segments show before their first Init.
LevelContent LoadFile(const std::filesystem::path& file, std::shared_ptr<Engine::Material> ringMaterial = nullptr);
LevelContent Parse(std::string_view json, std::string_view fileName,
                   std::shared_ptr<Engine::Material> ringMaterial = nullptr);
// The shipped content (Engine::Content::Path("levels.json")), loaded once and shared; errors
// are logged with the "[LevelDatabase]" prefix.
const LevelContent& Shipped();
// Forgets the shared copy (tests that switch content folders).
void ResetShipped();
// Makes Shipped() read `file` instead (the level checker checks the file it is given); an
// empty path goes back to the content folder's levels.json. Forgets the shared copy.
void SetShippedFile(std::filesystem::path file);
}  // namespace LevelContentLoader
