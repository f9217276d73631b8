/*
 * Reads the shop's skins and burst effects from JSON and builds the meshes, materials and prefabs
 * they describe. Load reads each file and hands it to ParseSkins or ParseExplosions, which run
 * their entry reader through EachEntry. The small reading helpers throw EntryError on a bad value;
 * EachEntry or ParseBurst catches it, adds a line to the problems list and leaves out that one
 * entry, so the rest of the file still loads. Shipped keeps one loaded catalogue and logs its
 * problems. Throwing helpers must therefore be called only beneath one of those two catchers.
 */
#include "monetization/ShopContent.h"

// Sections: reading helpers · meshes · bursts · skins · effects · files.

#include <cmath>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include "gameplay/RingTemplate.h"
#include "monetization/BurstSound.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioDevice.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshFactory.h"
#include "platform/render/ParticleSystem.h"
#include "platform/runtime/Content.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Log.h"

namespace ShopContent {
namespace {

using nlohmann::json;

// ---- reading helpers -------------------------------------------------------------------------

// Thrown inside one entry's reading only; the entry is then left out with this text.
struct EntryError {
  std::string text;
};

// Being noreturn, it lets a function with a result end on Fail, as BallMesh does, and lets callers
// use an iterator right after the check that guards it.
[[noreturn]] void Fail(const std::string& text) { throw EntryError{text}; }

// With required false a missing key gives empty text, which callers take as "use the default". A
// key that is present with another type fails either way.
std::string Text(const json& object, const char* key, bool required = true) {
  auto it = object.find(key);
  if (it == object.end()) {
    if (required) Fail(fmt::format("\"{}\" is missing", key));
    return {};
  }
  if (!it->is_string()) Fail(fmt::format("\"{}\" must be text", key));
  return it->get<std::string>();
}

// The limit is tested on the double, before narrowing to float: 1000000 passes, 1000001 fails. The
// what text opens the message, so callers pass the key's name.
float Number(const json& value, const std::string& what) {
  if (!value.is_number()) Fail(what + " must be a number");
  const double number = value.get<double>();
  if (!std::isfinite(number) || std::abs(number) > 1e6) Fail(what + " is out of range");
  return static_cast<float>(number);
}

// The fallback applies only to a missing key; a present but unusable value fails the entry instead
// of quietly turning into the default.
float Number(const json& object, const char* key, float fallback) {
  auto it = object.find(key);
  return it == object.end() ? fallback : Number(*it, fmt::format("\"{}\"", key));
}

// Required, with no free entries: 0 fails, and so does 5.0, since JSON keeps it as a
// floating-point number. The value is compared as 64 bits before the cast to int, so 2147483648 is
// refused rather than wrapped. An unsigned value too large for 64 signed bits turns negative and
// fails the lower bound.
int Cost(const json& object) {
  auto it = object.find("cost");
  if (it == object.end()) Fail("\"cost\" is missing");
  if (!it->is_number_integer() || it->get<std::int64_t>() < 1 ||
      it->get<std::int64_t>() > std::numeric_limits<std::int32_t>::max())
    Fail("\"cost\" must be a whole number of coins from 1 to 2147483647");
  return static_cast<int>(it->get<std::int64_t>());
}

// A missing key means false. Numbers and text are not converted, so 1 or "true" fails the entry.
bool Flag(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return false;
  if (!it->is_boolean()) Fail(fmt::format("\"{}\" must be true or false", key));
  return it->get<bool>();
}

// [min, max] or a single number.
Engine::FloatRange Range(const json& object, const char* key, Engine::FloatRange fallback) {
  // A list gives its two numbers as min and max in the order written; a single number such as 0.5
  // becomes a range through FloatRange's own conversion.
  auto it = object.find(key);
  if (it == object.end()) return fallback;
  if (it->is_array()) {
    if (it->size() != 2) Fail(fmt::format("\"{}\" must be a number or [min, max]", key));
    return {Number((*it)[0], key), Number((*it)[1], key)};
  }
  return Number(*it, fmt::format("\"{}\"", key));
}

// Components have no upper limit of 1, only the general one in Number, so an emission such as [2,
// 1, 0] is accepted.
glm::vec3 Color(const json& object, const char* key, glm::vec3 fallback) {
  auto it = object.find(key);
  if (it == object.end()) return fallback;
  if (!it->is_array() || it->size() != 3) Fail(fmt::format("\"{}\" must be [r, g, b]", key));
  glm::vec3 color;
  for (int i = 0; i < 3; ++i) color[i] = Number((*it)[static_cast<std::size_t>(i)], key);
  if (glm::any(glm::lessThan(color, glm::vec3(0.0f)))) Fail(fmt::format("\"{}\" must not be negative", key));
  return color;
}

// [[r, g, b, a, time], ...], at least one key.
Engine::Gradient Keys(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_array() || it->empty())
    Fail(fmt::format("\"{}\" must be a list of [r, g, b, a, time] keys", key));
  // The gradient keeps color and alpha in separate key lists, so each JSON key is split into two
  // that share its time: [1, 0.5, 0, 0.8, 0.25] gives color (1, 0.5, 0) and alpha 0.8, both at
  // 0.25.
  std::vector<Engine::GradientColorKey> colors;
  std::vector<Engine::GradientAlphaKey> alphas;
  for (const json& entry : *it) {
    if (!entry.is_array() || entry.size() != 5) Fail(fmt::format("each key of \"{}\" must be [r, g, b, a, time]", key));
    float v[5];
    for (int i = 0; i < 5; ++i) v[i] = Number(entry[static_cast<std::size_t>(i)], key);
    if (v[4] < 0.0f || v[4] > 1.0f) Fail(fmt::format("key times of \"{}\" must lie in 0..1", key));
    colors.push_back({{v[0], v[1], v[2]}, v[4]});
    alphas.push_back({v[3], v[4]});
  }
  return Engine::Gradient(std::move(colors), std::move(alphas));
}

// ---- meshes ----------------------------------------------------------------------------------

// Every triangle gets its own corners and its face's normal: the cut look of a gem.
std::shared_ptr<Engine::Mesh> Faceted(const std::shared_ptr<Engine::Mesh>& smooth, const std::string& name) {
  auto mesh = std::make_shared<Engine::Mesh>(name);
  // The bound i + 2 skips an incomplete last triangle and also holds for an empty index list,
  // where size() - 2 would wrap around.
  for (std::size_t i = 0; i + 2 < smooth->indices.size(); i += 3) {
    const Engine::Vertex& a = smooth->vertices[smooth->indices[i]];
    const Engine::Vertex& b = smooth->vertices[smooth->indices[i + 1]];
    const Engine::Vertex& c = smooth->vertices[smooth->indices[i + 2]];
    const glm::vec3 cross = glm::cross(b.position - a.position, c.position - a.position);
    // The cross product's length is twice the triangle's area. Normalizing a length near zero
    // would give an unusable normal, so such triangles are dropped.
    if (glm::length(cross) < 1e-9f) continue;  // the poles' slivers
    const glm::vec3 normal = glm::normalize(cross);
    for (const Engine::Vertex* corner : {&a, &b, &c}) {
      // The index is taken before the vertex is added, so it is the position that vertex is about
      // to get. Corners go in as a, b, c, which keeps the winding of the source triangle.
      mesh->indices.push_back(static_cast<std::uint32_t>(mesh->vertices.size()));
      mesh->vertices.push_back({corner->position, normal, corner->uv});
    }
  }
  return mesh;
}

// All kinds start from the same sphere factory; faceted and gem use coarser spheres and go through
// Faceted for flat faces. A new kind needs a branch here and a place in the failure text.
std::shared_ptr<Engine::Mesh> BallMesh(const std::string& kind) {
  const float radius = TowerGeometry::BALL_RADIUS;
  if (kind == "smooth") return Engine::MeshFactory::Sphere(radius, 32, 20);
  if (kind == "faceted") return Faceted(Engine::MeshFactory::Sphere(radius, 12, 8), "Faceted Ball");
  if (kind == "gem") return Faceted(Engine::MeshFactory::Sphere(radius * 1.04f, 6, 4), "Gem Ball");
  Fail("\"mesh\" must be smooth, faceted or gem, not \"" + kind + "\"");
}

// ---- bursts ----------------------------------------------------------------------------------

Engine::ParticleSettings System(const json& entry) {
  if (!entry.is_object()) Fail("each system must be an object");
  Engine::ParticleSettings s;
  // Every system of a burst plays once as soon as it is created, in world space, so particles
  // already emitted do not follow the object. The JSON cannot change these three settings.
  s.looping = false;
  s.playOnAwake = true;
  s.simulationSpace = Engine::SimulationSpace::World;
  // The range is tested before the cast, which drops the fraction: 12.7 emits 12 particles. With 0
  // or no "burst" no burst is added and only "rate" can emit.
  const float count = Number(entry, "burst", 0.0f);
  if (count < 0.0f || count > 500.0f) Fail("\"burst\" must lie in 0..500");
  if (count > 0.0f) s.bursts = {{0.0f, static_cast<int>(count)}};
  s.rateOverTime = Number(entry, "rate", 0.0f);
  s.startLifetime = Range(entry, "lifetime", {0.4f, 0.7f});
  if (s.startLifetime.min <= 0.0f || s.startLifetime.max > 10.0f) Fail("\"lifetime\" must lie in 0..10 seconds");
  // Needs startLifetime already read: without a "duration" the system runs as long as its
  // longest-lived particle, so a lifetime of [0.4, 0.9] gives 0.9 seconds.
  s.duration = Number(entry, "duration", s.startLifetime.max);
  s.startSpeed = Range(entry, "speed", {1.0f, 2.0f});
  s.startSize = Range(entry, "size", {0.08f, 0.14f});
  s.angularVelocity = Range(entry, "spin", 0.0f);
  // The mere presence of "spin" widens the starting angle to the full circle, even when its value
  // is 0; without it particles start upright.
  s.startRotation = entry.contains("spin") ? Engine::FloatRange(0.0f, 360.0f) : Engine::FloatRange(0.0f);
  s.gravityModifier = Number(entry, "gravity", 0.0f);
  s.drag = Number(entry, "drag", 0.0f);
  s.shapeRadius = Number(entry, "radius", 0.1f);
  s.shapeAngle = Number(entry, "angle", 25.0f);
  const std::string shape = Text(entry, "shape", false);
  // Empty text stands for both a missing key and an explicit "", and selects the default. An
  // unknown word fails the entry, so a misspelling shows up in the problems list.
  if (shape.empty() || shape == "sphere") s.shape = Engine::EmitterShape::Sphere;
  else if (shape == "point") s.shape = Engine::EmitterShape::Point;
  else if (shape == "cone") s.shape = Engine::EmitterShape::Cone;
  else if (shape == "circle") s.shape = Engine::EmitterShape::Circle;
  else Fail("\"shape\" must be sphere, point, cone or circle, not \"" + shape + "\"");
  const std::string blend = Text(entry, "blend", false);
  if (blend.empty() || blend == "alpha") s.blend = Engine::BlendMode::Alpha;
  else if (blend == "additive") s.blend = Engine::BlendMode::Additive;
  else Fail("\"blend\" must be alpha or additive, not \"" + blend + "\"");
  s.colorOverLifetimeEnabled = true;
  s.colorOverLifetime = Keys(entry, "colors");
  // "shrink" wins when both are given, and "grow" is then not even read. A grow of [1, 3] scales
  // each particle from its starting size to three times that over its life.
  if (Flag(entry, "shrink")) {
    s.sizeOverLifetimeEnabled = true;
    s.sizeOverLifetime = Engine::Curve::Linear(1.0f, 0.0f);
  } else if (entry.contains("grow")) {
    const Engine::FloatRange grow = Range(entry, "grow", {1.0f, 1.0f});
    s.sizeOverLifetimeEnabled = true;
    s.sizeOverLifetime = Engine::Curve::Linear(grow.min, grow.max);
  }
  return s;
}

// Holds a burst's sound between reading the JSON and building the prefab. The clip is shared, so
// the instances of one burst use the same decoded sound.
struct BurstSoundSpec {
  std::shared_ptr<const Engine::Audio::AudioClip> clip;
  float volume = 1.0f;
  float pitch = 1.0f;
};

Engine::PrefabRef Burst(const json& burst, const std::string& name) {
  if (!burst.is_object()) Fail("a burst must be an object");
  auto systems = burst.find("systems");
  if (systems == burst.end() || !systems->is_array() || systems->empty())
    Fail("\"systems\" must list at least one particle system");
  std::vector<Engine::ParticleSettings> settings;
  // Every system is read before the prefab is made, so one bad system fails the whole burst
  // instead of leaving it with a part missing.
  for (const json& entry : *systems) settings.push_back(System(entry));
  std::optional<BurstSoundSpec> sound;
  if (auto it = burst.find("sound"); it != burst.end()) {
    if (!it->is_object()) Fail("\"sound\" must be an object");
    BurstSoundSpec loaded;
    const std::string clip = Text(*it, "clip");
    // The name is checked before the path is built, because it is appended to "sounds/" as it
    // stands; subfolders are not supported.
    if (clip.empty() || clip.find("..") != std::string::npos || clip.find('/') != std::string::npos)
      Fail("\"sound.clip\" must name a file of content/sounds");
    loaded.clip = Engine::Audio::AudioClip::Load(Engine::Content::Path("sounds/" + clip).string());
    // Volume and pitch are pulled into range rather than refused: a volume of 3 becomes 1 and a
    // pitch of 0 becomes 0.25. A value that is not a number still fails the burst.
    loaded.volume = std::clamp(Number(*it, "volume", 1.0f), 0.0f, 1.0f);
    loaded.pitch = std::clamp(Number(*it, "pitch", 1.0f), 0.25f, 4.0f);
    sound = loaded;
  }
  // The builder may run long after this function has returned, so it captures settings and sound
  // by value; capturing by reference would leave it reading dead locals.
  return Engine::MakePrefab(name, [settings, sound](Engine::GameObject& root) {
    auto* parent = root.AddComponent<Engine::ParticleSystem>();
    parent->Settings() = settings[0];
    // The first system sits on the root itself and the others each get a child, so the loop starts
    // at 1. Burst has already refused an empty list, which is what makes settings[0] valid.
    for (std::size_t i = 1; i < settings.size(); ++i) {
      Engine::GameObject* child = Engine::GameObject::Create("Part " + std::to_string(i));
      child->transform().SetParent(&root.transform(), false);
      child->AddComponent<Engine::ParticleSystem>()->Settings() = settings[i];
    }
    if (sound) {
      auto* player = root.AddComponent<BurstSound>();
      player->clip = sound->clip;
      player->volume = sound->volume;
      player->pitch = sound->pitch;
    }
  });
}

// Calls read once for each entry that passes the shared checks on shape, id and default flag. The
// reader should add to its result only as its last step: it may throw at any point before that,
// and nothing here takes back what it has added.
template <typename Read>
void EachEntry(const json& file, const char* listKey, std::vector<std::string>& problems, Read read) {
  auto list = file.find(listKey);
  if (!file.is_object() || list == file.end() || !list->is_array()) {
    problems.push_back(fmt::format("the file must hold a list \"{}\"", listKey));
    return;
  }
  std::set<std::string> ids;
  bool defaultSeen = false;
  for (std::size_t index = 0; index < list->size(); ++index) {
    const json& entry = (*list)[index];
    // Worked out ahead of the checks so that a failing entry can be named in its message: by its
    // id if that is text, otherwise by its place counted from 1, such as "#3" for the third.
    std::string id = entry.is_object() && entry.contains("id") && entry["id"].is_string()
                         ? entry["id"].get<std::string>()
                         : fmt::format("#{}", index + 1);
    try {
      if (!entry.is_object()) Fail("an entry must be an object");
      if (Text(entry, "id").empty()) Fail("\"id\" must not be empty");
      // The id is claimed before the entry is read. If the first entry with an id is then left out
      // for another reason, a later one with the same id still counts as a duplicate.
      if (!ids.insert(id).second) Fail("the id is used twice");
      const bool isDefault = Flag(entry, "default");
      if (isDefault && defaultSeen) Fail("only one entry may be the default");
      read(entry);
      // Recorded only after read has succeeded, so a default entry that was left out does not stop
      // a later one from being the default.
      defaultSeen = defaultSeen || isDefault;
    } catch (const EntryError& error) {
      problems.push_back(fmt::format("{} \"{}\" left out: {}", listKey, id, error.text));
    }
  }
}

}  // namespace

