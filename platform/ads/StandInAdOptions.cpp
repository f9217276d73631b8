#include "platform/ads/StandInAdOptions.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/runtime/Content.h"
#include "platform/runtime/Log.h"

namespace Engine::Ads {

namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool ParseSeconds(std::string_view value, double& out) {
  double parsed = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), parsed);
  // The whole text must be a number: "2s" leaves characters over and is refused, as are an empty
  // value, a negative one, and "inf" or "nan", which from_chars itself accepts.
  if (ec != std::errc() || end != value.data() + value.size() || !std::isfinite(parsed) || parsed < 0) return false;
  out = parsed;
  return true;
}

bool ParseUser(std::string_view value, StandInAdOptions::User& out) {
  if (value == "person")
    out = StandInAdOptions::User::Person;
  else if (value == "watches")
    out = StandInAdOptions::User::WatchesToEnd;
  else if (value == "closes-early")
    out = StandInAdOptions::User::ClosesEarly;
  else
    return false;
  return true;
}

bool ParseBool(std::string_view value, bool& out) {
  // Matching is exact, so "True" is refused. JSON booleans arrive here as "true" or "false", and
  // the number 1 as "1".
  if (value == "true" || value == "1" || value == "yes")
    out = true;
  else if (value == "false" || value == "0" || value == "no")
    out = false;
  else
    return false;
  return true;
}

// One key with its value as text. Leaves `options` untouched on a bad value.
bool ApplyKey(std::string_view key, std::string_view value, StandInAdOptions& options, std::string& error) {
  // Values are parsed into a copy that replaces the options only when the checks pass: a fill_rate
  // of 1.5 does reach the copy, but fails the upper bound and is thrown away with it.
  StandInAdOptions next = options;
  bool ok = true;
  if (key == "initialize_seconds")
    ok = ParseSeconds(value, next.initializeSeconds);
  else if (key == "load_seconds")
    ok = ParseSeconds(value, next.loadSeconds);
  else if (key == "rewarded_seconds")
    ok = ParseSeconds(value, next.rewardedSeconds);
  else if (key == "user_seconds")
    ok = ParseSeconds(value, next.userSeconds);
  else if (key == "fill_rate")
    ok = ParseSeconds(value, next.fillRate) && next.fillRate <= 1.0;
  else if (key == "user")
    ok = ParseUser(value, next.user);
  else if (key == "native_fills")
    ok = ParseBool(value, next.nativeFills);
  else if (key == "seed") {
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), next.seed);
    ok = ec == std::errc() && end == value.data() + value.size();
  } else {
    error = fmt::format("unknown key \"{}\"", key);
    return false;
  }
  if (!ok) {
    error = fmt::format("bad value \"{}\" for {}", value, key);
    return false;
  }
  options = next;
  return true;
}

// A preset sets only its own fields and leaves the rest, so order matters in an override list:
// "no-fill,fill_rate=0.5" ends at 0.5, and the reverse order at 0.
bool ApplyPreset(std::string_view name, StandInAdOptions& options) {
  if (name == "no-fill") {
    options.fillRate = 0.0;
  } else if (name == "fills-at-once") {
    options.fillRate = 1.0;
    options.loadSeconds = 0.0;
    options.initializeSeconds = 0.0;
  } else if (name == "closes-early") {
    options.user = StandInAdOptions::User::ClosesEarly;
  } else if (name == "watches") {
    options.user = StandInAdOptions::User::WatchesToEnd;
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool StandInAdOptions::ApplyOverrides(std::string_view text, StandInAdOptions& options, std::string& error) {
  // Entries are applied from left to right and the first bad one ends the work; those before it
  // stay applied. Empty entries, as in "watches,,seed=7", are skipped.
  while (!text.empty()) {
    std::size_t comma = text.find(',');
    std::string_view entry = Trim(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    if (entry.empty()) continue;
    std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      if (!ApplyPreset(entry, options)) {
        error = fmt::format("unknown preset \"{}\"", entry);
        return false;
      }
      continue;
    }
    if (!ApplyKey(Trim(entry.substr(0, equals)), Trim(entry.substr(equals + 1)), options, error)) return false;
  }
  return true;
}

bool StandInAdOptions::ApplyJson(std::string_view jsonText, StandInAdOptions& options, std::string& error) {
  // With exceptions turned off, malformed text comes back as a discarded value rather than a
  // throw.
  nlohmann::json json = nlohmann::json::parse(jsonText, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    error = "not a JSON object";
    return false;
  }
  bool allOk = true;
  for (auto& [key, value] : json.items()) {
    std::string text;
    // Each value becomes the text ApplyKey expects. Unsigned integers get their own branch because
    // a double cannot hold every 64-bit integer exactly, so a large seed would change. Arrays,
    // objects and null become their JSON text, which ApplyKey refuses.
    if (value.is_string())
      text = value.get<std::string>();
    else if (value.is_boolean())
      text = value.get<bool>() ? "true" : "false";
    else if (value.is_number_unsigned())
      text = std::to_string(value.get<std::uint64_t>());
    else if (value.is_number())
      text = fmt::format("{}", value.get<double>());
    else
      text = value.dump();
    std::string keyError;
    if (!ApplyKey(key, text, options, keyError)) {
      // Keep going: one bad entry should not cost the others.
      if (allOk) error = keyError;
      allOk = false;
    }
  }
  return allOk;
}

StandInAdOptions StandInAdOptions::Load() {
  StandInAdOptions options;
  std::ifstream file(Content::Path("settings.json"));
  if (file) {
    std::stringstream buffer;
    buffer << file.rdbuf();
    nlohmann::json settings = nlohmann::json::parse(buffer.str(), nullptr, false);
    if (settings.is_discarded()) {
      Log::Warning("[Ads] settings.json is not valid JSON; the stand-in ad network keeps its defaults");
    } else if (settings.is_object() && settings.contains("ads")) {
      std::string error;
      if (!ApplyJson(settings["ads"].dump(), options, error))
        Log::Warning(fmt::format("[Ads] settings.json \"ads\": {} (entry skipped)", error));
    }
  }
  // Read last so it wins over the file; an empty variable counts as unset.
  if (const char* env = std::getenv("RINGFALL_ADS"); env && *env) {
    std::string error;
    if (!ApplyOverrides(env, options, error)) Log::Warning(fmt::format("[Ads] RINGFALL_ADS: {} (rest skipped)", error));
  }
  return options;
}

}  // namespace Engine::Ads
