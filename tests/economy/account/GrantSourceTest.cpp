// Every grant source the client can send is one the backend's shipped economy policy knows: a
// source missing there would be refused by the server and the player's coins never arrive.
#include "economy/GrantSource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "server/TitleConfig.h"

namespace {

TEST(GrantSource, EverySourceIsKnownToTheShippedEconomyPolicy) {
  std::string error;
  auto title = Server::TitleConfig::Load(std::filesystem::path(RINGFALL_SOURCE_DIR) / "content/backend/title.json", error);
  ASSERT_TRUE(title) << error;
  const auto& known = title->policy.grantSources;
  std::set<std::string> names;
  for (GrantSource source : ALL_GRANT_SOURCES) {
    const std::string name = GrantSourceName(source);
    EXPECT_FALSE(name.empty()) << "source " << static_cast<int>(source) << " has no wire name";
    EXPECT_TRUE(names.insert(name).second) << name << " names two sources";
    EXPECT_TRUE(known.contains(name)) << "the client sends \"" << name
                                      << "\" but content/backend/title.json has no grant source of that name";
  }
}

}  // namespace
