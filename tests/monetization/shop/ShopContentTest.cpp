// The shop's content files: what ships (enough skins and effects, one default each, every burst
// a parent with child systems), that the backend's shop catalogue sells exactly what they
// describe at their prices, and that a broken entry is left out with a message naming it and
// its field while the others load.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "monetization/ShopContent.h"
#include "monetization/ShopScript.h"
#include "platform/render/ParticleSystem.h"
#include "platform/runtime/Content.h"
#include "platform/runtime/GameObject.h"
#include "platform/runtime/Runtime.h"

namespace {

// Checks the shop's content at two levels: the shipped files are loaded and compared with what the
// game and the backend's title file need, and small JSON documents built in memory are passed to
// the parsers to see how they refuse bad entries. Both ways report through a list of problem texts
// that the caller owns, so a test checks what was loaded together with what was reported. The
// title file is read as plain JSON and not through the shop's loader, which keeps the two sides of
// the price comparison independent.
nlohmann::json ReadJson(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  // A file that cannot be opened leaves the text empty, and parsing empty text throws, so the test
  // fails instead of comparing nothing.
  text << file.rdbuf();
  return nlohmann::json::parse(text.str());
}

}  // namespace

TEST(ShopContent, TheShippedShopHasItsSkinsEffectsAndDefaults) {
  std::vector<std::string> problems;
  ShopContent::Catalogue shop = ShopContent::Load(Engine::Content::Path(ShopContent::SKINS_FILE),
                                                  Engine::Content::Path(ShopContent::EFFECTS_FILE), problems);
  // The message is evaluated only when the expectation fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(problems.empty()) << problems.front();
  ASSERT_GE(shop.skins.size(), 8u);
  std::set<std::string> categories;
  int defaults = 0;
  for (const auto& skin : shop.skins) {
    categories.insert(skin->skinCategory);
    // Adds the flag as 0 or 1, so the sum is the number of defaults.
    defaults += skin->isDefaultSkin;
    EXPECT_TRUE(skin->skinMesh && !skin->skinMesh->indices.empty()) << skin->skinId;
    EXPECT_TRUE(skin->skinMaterial) << skin->skinId;
  }
  EXPECT_GE(categories.size(), 2u);
  EXPECT_EQ(defaults, 1);

  ASSERT_GE(shop.explosions.size(), 6u);
  defaults = 0;
  // The bursts are instantiated as real objects, so a runtime with a loaded scene has to be in
  // place first.
  Engine::Runtime runtime;
  runtime.RegisterScene("Empty", [](Engine::Scene&) {});
  runtime.LoadSceneImmediately("Empty");
  for (const auto& explosion : shop.explosions) {
    defaults += explosion->isDefaultExplosion;
    EXPECT_GE(explosion->explosionVariant.size(), 2u) << explosion->explosionId;
    for (const auto& variant : explosion->explosionVariant) {
      Engine::GameObject* burst = Engine::GameObject::Instantiate(variant);
      ASSERT_NE(burst, nullptr);
      EXPECT_NE(burst->GetComponent<Engine::ParticleSystem>(), nullptr) << variant->name;
      EXPECT_GE(burst->transform().ChildCount(), 1) << variant->name;
      for (Engine::Transform* child : burst->transform().Children())
        EXPECT_NE(child->gameObject().GetComponent<Engine::ParticleSystem>(), nullptr) << variant->name;
      // Each burst is destroyed before the next is made, so they do not gather in the scene.
      Engine::GameObject::Destroy(burst);
    }
  }
  EXPECT_EQ(defaults, 1);
  EXPECT_TRUE(shop.playerBurst);
  runtime.Shutdown();
}

TEST(ShopContent, TheBackendsShopCatalogueSellsWhatTheFilesDescribe) {
  std::vector<std::string> problems;
  ShopContent::Catalogue shop = ShopContent::Load(Engine::Content::Path(ShopContent::SKINS_FILE),
                                                  Engine::Content::Path(ShopContent::EFFECTS_FILE), problems);
  struct Listed {
    std::string itemClass;
    int price;
    std::string priceGroup;
    bool operator==(const Listed&) const = default;
  };
  // Built from the content files and keyed by id. Default entries are left out because the backend
  // must not list them for sale. Skins and effects share the map, so an id used by both would
  // leave only one entry.
  std::map<std::string, Listed> expected;
  for (const auto& skin : shop.skins)
    if (!skin->isDefaultSkin)
      expected[skin->skinId] = {"skin", skin->skinCost, ShopScript::PriceGroup("skin", skin->skinCategory)};
  for (const auto& explosion : shop.explosions)
    if (!explosion->isDefaultExplosion)
      expected[explosion->explosionId] = {"explosion", explosion->explosionCost,
                                          ShopScript::PriceGroup("explosion", explosion->explosionCategory)};

  const nlohmann::json title = ReadJson(Engine::Content::Path("backend/title.json"));
  std::map<std::string, Listed> listed;
  for (const auto& catalog : title.at("catalogs")) {
    // The title may hold catalogues of other versions; only the shop's own is compared.
    if (catalog.at("catalogVersion") != ShopScript::SHOP_CATALOG_VERSION) continue;
    EXPECT_EQ(catalog.at("priceRisePercent"), ShopScript::PRICE_RISE_PERCENT);
    for (const auto& item : catalog.at("items")) {
      EXPECT_EQ(item.at("currency"), "CO");
      listed[item.at("itemId")] = {item.at("itemClass"), item.at("price"), item.at("priceGroup")};
    }
  }
  // Equal sizes together with the lookup of each expected id below prove that the backend sells
  // nothing beyond the files.
  EXPECT_EQ(listed.size(), expected.size());
  for (const auto& [id, item] : expected) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(listed.contains(id)) << "not sold by the backend";
    EXPECT_EQ(listed[id].itemClass, item.itemClass);
    EXPECT_EQ(listed[id].price, item.price);
    EXPECT_EQ(listed[id].priceGroup, item.priceGroup);
  }
}

