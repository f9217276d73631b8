#pragma once
// Why coins are credited: every credit names its source, and the backend's economy policy
// (content/backend/title.json, "economyPolicy.grantSources") caps each source on its own and
// refuses a source it does not know. The names are the wire's; a test checks each one against
// the shipped policy, so a source added here and not there fails the tests, not the players.

#include <array>
#include <string_view>

enum class GrantSource { Level, Wheel, BigReward, ShopVideo, Survey, Rating, Offerwall };

inline constexpr std::array<GrantSource, 7> ALL_GRANT_SOURCES{
    GrantSource::Level,  GrantSource::Wheel,  GrantSource::BigReward, GrantSource::ShopVideo,
    GrantSource::Survey, GrantSource::Rating, GrantSource::Offerwall};

// The name sent in the credit's "GrantSource" tag.
constexpr const char* GrantSourceName(GrantSource source) {
  switch (source) {
    case GrantSource::Level: return "level";
    case GrantSource::Wheel: return "wheel";
    case GrantSource::BigReward: return "bigreward";
    case GrantSource::ShopVideo: return "shopvideo";
    case GrantSource::Survey: return "survey";
    case GrantSource::Rating: return "rating";
    case GrantSource::Offerwall: return "offerwall";
  }
  return "";
}
