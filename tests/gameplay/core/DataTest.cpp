// The level data: the database's fetch, the loader's messages for broken files (file, level
// and ring named, the game still playable) and the input timeline's file format.

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "gameplay/InputTimeline.h"
#include "gameplay/LevelContentLoader.h"
#include "platform/runtime/Content.h"
#include "platform/runtime/Random.h"

namespace {

// Feeds JSON text to the level loader and checks both the database that comes back and the
// messages about what was refused. Good() is the shared starting point: the tests of valid data
// parse it as it stands, while the tests of broken data edit a copy and dump it back to text, so
// the loader sees only text. Fetching a level writes its drawn preset into the database, so the
// order of fetches and checks matters. The shipped levels are then held to rules of their own, and
// the input timeline is written, read back and fed malformed text.
nlohmann::json Good() {
  return nlohmann::json::parse(R"({
    "templates": [ { "name": "Classic 12", "segments": 12 }, { "name": "Wide 8", "segments": 8, "startAngle": 22.5 } ],
    "presets": [ { "name": "A", "start": "#ff0000", "end": "#0000ff", "cameraStart": "#000000", "cameraEnd": "#ffffff" },
                 { "name": "B", "start": [0, 1, 0], "end": [1, 1, 0], "cameraStart": "#102030", "cameraEnd": "#405060ff" } ],
    "levels": [ { "template": 0, "ringsFromTop": [ "000000000000", "0100", "2" ] },
                { "template": 1, "ringsFromTop": [ "00000000", "11110000" ] } ] })");
}

// The file lists rings from the top, and the database stores them from the bottom. The last string
// "2" therefore becomes ring 0 and the first, with twelve characters, ring 2. A string shorter
// than the template is kept at its own length: "0100" stays four bytes on a 12-segment template.
TEST(LevelData, LoadsRingsBottomFirstWithTheirTemplates) {
  LevelContent content = LevelContentLoader::Parse(Good().dump(), "good.json");
  ASSERT_TRUE(content.ok) << (content.errors.empty() ? "" : content.errors.front());
  LevelDatabase& db = *content.database;
  ASSERT_EQ(db.LevelCount(), 2);
  const Level& first = db.levels[0];
  ASSERT_EQ(first.RingCount(), 3);
  EXPECT_EQ(first.levelPlatformsData[0].data, std::vector<std::uint8_t>{2});
  EXPECT_EQ(first.levelPlatformsData[1].data, (std::vector<std::uint8_t>{0, 1, 0, 0}));
  EXPECT_EQ(first.levelPlatformsData[2].data.size(), 12u);
  ASSERT_NE(first.levelPlatformType, nullptr);
  EXPECT_EQ(first.levelPlatformType->name, "Classic 12");
  // Compared by address: a level points into the database's own template list, so that list must
  // not be moved or resized while levels are in use.
  EXPECT_EQ(db.levels[1].levelPlatformType, &db.levelPlatformTypes[1]);
  // The eight-digit colour "#405060ff" carries its alpha in the last pair, ff, which gives 1.0.
  // The six-digit "#102030" starts with red 0x10, so 16 / 255.
  EXPECT_EQ(db.levelColorPresets[1]->cameraEndColor.a, 1.0f);
  EXPECT_NEAR(db.levelColorPresets[1]->cameraStartColor.r, 0x10 / 255.0f, 1e-6f);
}

TEST(LevelData, GetLevelPastTheEndIsNoneAndChangesNothing) {
  LevelContent content = LevelContentLoader::Parse(Good().dump(), "good.json");
  LevelDatabase& db = *content.database;
  EXPECT_EQ(db.GetLevel(db.LevelCount()), nullptr);
  EXPECT_EQ(db.GetLevel(-1), nullptr);
  // A successful fetch sets the preset on the stored level, so these checks read db.levels
  // directly and must come before the fetch of the last level below.
  EXPECT_EQ(db.levels[0].levelColorPreset, nullptr);
  EXPECT_EQ(db.levels[1].levelColorPreset, nullptr);
  // With two levels the last valid index is 1. The result is the stored level itself, not a copy.
  EXPECT_EQ(db.GetLevel(db.LevelCount() - 1), &db.levels[1]);
}

