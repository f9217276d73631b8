/*
 * Turns the JSON text of the level database into a LevelContent with at least one template, preset
 * and level: problems are collected as messages, and fallbacks take the place of unusable data.
 * LoadFile reads a file and calls Parse, which runs the readers for tuning, templates, presets and
 * levels in that order, because levels need the segment counts of the templates. Shipped keeps one
 * loaded content for the process and logs its messages; SetShippedFile picks another file and
 * drops the kept content.
 */
#include "gameplay/LevelContentLoader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/runtime/Content.h"
#include "platform/runtime/Log.h"

namespace {

using Json = nlohmann::json;

// Far beyond any designed level (the shipped ones hold up to about 120 rings), and small
// enough that a slip of the keyboard cannot make the game build a tower it cannot hold.
constexpr int MAX_RINGS_PER_LEVEL = 1000;
// Rings wider than this leave the portrait view.
constexpr float MAX_RING_RADIUS = 10.0f;

struct Context {
  std::string file;
  std::vector<std::string>& errors;
  void Error(std::string message) { errors.push_back(fmt::format("{}: {}", file, message)); }
};

// "#rrggbb" or "#rrggbbaa", or [r, g, b(, a)] in 0..1.
bool ParseColor(const Json& value, glm::vec4& out) {
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return false;
    // Built in a local, so out keeps its old value when a later digit is bad. Alpha stays 1 when
    // the text has only six digits.
    glm::vec4 color{1.0f};
    // Steps over digit pairs, shifted by one for the '#': in "#ff8800", i = 0 reads "ff" (255, red
    // 1.0), i = 2 reads "88" (136, green 0.533) and i = 4 reads "00" (blue 0). At i = 6 the
    // seven-character form ends, while the nine-character form reads alpha.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
      unsigned byte = 0;
      for (std::size_t k = 1; k <= 2; ++k) {
        const char c = text[i + k];
        unsigned digit;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else return false;
        byte = byte * 16 + digit;
      }
      color[static_cast<int>(i / 2)] = static_cast<float>(byte) / 255.0f;
    }
    out = color;
    return true;
  }
  if (value.is_array() && (value.size() == 3 || value.size() == 4)) {
    glm::vec4 color{1.0f};
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (!value[i].is_number()) return false;
      const float channel = value[i].get<float>();
      if (!(channel >= 0.0f && channel <= 1.0f)) return false;
      color[static_cast<int>(i)] = channel;
    }
    out = color;
    return true;
  }
  return false;
}

// Whole numbers are read as what the JSON says and checked against the target's range before
// they are narrowed, so 4294967296 is refused as itself instead of turning into 0; messages
// print the number as the file has it.
template <typename T>
void ReadNumber(const Json& object, const char* key, T& out, Context& context, const std::string& where) {
  // An absent key is no error: out keeps the default it came with. The test must stay before the
  // lookup, because operator[] on a const JSON object is undefined for a missing key.
  if (!object.contains(key)) return;
  const Json& value = object[key];
  // bool has to be tested first, since it also counts as an integral type and would then be
  // expected to be a number.
  if constexpr (std::is_same_v<T, bool>) {
    if (value.is_boolean()) out = value.get<bool>();
    else context.Error(fmt::format("{}: \"{}\" must be true or false", where, key));
  } else if constexpr (std::is_integral_v<T>) {
    // 2.0 is refused, as the parser stores it as floating point. Non-negative whole numbers are
    // stored unsigned and negative ones signed, hence the two comparisons below: 3000000000 for an
    // int exceeds 2147483647, is reported, and leaves out as it was.
    if (!value.is_number_integer()) {
      context.Error(fmt::format("{}: \"{}\" must be a whole number", where, key));
    } else if (value.is_number_unsigned() ? value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<T>::max())
                                          : value.get<std::int64_t>() < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                                                value.get<std::int64_t>() > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
      context.Error(fmt::format("{}: \"{}\" is {}, far out of range", where, key, value.dump()));
    } else {
      out = value.get<T>();
    }
  } else {
    // A double beyond the float range would not narrow to a number at all.
    const double number = value.is_number() ? value.get<double>() : 0.0;
    if (!value.is_number()) context.Error(fmt::format("{}: \"{}\" must be a number", where, key));
    else if (!std::isfinite(number) || std::fabs(number) > static_cast<double>(std::numeric_limits<float>::max()))
      context.Error(fmt::format("{}: \"{}\" is {}, far out of range", where, key, value.dump()));
    else out = static_cast<T>(number);
  }
}