// ---- skins -----------------------------------------------------------------------------------

std::vector<std::shared_ptr<const Skin>> ParseSkins(const json& file, std::vector<std::string>& problems) {
  // Skins keep the order of the file. Name, category, cost, mesh and trail are required; color
  // falls back to white, emission to black and specular to 0.6.
  std::vector<std::shared_ptr<const Skin>> skins;
  EachEntry(file, "skins", problems, [&](const json& entry) {
    auto skin = std::make_shared<Skin>();
    skin->skinId = Text(entry, "id");
    skin->skinName = Text(entry, "name");
    skin->skinCategory = Text(entry, "category");
    if (skin->skinCategory.empty()) Fail("\"category\" must not be empty");
    skin->skinCost = Cost(entry);
    skin->isDefaultSkin = Flag(entry, "default");
    skin->skinMesh = BallMesh(Text(entry, "mesh"));
    const glm::vec3 color = Color(entry, "color", glm::vec3(1.0f));
    skin->skinColor = glm::vec4(color, 1.0f);
    // Takes skinId and skinColor from the skin, so both have to be set by now.
    auto material = std::make_shared<Engine::Material>("Skin " + skin->skinId, skin->skinColor);
    material->emission = Color(entry, "emission", glm::vec3(0.0f));
    material->specularStrength = std::clamp(Number(entry, "specular", 0.6f), 0.0f, 1.0f);
    material->specularPower = 42.0f;
    material->rimStrength = 0.45f;
    skin->skinMaterial = std::move(material);
    skin->skinTrailGradientColor = Keys(entry, "trail");
    // Last on purpose: any failure above leaves the list untouched, so no half-filled skin gets
    // in.
    skins.push_back(std::move(skin));
  });
  return skins;
}

