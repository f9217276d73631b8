#include "gameplay/LevelContentLoader.h"

#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/runtime/Content.h"
#include "platform/runtime/Log.h"

namespace {

using Json = nlohmann::json;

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
    glm::vec4 color{1.0f};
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

template <typename T>
void ReadNumber(const Json& object, const char* key, T& out, Context& context, const std::string& where) {
  if (!object.contains(key)) return;
  const Json& value = object[key];
  if constexpr (std::is_same_v<T, bool>) {
    if (value.is_boolean()) out = value.get<bool>();
    else context.Error(fmt::format("{}: \"{}\" must be true or false", where, key));
  } else if constexpr (std::is_integral_v<T>) {
    if (value.is_number_integer()) out = value.get<T>();
    else context.Error(fmt::format("{}: \"{}\" must be a whole number", where, key));
  } else {
    if (value.is_number()) out = value.get<T>();
    else context.Error(fmt::format("{}: \"{}\" must be a number", where, key));
  }
}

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
  const ProjectData defaults;
  auto keep = [&](bool valid, auto& field, auto fallback, const char* key) {
    if (valid) return;
    context.Error(fmt::format("tuning: \"{}\" is out of range; the default is used", key));
    field = fallback;
  };
  keep(read.comboStartColums >= 0, read.comboStartColums, defaults.comboStartColums, "comboStartColums");
  keep(read.comboRequireColums >= 1, read.comboRequireColums, defaults.comboRequireColums, "comboRequireColums");
  keep(read.comboActiveTime > 0.0f, read.comboActiveTime, defaults.comboActiveTime, "comboActiveTime");
  keep(read.playerFallTime > 0.0f, read.playerFallTime, defaults.playerFallTime, "playerFallTime");
  keep(read.playerSafeTime >= 0.0f, read.playerSafeTime, defaults.playerSafeTime, "playerSafeTime");
  data = read;
}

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
        if (std::string problem = ValidateRingShape(shape); !problem.empty()) {
          context.Error(fmt::format("{} (\"{}\"): {}; a plain 12-segment ring is used", where, shape.name, problem));
          std::string name = shape.name;
          shape = RingTemplateShape{};
          shape.name = name;
        }
      }
      content.shapes.push_back(shape);
    }
  }
  if (content.shapes.empty()) content.shapes.push_back(RingTemplateShape{});
  for (const RingTemplateShape& shape : content.shapes)
    content.database->levelPlatformTypes.push_back({shape.name, shape.segments, MakeRingPrefab(shape, material)});
}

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