// ReadNumber refuses wrong types and leaves the default, then keep tests the range of what was
// read. A bad field costs only itself; the other fields of the object still apply.
void ReadTuning(const Json& root, ProjectData& data, Context& context) {
  if (!root.contains("tuning")) return;
  const Json& tuning = root["tuning"];
  if (!tuning.is_object()) {
    context.Error("\"tuning\" must be an object; the default tuning is used");
    return;
  }
  ProjectData read = data;
  ReadNumber(tuning, "isOrthographicCamera", read.isOrthographicCamera, context, "tuning");
  ReadNumber(tuning, "comboStartColums", read.comboStartColums, context, "tuning");
  ReadNumber(tuning, "comboRequireColums", read.comboRequireColums, context, "tuning");
  ReadNumber(tuning, "comboActiveTime", read.comboActiveTime, context, "tuning");
  ReadNumber(tuning, "platformsRotationSpeed", read.platformsRotationSpeed, context, "tuning");
  ReadNumber(tuning, "playerFallTime", read.playerFallTime, context, "tuning");
  ReadNumber(tuning, "playerSafeTime", read.playerSafeTime, context, "tuning");
  // Ranges wide enough for any design, narrow enough that a slip of the keyboard (1e308, a
  // spin of a million degrees per second) is caught here instead of breaking the play.
  const ProjectData defaults;
  // The caller works out valid, so one lambda serves int and float fields. The message must be
  // built before the field is overwritten, as it quotes the refused value: a comboRequireColums of
  // 0 is reported as 0 and then becomes the default.
  auto keep = [&](bool valid, auto& field, auto fallback, const char* key, const char* range) {
    if (valid) return;
    context.Error(fmt::format("tuning: \"{}\" is {}, outside {}; the default {} is used", key, field, range, fallback));
    field = fallback;
  };
  keep(read.comboStartColums >= 0 && read.comboStartColums <= MAX_RINGS_PER_LEVEL, read.comboStartColums,
       defaults.comboStartColums, "comboStartColums", "0..1000");
  keep(read.comboRequireColums >= 1 && read.comboRequireColums <= MAX_RINGS_PER_LEVEL, read.comboRequireColums,
       defaults.comboRequireColums, "comboRequireColums", "1..1000");
  keep(read.comboActiveTime > 0.0f && read.comboActiveTime <= 60.0f, read.comboActiveTime, defaults.comboActiveTime,
       "comboActiveTime", "(0, 60] seconds");
  keep(std::fabs(read.platformsRotationSpeed) <= 3600.0f, read.platformsRotationSpeed, defaults.platformsRotationSpeed,
       "platformsRotationSpeed", "-3600..3600 degrees per second");
  keep(read.playerFallTime > 0.0f && read.playerFallTime <= 5.0f, read.playerFallTime, defaults.playerFallTime,
       "playerFallTime", "(0, 5] seconds");
  keep(read.playerSafeTime >= 0.0f && read.playerSafeTime <= 5.0f, read.playerSafeTime, defaults.playerSafeTime,
       "playerSafeTime", "0..5 seconds");
  data = read;
}