// ---- effects ---------------------------------------------------------------------------------

Engine::PrefabRef ParseBurst(const json& burst, const std::string& name, std::vector<std::string>& problems) {
  // Serves bursts that stand outside a list and so have no EachEntry to catch their errors. A
  // failure gives a null prefab and one line in problems, which callers have to allow for.
  try {
    return Burst(burst, name);
  } catch (const EntryError& error) {
    problems.push_back(fmt::format("burst \"{}\" left out: {}", name, error.text));
  }
  return nullptr;
}

std::vector<std::shared_ptr<const Explosion>> ParseExplosions(const json& file, std::vector<std::string>& problems) {
  std::vector<std::shared_ptr<const Explosion>> explosions;
  EachEntry(file, "effects", problems, [&](const json& entry) {
    auto explosion = std::make_shared<Explosion>();
    explosion->explosionId = Text(entry, "id");
    explosion->explosionName = Text(entry, "name");
    explosion->explosionCategory = Text(entry, "category");
    if (explosion->explosionCategory.empty()) Fail("\"category\" must not be empty");
    explosion->explosionCost = Cost(entry);
    explosion->isDefaultExplosion = Flag(entry, "default");
    auto variants = entry.find("variants");
    if (variants == entry.end() || !variants->is_array() || variants->empty())
      Fail("\"variants\" must list at least one burst");
    // Burst is called directly, not through ParseBurst, so a bad variant throws out of the loop
    // and the whole effect is left out rather than sold with fewer variants.
    for (std::size_t i = 0; i < variants->size(); ++i) {
      const json& variant = (*variants)[i];
      // Built before Burst checks the variant, hence the type tests here. Without a "name" the
      // position counts from 1, so the second variant of an effect "spark" is called "spark 2".
      std::string name = explosion->explosionId + " " +
                         (variant.is_object() && variant.contains("name") && variant["name"].is_string()
                              ? variant["name"].get<std::string>()
                              : std::to_string(i + 1));
      explosion->explosionVariant.push_back(Burst(variant, name));
    }
    explosions.push_back(std::move(explosion));
  });
  return explosions;
}