TEST(LevelData, EveryFetchDrawsAPreset) {
  LevelContent content = LevelContentLoader::Parse(Good().dump(), "good.json");
  LevelDatabase& db = *content.database;
  // A fixed seed makes the fifty draws the same on each run, so the check that both presets turn
  // up cannot fail now and then.
  Engine::Random::InitState(11);
  bool sawA = false, sawB = false;
  for (int i = 0; i < 50; ++i) {
    const Level* level = db.GetLevel(0);
    sawA |= level->levelColorPreset == db.levelColorPresets[0];
    sawB |= level->levelColorPreset == db.levelColorPresets[1];
  }
  EXPECT_TRUE(sawA && sawB);
  // With one preset left, each draw has a single possible outcome. Level 1 receiving preset 0 also
  // shows that the preset does not follow the level's index.
  db.levelColorPresets.resize(1);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(db.GetLevel(1)->levelColorPreset, db.levelColorPresets[0]);
}

// One way to break the good data. Each text in mentions must appear in the first error reported,
// in any order, so an edit should cause one fault, or the expected message has to come first.
struct BadCase {
  const char* what;
  std::function<void(nlohmann::json&)> breakIt;
  std::vector<std::string> mentions;
};

// GoogleTest finds this by the argument's type, so it must stay in the same namespace as BadCase.
// Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const BadCase& test, std::ostream* out) { *out << test.what; }

class BadFiles : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadFiles, AreReportedWithPlaceAndRepaired) {
  // Good() parses afresh on each call, so one case's edit cannot leak into the next.
  nlohmann::json data = Good();
  GetParam().breakIt(data);
  LevelContent content = LevelContentLoader::Parse(data.dump(), "levels.json");
  EXPECT_FALSE(content.ok);
  ASSERT_FALSE(content.errors.empty());
  for (const std::string& needle : GetParam().mentions)
    EXPECT_NE(content.errors.front().find(needle), std::string::npos) << content.errors.front();
  // Still playable: a level, a template per level and a preset.
  LevelDatabase& db = *content.database;
  ASSERT_GE(db.LevelCount(), 1);
  EXPECT_FALSE(db.levelColorPresets.empty());
  // A repaired ring may be shorter than its template but never longer, since each byte needs a
  // segment.
  for (const Level& level : db.levels) {
    ASSERT_NE(level.levelPlatformType, nullptr);
    for (const LevelBytes& ring : level.levelPlatformsData)
      EXPECT_LE(static_cast<int>(ring.data.size()), level.levelPlatformType->elementsAmount);
  }
}

// Messages count levels and rings from one but templates and presets from zero: levels[1] is
// "level 2", presets[0] is "preset 0". The huge integers would look valid if cut to 32 bits:
// 4294967296 becomes 0, 4294967308 becomes 12 and 4294967316 becomes 20. So the range must be
// checked before narrowing, and the message must show the full number. Likewise 1e308 is finite as
// a double but too large for a float, while 1e30 fits in a float and needs a limit of its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadFiles,
    ::testing::Values(
        BadCase{"template index", [](nlohmann::json& d) { d["levels"][1]["template"] = 7; },
                {"levels.json", "level 2", "template index 7"}},
        BadCase{"empty presets", [](nlohmann::json& d) { d["presets"] = nlohmann::json::array(); },
                {"levels.json", "presets"}},
        BadCase{"long ring", [](nlohmann::json& d) { d["levels"][1]["ringsFromTop"][1] = "000000000"; },
                {"levels.json", "level 2", "ring 2 from the top", "9 bytes", "8 segments"}},
        BadCase{"bad character", [](nlohmann::json& d) { d["levels"][0]["ringsFromTop"][2] = "00x0"; },
                {"level 1", "ring 3 from the top"}},
        BadCase{"no levels", [](nlohmann::json& d) { d.erase("levels"); }, {"levels.json", "levels"}},
        BadCase{"bad colour", [](nlohmann::json& d) { d["presets"][0]["end"] = "blue"; }, {"preset 0", "end"}},
        BadCase{"bad template", [](nlohmann::json& d) { d["templates"][0]["segments"] = 1; },
                {"template 0", "segments"}},
        BadCase{"all-obstacle ring", [](nlohmann::json& d) { d["levels"][1]["ringsFromTop"][0] = "11111111"; },
                {"levels.json", "level 2", "ring 1 from the top", "every segment is an obstacle"}},
        BadCase{"200,000 rings",
                [](nlohmann::json& d) { d["levels"][0]["ringsFromTop"] = std::vector<std::string>(200000, "000000000000"); },
                {"levels.json", "level 1", "200000 rings", "1000 at most"}},
        BadCase{"template index 2^32", [](nlohmann::json& d) { d["levels"][1]["template"] = 4294967296ULL; },
                {"level 2", "template index 4294967296 does not exist"}},
        BadCase{"template index -2^32", [](nlohmann::json& d) { d["levels"][1]["template"] = -4294967296LL; },
                {"level 2", "template index -4294967296 does not exist"}},
        BadCase{"segments 2^32 + 12", [](nlohmann::json& d) { d["templates"][0]["segments"] = 4294967308ULL; },
                {"template 0", "\"segments\" is 4294967308"}},
        BadCase{"radius 1e308", [](nlohmann::json& d) { d["templates"][1]["outerRadius"] = 1e308; },
                {"template 1", "outerRadius", "1e+308"}},
        BadCase{"radius 1e30", [](nlohmann::json& d) { d["templates"][1]["outerRadius"] = 1e30; },
                {"template 1", "outerRadius", "wider than the view"}},
        BadCase{"tuning 1e308", [](nlohmann::json& d) { d["tuning"]["platformsRotationSpeed"] = 1e308; },
                {"levels.json", "tuning", "platformsRotationSpeed", "1e+308"}},
        BadCase{"tuning 1e30 seconds", [](nlohmann::json& d) { d["tuning"]["comboActiveTime"] = 1e30; },
                {"tuning", "comboActiveTime", "outside (0, 60] seconds"}},
        BadCase{"tuning 2^32 rings", [](nlohmann::json& d) { d["tuning"]["comboRequireColums"] = 4294967316ULL; },
                {"tuning", "comboRequireColums", "4294967316"}}));