// Keeps shapes and levelPlatformTypes the same length and in the same order. A broken entry is
// replaced, not skipped, because levels name their template by index and a gap would shift the
// later ones.
void ReadTemplates(const Json& root, LevelContent& content, Context& context,
                   const std::shared_ptr<Engine::Material>& material) {
  const Json* list = root.contains("templates") ? &root["templates"] : nullptr;
  if (!list || !list->is_array() || list->empty()) {
    context.Error("\"templates\" must be a non-empty list of ring templates; a plain 12-segment ring is used");
  } else {
    for (std::size_t i = 0; i < list->size(); ++i) {
      const Json& entry = (*list)[i];
      const std::string where = fmt::format("template {}", i);
      RingTemplateShape shape;
      if (!entry.is_object()) {
        context.Error(where + ": must be an object; a plain 12-segment ring is used");
      } else {
        if (entry.contains("name") && entry["name"].is_string()) shape.name = entry["name"].get<std::string>();
        ReadNumber(entry, "segments", shape.segments, context, where);
        ReadNumber(entry, "innerRadius", shape.innerRadius, context, where);
        ReadNumber(entry, "outerRadius", shape.outerRadius, context, where);
        ReadNumber(entry, "height", shape.height, context, where);
        ReadNumber(entry, "startAngle", shape.startAngle, context, where);
        ReadNumber(entry, "gapDegrees", shape.gapDegrees, context, where);
        std::string problem = ValidateRingShape(shape);
        if (problem.empty() && !(shape.outerRadius <= MAX_RING_RADIUS))
          problem = fmt::format("outerRadius {} is wider than the view ({} at most)", shape.outerRadius, MAX_RING_RADIUS);
        if (problem.empty() && !(std::fabs(shape.startAngle) <= 360.0f))
          problem = fmt::format("startAngle {} is outside -360..360", shape.startAngle);
        if (!problem.empty()) {
          context.Error(fmt::format("{} (\"{}\"): {}; a plain 12-segment ring is used", where, shape.name, problem));
          // The reset would wipe the authored name, which a later message about a ring that is too
          // long quotes, so it is carried over.
          std::string name = shape.name;
          shape = RingTemplateShape{};
          shape.name = name;
        }
      }
      content.shapes.push_back(shape);
    }
  }
  // From here on there is at least one shape, which ReadLevels relies on when it falls back to
  // template 0.
  if (content.shapes.empty()) content.shapes.push_back(RingTemplateShape{});
  for (const RingTemplateShape& shape : content.shapes)
    content.database->levelPlatformTypes.push_back({shape.name, shape.segments, MakeRingPrefab(shape, material)});
}

// Unlike a template, a bad preset is dropped, not replaced: ReadLevels takes no preset index from
// the file, so no reference can shift. An entry is added only when its four colours are good.
void ReadPresets(const Json& root, LevelContent& content, Context& context) {
  const Json* list = root.contains("presets") ? &root["presets"] : nullptr;
  if (!list || !list->is_array() || list->empty()) {
    context.Error("\"presets\" is empty: every level needs at least one colour preset; a plain one is used");
  } else {
    for (std::size_t i = 0; i < list->size(); ++i) {
      const Json& entry = (*list)[i];
      auto preset = std::make_shared<LevelColorPreset>();
      const std::string where = fmt::format("preset {}", i);
      if (!entry.is_object()) {
        context.Error(where + ": must be an object; skipped");
        continue;
      }
      if (entry.contains("name") && entry["name"].is_string()) preset->name = entry["name"].get<std::string>();
      bool good = true;
      const std::pair<const char*, glm::vec4*> fields[] = {{"start", &preset->startColor},
                                                           {"end", &preset->endColor},
                                                           {"cameraStart", &preset->cameraStartColor},
                                                           {"cameraEnd", &preset->cameraEndColor}};
      for (const auto& [key, target] : fields) {
        if (!entry.contains(key) || !ParseColor(entry[key], *target)) {
          context.Error(fmt::format("{} (\"{}\"): \"{}\" must be a colour like \"#ff8800\" or [1, 0.5, 0]; skipped",
                                    where, preset->name, key));
          good = false;
          break;
        }
      }
      if (good) content.database->levelColorPresets.push_back(preset);
    }
    if (content.database->levelColorPresets.empty())
      context.Error("no usable colour preset in \"presets\"; a plain one is used");
  }
  if (content.database->levelColorPresets.empty()) {
    auto plain = std::make_shared<LevelColorPreset>();
    plain->name = "Plain";
    plain->startColor = {0.95f, 0.55f, 0.35f, 1.0f};
    plain->endColor = {0.55f, 0.3f, 0.75f, 1.0f};
    plain->cameraStartColor = {0.16f, 0.18f, 0.3f, 1.0f};
    plain->cameraEndColor = {0.45f, 0.5f, 0.7f, 1.0f};
    content.database->levelColorPresets.push_back(plain);
  }
}