void ReadLevels(const Json& root, LevelContent& content, Context& context) {
  const Json* list = root.contains("levels") ? &root["levels"] : nullptr;
  const int templates = static_cast<int>(content.database->levelPlatformTypes.size());
  if (!list || !list->is_array() || list->empty()) {
    context.Error("\"levels\" must be a non-empty list; one gentle fallback level is used");
  } else {
    for (std::size_t i = 0; i < list->size(); ++i) {
      const Json& entry = (*list)[i];
      const std::string where = fmt::format("level {}", i + 1);
      Level level;
      if (!entry.is_object()) {
        context.Error(where + ": must be an object; it is left empty and replaced by a gentle ring");
      } else {
        if (!entry.contains("template") || !entry["template"].is_number_integer()) {
          context.Error(where + ": \"template\" must be a template index; template 0 is used");
        } else {
          const int id = entry["template"].get<int>();
          if (id < 0 || id >= templates) {
            context.Error(fmt::format("{}: template index {} does not exist (there are {} templates); template 0 is used",
                                      where, id, templates));
          } else {
            level.levelPlatformTypeID = id;
          }
        }
        const int segments = content.shapes[static_cast<std::size_t>(level.levelPlatformTypeID)].segments;
        const Json* rings = entry.contains("ringsFromTop") ? &entry["ringsFromTop"] : nullptr;
        if (!rings || !rings->is_array() || rings->empty()) {
          context.Error(where + ": \"ringsFromTop\" must be a non-empty list of ring strings");
        } else {
          const int count = static_cast<int>(rings->size());
          level.levelPlatformsData.resize(static_cast<std::size_t>(count));
          for (int r = 0; r < count; ++r) {
            // Listed top first; stored bottom first.
            const int index = count - 1 - r;
            const std::string ringWhere = fmt::format("{}, ring {} from the top (index {})", where, r + 1, index);
            const Json& ring = (*rings)[static_cast<std::size_t>(r)];
            std::vector<std::uint8_t> bytes;
            if (!ring.is_string()) {
              context.Error(ringWhere + ": must be a string of segment digits; an all-normal ring is used");
              bytes.assign(static_cast<std::size_t>(segments), SEGMENT_NORMAL);
            } else {
              const std::string text = ring.get<std::string>();
              bool badCharacter = false;
              for (char c : text) {
                if (c == '.') bytes.push_back(SEGMENT_NORMAL);
                else if (c >= '0' && c <= '9') bytes.push_back(static_cast<std::uint8_t>(c - '0'));
                else badCharacter = true;
              }
              if (badCharacter)
                context.Error(ringWhere + ": only '0'-'9' and '.' are segment values; other characters are ignored");
              if (static_cast<int>(bytes.size()) > segments) {
                context.Error(fmt::format("{}: {} bytes but the template \"{}\" has {} segments; the extra bytes are cut",
                                          ringWhere, bytes.size(), content.shapes[static_cast<std::size_t>(level.levelPlatformTypeID)].name,
                                          segments));
                bytes.resize(static_cast<std::size_t>(segments));
              }
            }
            level.levelPlatformsData[static_cast<std::size_t>(index)] = LevelBytes(std::move(bytes));
          }
        }
      }
      if (level.levelPlatformsData.empty())
        level.levelPlatformsData.emplace_back(std::vector<std::uint8_t>(static_cast<std::size_t>(content.shapes[0].segments), 0));
      content.database->levels.push_back(std::move(level));
    }
  }
  if (content.database->levels.empty()) {
    Level fallback;
    const int segments = content.shapes[0].segments;
    for (int i = 0; i < 10; ++i) {
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(segments), SEGMENT_NORMAL);
      if (i % 3 == 1) bytes[0] = SEGMENT_OBSTACLE;
      fallback.levelPlatformsData.emplace_back(std::move(bytes));
    }
    content.database->levels.push_back(std::move(fallback));
  }
}

std::shared_ptr<Engine::Material> DefaultRingMaterial(const std::shared_ptr<Engine::Material>& material) {
  return material ? material : std::make_shared<Engine::Material>("Ring", glm::vec4(1.0f));
}

}  // namespace

namespace LevelContentLoader {

LevelContent Parse(std::string_view jsonText, std::string_view fileName, std::shared_ptr<Engine::Material> ringMaterial) {
  LevelContent content;
  content.database = std::make_shared<LevelDatabase>();
  content.projectData = std::make_shared<ProjectData>();
  Context context{std::string(fileName), content.errors};
  ringMaterial = DefaultRingMaterial(ringMaterial);

  Json root = Json::parse(jsonText, nullptr, false, true);
  if (root.is_discarded() || !root.is_object()) {
    std::string detail = "not valid JSON";
    try {
      Json checked = Json::parse(jsonText, nullptr, true, true);
      if (!checked.is_object()) detail = "the top level must be an object { ... }";
    } catch (const std::exception& error) {
      detail = error.what();
    }
    context.Error(fmt::format("cannot read the level database ({}); one gentle fallback level is used", detail));
    root = Json::object();
  }
  // After an unreadable file the fallbacks are built quietly: the one message says it all.
  std::vector<std::string> quiet;
  Context sections = content.errors.empty() ? context : Context{context.file, quiet};
  ReadTuning(root, *content.projectData, sections);
  ReadTemplates(root, content, sections, ringMaterial);
  ReadPresets(root, content, sections);
  ReadLevels(root, content, sections);
  content.database->Init();
  content.ok = content.errors.empty();
  return content;
}

LevelContent LoadFile(const std::filesystem::path& file, std::shared_ptr<Engine::Material> ringMaterial) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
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
std::unique_ptr<LevelContent>& SharedSlot() {
  static std::unique_ptr<LevelContent> shared;
  return shared;
}
std::filesystem::path& ShippedFileOverride() {
  static std::filesystem::path file;
  return file;
}
}  // namespace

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

void SetShippedFile(std::filesystem::path file) {
  ShippedFileOverride() = std::move(file);
  ResetShipped();
}

}  // namespace LevelContentLoader