// What the loader refused is named per level, and what stands in its place can be played and
// keeps the game's numbers sane.
TEST(LevelData, RefusedLevelsAreListedAndTheirStandInsArePlayable) {
  // The two added levels take indices 2 and 3 behind the two good ones. Good() has no "tuning", so
  // the assignment below creates it with three values out of range.
  nlohmann::json data = Good();
  data["levels"].push_back({{"template", 4294967296ULL}, {"ringsFromTop", {"11111111"}}});
  data["levels"].push_back({{"template", 0}, {"ringsFromTop", std::vector<std::string>(200000, "0")}});
  data["tuning"] = {{"playerFallTime", 1e308}, {"platformsRotationSpeed", -1e308}, {"comboStartColums", -4294967296LL}};
  LevelContent content = LevelContentLoader::Parse(data.dump(), "levels.json");
  EXPECT_FALSE(content.ok);
  std::vector<int> refused;
  refused.reserve(content.invalidLevels.size());
  for (const auto& [id, reason] : content.invalidLevels) refused.push_back(id);
  // The ids count from zero and are expected in ascending order, while the message for id 2 says
  // "level 3".
  EXPECT_EQ(refused, (std::vector<int>{2, 3}));
  EXPECT_NE(content.invalidLevels[2].find("level 3"), std::string::npos) << content.invalidLevels[2];
  const LevelDatabase& db = *content.database;
  // A refused level keeps its slot, so the levels after it do not change index.
  ASSERT_EQ(db.LevelCount(), 4);
  for (const Level& level : db.levels) EXPECT_LE(level.RingCount(), 1000);
  // The expected values come from a default-constructed ProjectData, so they follow its defaults.
  // Exact equality means a refused value falls back to the default and is not clamped to the
  // nearest limit.
  const ProjectData defaults;
  EXPECT_EQ(content.projectData->playerFallTime, defaults.playerFallTime);
  EXPECT_EQ(content.projectData->platformsRotationSpeed, defaults.platformsRotationSpeed);
  EXPECT_EQ(content.projectData->comboStartColums, defaults.comboStartColums);
  // -2147483648 is the smallest 32-bit integer, a usual result of forcing an oversized number into
  // an int. No message may quote it in place of what the file said.
  for (const std::string& error : content.errors) EXPECT_EQ(error.find("-2147483648"), std::string::npos) << error;
}

TEST(LevelData, UnreadableFilesNeverCrash) {
  // In turn: no text, cut-off JSON, a list at the top, a bare null, and an object whose "levels"
  // is not a list. Each must still yield exactly one level to play.
  for (const char* text : {"", "{", "[1, 2]", "null", "{\"levels\": 3}"}) {
    LevelContent content = LevelContentLoader::Parse(text, "broken.json");
    EXPECT_FALSE(content.ok) << text;
    EXPECT_NE(content.errors.front().find("broken.json"), std::string::npos);
    EXPECT_EQ(content.database->LevelCount(), 1);
  }
  LevelContent missing = LevelContentLoader::LoadFile("/nonexistent/levels.json");
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.errors.front().find("/nonexistent/levels.json"), std::string::npos);
}