TEST(ShopContent, ABrokenEntryIsLeftOutWithItsFieldNamedAndTheRestLoads) {
  // A valid skin as the base of the cases. The last number of a trail entry is its key time, as
  // the case with a 2 in that place shows.
  const nlohmann::json good = {{"id", "good"},     {"name", "Good"}, {"category", "c"}, {"cost", 10},
                               {"mesh", "smooth"}, {"trail", {{1, 1, 1, 1, 0}}}};
  struct Case {
    const char* field;
    nlohmann::json value;
    const char* message;
  };
  const Case cases[] = {
      {"cost", 0, "\"cost\" must be a whole number of coins"},
      {"cost", 2.5, "\"cost\" must be a whole number of coins"},
      {"cost", "ten", "\"cost\" must be a whole number of coins"},
      {"mesh", "cube", "\"mesh\" must be smooth, faceted or gem"},
      {"name", nullptr, "\"name\" must be text"},
      {"category", "", "\"category\" must not be empty"},
      {"color", {1, 0}, "\"color\" must be [r, g, b]"},
      {"color", {1, -1, 0}, "\"color\" must not be negative"},
      {"trail", nlohmann::json::array(), "\"trail\" must be a list"},
      {"trail", {{1, 1, 1, 1, 2}}, "key times of \"trail\" must lie in 0..1"},
      {"default", "yes", "\"default\" must be true or false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + c.value.dump());
    nlohmann::json broken = good;
    broken["id"] = "broken";
    // Replaces one field, or adds it where the base has none, as with "color" and "default", so
    // the entry has a single fault.
    broken[c.field] = c.value;
    std::vector<std::string> problems;
    // The broken entry comes first, so the good one loads only if the parser carries on after a
    // refusal.
    auto skins = ShopContent::ParseSkins({{"skins", {broken, good}}}, problems);
    ASSERT_EQ(skins.size(), 1u);
    EXPECT_EQ(skins[0]->skinId, "good");
    // One fault gives exactly one message.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("skins \"broken\" left out"), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find(c.message), std::string::npos) << problems[0];
  }
  // Ids once, one default, and a list to read at all.
  std::vector<std::string> problems;
  nlohmann::json first = good;
  first["default"] = true;
  nlohmann::json second = good;
  second["id"] = "other";
  second["default"] = true;
  // Only the first survives: the second entry repeats the id "good", and the third has a new id
  // but claims to be the default again. The problems come in the order of the entries.
  EXPECT_EQ(ShopContent::ParseSkins({{"skins", {first, good, second}}}, problems).size(), 1u);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_NE(problems[0].find("the id is used twice"), std::string::npos);
  EXPECT_NE(problems[1].find("only one entry may be the default"), std::string::npos);
  problems.clear();
  // A bare array has no "effects" list in it, which gives one problem and no effects instead of an
  // exception.
  EXPECT_TRUE(ShopContent::ParseExplosions(nlohmann::json::array(), problems).empty());
  EXPECT_EQ(problems.size(), 1u);

  // An effect needs variants, each a list of systems with known shapes and a sound of the
  // sounds folder only.
  const nlohmann::json system = {{"burst", 10}, {"colors", {{1, 1, 1, 1, 0}}}};
  // The smallest effect used here: one variant with one system. The cases below each swap in a
  // different "variants" value.
  const nlohmann::json effect = {{"id", "fx"}, {"name", "Fx"}, {"category", "c"}, {"cost", 5},
                                 {"variants", {{{"systems", {system}}}}}};
  const std::pair<nlohmann::json, const char*> effectCases[] = {
      {{{"variants", nlohmann::json::array()}}, "\"variants\" must list at least one burst"},
      {{{"variants", {{{"systems", nlohmann::json::array()}}}}}, "\"systems\" must list at least one"},
      {{{"variants", {{{"systems", {{{"shape", "cube"}, {"colors", {{1, 1, 1, 1, 0}}}}}}}}}}, "\"shape\" must be"},
      {{{"variants", {{{"systems", {system}}, {"sound", {{"clip", "../../etc/passwd"}}}}}}},
       "\"sound.clip\" must name a file of content/sounds"},
      {{{"variants", {{{"systems", {{{"burst", 100000}, {"colors", {{1, 1, 1, 1, 0}}}}}}}}}}, "\"burst\" must lie in"},
  };
  for (const auto& [change, message] : effectCases) {
    SCOPED_TRACE(change.dump());
    nlohmann::json broken = effect;
    // update replaces the whole "variants" value and does not merge into it, so nothing of the
    // valid variant remains.
    broken.update(change);
    problems.clear();
    EXPECT_TRUE(ShopContent::ParseExplosions({{"effects", {broken}}}, problems).empty());
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find(message), std::string::npos) << problems[0];
  }
  problems.clear();
  // The unchanged effect loads without a problem, which shows that the refusals above came from
  // the changes and not from the base.
  EXPECT_EQ(ShopContent::ParseExplosions({{"effects", {effect}}}, problems).size(), 1u);
  EXPECT_TRUE(problems.empty());
}