// ---- files -----------------------------------------------------------------------------------

namespace {

// No result means the file could not be opened or parsed, with the reason added to problems. Valid
// JSON of the wrong shape still passes here and is reported by EachEntry.
std::optional<json> ReadFile(const std::filesystem::path& path, std::vector<std::string>& problems) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    problems.push_back("cannot open " + path.string());
    return std::nullopt;
  }
  std::stringstream text;
  text << in.rdbuf();
  // The false turns off the parser's exceptions; a syntax error then comes back as a discarded
  // value, which the next check looks for.
  json parsed = json::parse(text.str(), nullptr, false);
  if (parsed.is_discarded()) {
    problems.push_back(path.string() + " is not valid JSON");
    return std::nullopt;
  }
  return parsed;
}

}  // namespace

// The two files are independent: if one cannot be read, its part of the catalogue stays empty and
// the other still loads.
Catalogue Load(const std::filesystem::path& skinsFile, const std::filesystem::path& effectsFile,
               std::vector<std::string>& problems) {
  Catalogue catalogue;
  if (auto skins = ReadFile(skinsFile, problems)) catalogue.skins = ParseSkins(*skins, problems);
  if (auto effects = ReadFile(effectsFile, problems)) {
    catalogue.explosions = ParseExplosions(*effects, problems);
    // The player burst is optional, so its absence is not reported. It is read apart from the
    // effects list, so errors in either one do not affect the other.
    if (effects->contains("playerBurst"))
      catalogue.playerBurst = ParseBurst((*effects)["playerBurst"], "Player Burst", problems);
  }
  return catalogue;
}

// Returns shared ownership, so a caller still holding the previous catalogue keeps it alive after
// a reload has replaced it here.
std::shared_ptr<const Catalogue> Shipped() {
  // Read once per audio device: the shipped files do not change while the game runs, but the
  // bursts' clips decode into the open device, so a test that opens its own reads them again.
  static std::shared_ptr<const Catalogue> shipped;
  static const Engine::Audio::AudioDevice* loadedWith = nullptr;
  // The test of shipped has to be there: before the first load loadedWith is null, and with no
  // current device the comparison alone would match and return an empty pointer.
  if (shipped && loadedWith == Engine::Audio::AudioDevice::Current()) return shipped;
  std::vector<std::string> problems;
  shipped = std::make_shared<const Catalogue>(
      Load(Engine::Content::Path(SKINS_FILE), Engine::Content::Path(EFFECTS_FILE), problems));
  loadedWith = Engine::Audio::AudioDevice::Current();
  // Problems are logged once per load. A catalogue with entries left out is kept like a complete
  // one, so later calls neither retry the files nor repeat the messages until the device changes.
  for (const std::string& problem : problems) Engine::Log::Error("[Shop] " + problem);
  return shipped;
}

}  // namespace ShopContent