// Ten easy rings: what stands in for a level whose own rings cannot be used.
std::vector<LevelBytes> GentleRings(int segments) {
  std::vector<LevelBytes> rings;
  // Rings 1, 4 and 7 get a single obstacle, so the bottom ring (0) and the top ring (9), where the
  // ball starts, are all normal. The write to bytes[0] needs segments to be at least 1.
  for (int i = 0; i < 10; ++i) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(segments), SEGMENT_NORMAL);
    if (i % 3 == 1) bytes[0] = SEGMENT_OBSTACLE;
    rings.emplace_back(std::move(bytes));
  }
  return rings;
}

// Each list entry yields one level, even a refused one, so a level's index is its place in the
// file and matches the ids in invalidLevels. Messages count from 1 instead: "level 3" is id 2.
void ReadLevels(const Json& root, LevelContent& content, Context& context) {
  const Json* list = root.contains("levels") ? &root["levels"] : nullptr;
  const int templates = static_cast<int>(content.database->levelPlatformTypes.size());
  if (!list || !list->is_array() || list->empty()) {
    context.Error("\"levels\" must be a non-empty list; one gentle fallback level is used");
  } else {
    for (std::size_t i = 0; i < list->size(); ++i) {
      const Json& entry = (*list)[i];
      const std::string where = fmt::format("level {}", i + 1);
      const int id = static_cast<int>(i);
      // A problem in a level's own data: reported, and the level marked as not playable as authored.
      auto refuse = [&](std::string message) {
        // message is copied here first, because the next line moves it away.
        content.invalidLevels.emplace(id, message);
        context.Error(std::move(message));
      };
      Level level;
      if (!entry.is_object()) {
        refuse(where + ": must be an object; a gentle stand-in level is used");
      } else {
        if (!entry.contains("template") || !entry["template"].is_number_integer()) {
          refuse(where + ": \"template\" must be a template index; template 0 is used");
        } else {
          // Compared as the file's number: a cast first would make 4294967296 read as 0.
          const Json& id = entry["template"];
          // With 3 templates, 0 to 2 pass, while 3, -1 and 4294967296 are refused, so the
          // narrowing to int below cannot change the value.
          const bool exists = id.is_number_unsigned() ? id.get<std::uint64_t>() < static_cast<std::uint64_t>(templates)
                                                      : id.get<std::int64_t>() >= 0 && id.get<std::int64_t>() < templates;
          if (!exists) {
            refuse(fmt::format("{}: template index {} does not exist (there are {} templates); template 0 is used",
                               where, id.dump(), templates));
          } else {
            level.levelPlatformTypeID = id.get<int>();
          }
        }
        // The index is in range: it is either 0, which ReadTemplates provides, or was just checked
        // against the number of templates, which equals the number of shapes.
        const int segments = content.shapes[static_cast<std::size_t>(level.levelPlatformTypeID)].segments;
        const Json* rings = entry.contains("ringsFromTop") ? &entry["ringsFromTop"] : nullptr;
        // The first two branches leave levelPlatformsData empty, which further down is the signal
        // to fill in the gentle rings.
        if (!rings || !rings->is_array() || rings->empty()) {
          refuse(where + ": \"ringsFromTop\" must be a non-empty list of ring strings");
        } else if (rings->size() > static_cast<std::size_t>(MAX_RINGS_PER_LEVEL)) {
          refuse(fmt::format("{}: {} rings, more than a level can hold ({} at most); a gentle stand-in level is used",
                             where, rings->size(), MAX_RINGS_PER_LEVEL));
        } else {
          const int count = static_cast<int>(rings->size());
          level.levelPlatformsData.resize(static_cast<std::size_t>(count));
          // With three rings, r = 0 (the top one) is stored at index 2 and r = 2 at index 0. The
          // vector is sized beforehand, so it can be filled from the back.
          for (int r = 0; r < count; ++r) {
            // Listed top first; stored bottom first.
            const int index = count - 1 - r;
            const std::string ringWhere = fmt::format("{}, ring {} from the top (index {})", where, r + 1, index);
            const Json& ring = (*rings)[static_cast<std::size_t>(r)];
            std::vector<std::uint8_t> bytes;
            if (!ring.is_string()) {
              refuse(ringWhere + ": must be a string of segment digits; an all-normal ring is used");
              bytes.assign(static_cast<std::size_t>(segments), SEGMENT_NORMAL);
            } else {
              const std::string text = ring.get<std::string>();
              bool badCharacter = false;
              // An ignored character leaves no byte behind, so those after it move up: "0x1"
              // becomes {0, 1}, with the obstacle on segment 1. The flag keeps this to one message
              // per ring, however many characters are bad.
              for (char c : text) {
                if (c == '.') bytes.push_back(SEGMENT_NORMAL);
                else if (c >= '0' && c <= '9') bytes.push_back(static_cast<std::uint8_t>(c - '0'));
                else badCharacter = true;
              }
              if (badCharacter)
                refuse(ringWhere + ": only '0'-'9' and '.' are segment values; other characters are ignored");
              // Must come before the wall test, which looks at the bytes that are kept: on a
              // 12-segment ring, twelve 1s followed by a 0 are cut to twelve obstacles and then
              // also refused as a wall. A ring with too few bytes stays short without a message.
              if (static_cast<int>(bytes.size()) > segments) {
                refuse(fmt::format("{}: {} bytes but the template \"{}\" has {} segments; the extra bytes are cut",
                                          ringWhere, bytes.size(), content.shapes[static_cast<std::size_t>(level.levelPlatformTypeID)].name,
                                          segments));
                bytes.resize(static_cast<std::size_t>(segments));
              }
              // Every segment an obstacle: a press can never break the ring (only a full combo
              // meter carries the ball through), so the level cannot be played as a level; the
              // autoplay would wait for a gap for ever. The ring stays as written, as a wall.
              if (static_cast<int>(bytes.size()) == segments &&
                  std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == SEGMENT_OBSTACLE; }))
                refuse(ringWhere + ": every segment is an obstacle, so no press can break it; the level cannot be "
                                   "played through");
            }
            level.levelPlatformsData[static_cast<std::size_t>(index)] = LevelBytes(std::move(bytes));
          }
        }
      }
      if (level.levelPlatformsData.empty())
        level.levelPlatformsData = GentleRings(content.shapes[static_cast<std::size_t>(level.levelPlatformTypeID)].segments);
      content.database->levels.push_back(std::move(level));
    }
  }
  // The fallback keeps Level's default template 0 and is not entered in invalidLevels.
  if (content.database->levels.empty()) {
    Level fallback;
    fallback.levelPlatformsData = GentleRings(content.shapes[0].segments);
    content.database->levels.push_back(std::move(fallback));
  }
}