TEST(LevelData, ShippedLevelsAreValidAndRamp) {
  LevelContent content = LevelContentLoader::LoadFile(Engine::Content::Path("levels.json"));
  // The streamed message is evaluated only when the assertion fails, so front() is not called on
  // the empty error list of a good load.
  ASSERT_TRUE(content.ok) << content.errors.front();
  const LevelDatabase& db = *content.database;
  // The checks below read up to index 29, so fewer than thirty levels would run past the end.
  ASSERT_GE(db.LevelCount(), 30);
  ASSERT_GE(db.levelPlatformTypes.size(), 2u);
  // Counts rings that hold at least one obstacle, not the obstacles themselves: a ring of 00110000
  // adds one, a ring of zeros adds nothing.
  auto obstacleRings = [&](int index) {
    int rings = 0;
    for (const LevelBytes& ring : db.levels[static_cast<std::size_t>(index)].levelPlatformsData)
      rings += std::count(ring.data.begin(), ring.data.end(), SEGMENT_OBSTACLE) > 0;
    return rings;
  };
  // Rising by tens of levels: taller towers. How hard each level is for a player is measured by
  // the level checker's ramp (--ramp, CI), not by its obstacle count.
  for (int from : {0, 10, 20})
    EXPECT_LT(db.levels[static_cast<std::size_t>(from)].RingCount(), db.levels[static_cast<std::size_t>(from + 9)].RingCount());
  EXPECT_LT(obstacleRings(0), obstacleRings(29));
  // Every level opens with clean rings (the first press is never punished) and ends on a clean
  // one (the win is a smash).
  for (const Level& level : db.levels) {
    // Four is the least height at which the three top rings and the bottom one are all different:
    // top is then 3, and the loop visits 3, 2, 1 and 0.
    ASSERT_GE(level.RingCount(), 4);
    const int top = level.RingCount() - 1;  // ring 0 is the bottom
    for (int ring : {top, top - 1, top - 2, 0})
      EXPECT_EQ(std::count(level.levelPlatformsData[static_cast<std::size_t>(ring)].data.begin(),
                           level.levelPlatformsData[static_cast<std::size_t>(ring)].data.end(), SEGMENT_OBSTACLE),
                0)
          << "level index " << (&level - db.levels.data()) << ", ring " << ring;
  }
}

TEST(InputTimelineFile, RoundTripsAndRejectsBrokenFiles) {
  InputTimeline timeline;
  timeline.seed = 987654321;
  timeline.fixedDelta = 0.02;
  timeline.BeginPlay(3, 12);
  timeline.Add(9, true);
  timeline.Add(30, false);
  // The second play starts again at 9 although the first had reached 30, so the rule against going
  // backwards holds within one play and not across the file.
  timeline.BeginPlay(4, 40);
  timeline.Add(9, true);
  std::string error;
  auto parsed = InputTimeline::Parse(timeline.ToText(), "run.txt", &error);
  ASSERT_TRUE(parsed) << error;
  EXPECT_EQ(*parsed, timeline);

  // The same timeline goes through a real file, so Save and Load are checked as well as the text
  // format.
  const auto file = std::filesystem::temp_directory_path() / "ringfall-core-timeline.txt";
  ASSERT_TRUE(timeline.Save(file, &error)) << error;
  auto loaded = InputTimeline::Load(file, &error);
  ASSERT_TRUE(loaded) << error;
  EXPECT_EQ(*loaded, timeline);
  std::filesystem::remove(file);

  struct Broken {
    const char* text;
    const char* mentions;
  };
  for (const Broken& b : {Broken{"", "run.txt:1"}, Broken{"hello\n", "not an input timeline"},
                          Broken{"ringfall-input 3\n", "version 3"}, Broken{"ringfall-input 1\ndown 3\n", "run.txt:2"},
                          Broken{"ringfall-input 1\nplay 0\ndown 9\nup 5\n", "backwards"},
                          Broken{"ringfall-input 1\nplay 0\njump 9\n", "unknown item"},
                          Broken{"ringfall-input 1\nfixed-delta 0\n", "fixed-delta"}}) {
    // Cleared so that a message left by the previous case cannot satisfy the search below.
    error.clear();
    EXPECT_FALSE(InputTimeline::Parse(b.text, "run.txt", &error)) << b.text;
    EXPECT_NE(error.find(b.mentions), std::string::npos) << error;
  }
  EXPECT_FALSE(InputTimeline::Load("/nonexistent/run.txt", &error));
  EXPECT_NE(error.find("/nonexistent/run.txt"), std::string::npos);
}

}  // namespace