std::shared_ptr<Engine::Material> DefaultRingMaterial(const std::shared_ptr<Engine::Material>& material) {
  return material ? material : std::make_shared<Engine::Material>("Ring", glm::vec4(1.0f));
}

}  // namespace

namespace LevelContentLoader {

// Bad input is answered with fallback content, not with an empty result: one recorded message is
// enough to make ok false, yet the database is filled either way.
LevelContent Parse(std::string_view jsonText, std::string_view fileName, std::shared_ptr<Engine::Material> ringMaterial) {
  LevelContent content;
  content.database = std::make_shared<LevelDatabase>();
  content.projectData = std::make_shared<ProjectData>();
  Context context{std::string(fileName), content.errors};
  ringMaterial = DefaultRingMaterial(ringMaterial);

  // The last two arguments turn exceptions off and allow comments in the JSON; a syntax error then
  // gives a discarded value.
  Json root = Json::parse(jsonText, nullptr, false, true);
  if (root.is_discarded() || !root.is_object()) {
    std::string detail = "not valid JSON";
    // Parses the text again with exceptions on, just to get the parser's own description of the
    // error. Text that does parse came here because its top level is something else, such as a
    // list.
    try {
      Json checked = Json::parse(jsonText, nullptr, true, true);
      if (!checked.is_object()) detail = "the top level must be an object { ... }";
    } catch (const std::exception& error) {
      detail = error.what();
    }
    context.Error(fmt::format("cannot read the level database ({}); one gentle fallback level is used", detail));
    // An empty object sends the readers down their missing-section branches, which build the
    // fallbacks.
    root = Json::object();
  }
  // After an unreadable file the fallbacks are built quietly: the one message says it all.
  std::vector<std::string> quiet;
  // An error at this point can only mean the unreadable file. The readers then report into quiet,
  // which must live as long as sections, since that holds a reference to it.
  Context sections = content.errors.empty() ? context : Context{context.file, quiet};
  ReadTuning(root, *content.projectData, sections);
  ReadTemplates(root, content, sections, ringMaterial);
  ReadPresets(root, content, sections);
  ReadLevels(root, content, sections);
  // Init sets pointers from the levels into the template list, so it has to wait until the readers
  // have finished growing that list.
  content.database->Init();
  content.ok = content.errors.empty();
  return content;
}

LevelContent LoadFile(const std::filesystem::path& file, std::shared_ptr<Engine::Material> ringMaterial) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    // Parsing "{}" gives the fallback content, but also a complaint for each missing list
    // (templates, presets, levels). Those are replaced by the one message that names the real
    // cause.
    LevelContent content = Parse("{}", file.string(), std::move(ringMaterial));
    content.errors.clear();
    content.errors.push_back(fmt::format("{}: cannot open the level database; one gentle fallback level is used",
                                         file.string()));
    content.ok = false;
    return content;
  }
  std::stringstream text;
  text << in.rdbuf();
  return Parse(text.str(), file.string(), std::move(ringMaterial));
}

namespace {
// A static inside a function is made on first use, so the slot exists even when a static
// initialiser elsewhere asks for the content.
std::unique_ptr<LevelContent>& SharedSlot() {
  static std::unique_ptr<LevelContent> shared;
  return shared;
}
// An empty path stands for levels.json. The choice is kept apart from the content, so it survives
// ResetShipped.
std::filesystem::path& ShippedFileOverride() {
  static std::filesystem::path file;
  return file;
}
}  // namespace

// Loads on the first call and returns the kept content afterwards, so messages are logged once per
// load. The fallback content of a failed load is kept too, and the file is not tried again until a
// reset. The reference dies with ResetShipped or SetShippedFile; a shared pointer copied out of it
// stays valid.
const LevelContent& Shipped() {
  auto& slot = SharedSlot();
  if (!slot) {
    const std::filesystem::path& chosen = ShippedFileOverride();
    slot = std::make_unique<LevelContent>(LoadFile(chosen.empty() ? Engine::Content::Path("levels.json") : chosen));
    for (const std::string& error : slot->errors) Engine::Log::Error("[LevelDatabase] " + error);
  }
  return *slot;
}

void ResetShipped() { SharedSlot().reset(); }

// Without the reset, content loaded earlier would go on being returned and the new path would have
// no effect.
void SetShippedFile(std::filesystem::path file) {
  ShippedFileOverride() = std::move(file);
  ResetShipped();
}

}  // namespace LevelContentLoader
