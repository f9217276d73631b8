/*
 * Holds the title's settings as a map of text, filled from the preference store at construction
 * and replaced whole by a successful backend answer. Refresh asks the client given to UseClient;
 * Answered then stores, caches and announces the new values, while Failed only announces. Typed
 * reads start at GetText, pass through a parser and, for numbers, the caller's bounds, and end at
 * the fallback when a step refuses. The client pointer also decides whether a late answer still
 * counts.
 */
#include "services/RemoteSettings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/backend/PlayFabClient.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/storage/PreferenceStore.h"

namespace Corvane {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  // std::tolower is undefined for negative values other than EOF, so bytes above 127 go through
  // unsigned char first.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// The result is a view into the caller's characters, so it must not outlive them; text of blanks
// alone gives an empty view.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

void Refuse(std::string_view key, std::string_view value, std::string_view why) {
  Engine::Log::Warning(
      fmt::format("[RemoteSettings] \"{}\" = \"{}\" refused ({}); the game keeps its own value", key, value, why));
}

}  // namespace

RemoteSettings::RemoteSettings(Engine::Runtime&) { LoadCache(); }

RemoteSettings& RemoteSettings::Of(Engine::Runtime& runtime) { return runtime.Service<RemoteSettings>(); }

RemoteSettings& RemoteSettings::Current() { return Of(Engine::Runtime::Current()); }

// ---- refresh ------------------------------------------------------------------------------

void RemoteSettings::UseClient(PlayFab::PlayFabClient* replacement) {
  // Giving the same client again must not clear the flag, or a second request could go out beside
  // the running one.
  if (replacement == client) return;
  // A refresh out on the old client never completes (a client cancels its calls when it goes).
  refreshing = false;
  // From here on the callbacks of the old client fail their asked != client test and change
  // nothing.
  client = replacement;
}

void RemoteSettings::Refresh() {
  if (refreshing) return;
  // Title data is read with a session, as on PlayFab: before the login nothing is asked.
  if (!client || !client->IsClientLoggedIn()) {
    Engine::Log::Info("[RemoteSettings] Not signed in to the backend yet; the settings stay as they are");
    // This event is raised inside the Refresh() call itself, so a caller has to subscribe first to
    // hear it.
    Failed(0);
    return;
  }
  // Set before the request goes out: if the client answered inside the call, setting it afterwards
  // would leave the flag stuck at true.
  refreshing = true;
  PlayFab::PlayFabClient* asked = client;
  asked->GetTitleData(
      PlayFab::GetTitleDataRequest{},
      [this, asked](const PlayFab::GetTitleDataResult& result) {
        if (asked != client) return;
        // Cleared before the events are raised, so that a handler may call Refresh() again at
        // once.
        refreshing = false;
        Answered(result.Data);
      },
      [this, asked](const PlayFab::PlayFabError& error) {
        if (asked != client) return;
        refreshing = false;
        Engine::Log::Info("[RemoteSettings] Refresh failed, the settings stay as they are: " +
                          error.GenerateErrorReport());
        Failed(error.HttpCode);
      });
}

void RemoteSettings::Answered(const std::map<std::string, std::string>& data) {
  // The differences are taken while `values` still holds the old set. Going from A=1, B=2 to B=3,
  // C=4 lists B and C in the first loop and the removed A in the second.
  std::vector<std::string> changedKeys;
  for (const auto& [key, value] : data) {
    auto old = values.find(key);
    if (old == values.end() || old->second != value) changedKeys.push_back(key);
  }
  for (const auto& [key, value] : values)
    if (!data.contains(key)) changedKeys.push_back(key);
  values = data;
  updatedInThisRun = true;
  SaveCache();
  if (!changedKeys.empty()) changed.Invoke(changedKeys);
  updateCompleted.Invoke(true, !changedKeys.empty(), RESPONSE_OK);
}

void RemoteSettings::Failed(int response) { updateCompleted.Invoke(false, false, response); }

// ---- cache --------------------------------------------------------------------------------

void RemoteSettings::LoadCache() {
  if (!Engine::PreferenceStore::HasCurrent()) return;
  std::string text = Engine::PreferenceStore::Current().GetString(CACHE_KEY);
  if (text.empty()) return;
  // With exceptions switched off, broken text comes back as a discarded value instead of throwing
  // out of the constructor.
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    Engine::Log::Warning("[RemoteSettings] The kept settings cannot be read; starting without them");
    return;
  }
  for (const auto& [key, value] : json.items())
    if (value.is_string()) values[key] = value.get<std::string>();
}

void RemoteSettings::SaveCache() const {
  if (!Engine::PreferenceStore::HasCurrent()) return;
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [key, value] : values) json[key] = value;
  Engine::PreferenceStore& store = Engine::PreferenceStore::Current();
  // Strict dumping throws on text that is not valid UTF-8; the replace handler writes a substitute
  // character instead, so the cached copy can differ from the value in memory.
  store.SetString(CACHE_KEY, json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  if (!store.Flush()) Engine::Log::Warning("[RemoteSettings] The settings could not be kept for the next start yet");
}

// ---- values -------------------------------------------------------------------------------

bool RemoteSettings::Has(std::string_view key) const { return values.find(std::string(key)) != values.end(); }

std::optional<std::string> RemoteSettings::GetText(std::string_view key) const {
  auto found = values.find(std::string(key));
  if (found == values.end()) return std::nullopt;
  return found->second;
}

std::string RemoteSettings::GetString(std::string_view key, std::string_view fallback) const {
  auto text = GetText(key);
  return text ? *text : std::string(fallback);
}

std::optional<bool> RemoteSettings::ParseBool(std::string_view text) {
  std::string lower = Lower(Trimmed(text));
  if (lower == "true" || lower == "1") return true;
  if (lower == "false" || lower == "0") return false;
  return std::nullopt;
}

std::optional<long long> RemoteSettings::ParseInteger(std::string_view text) {
  text = Trimmed(text);
  long long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be consumed: "12" passes, "12a" stops at the a and is refused, as are
  // "+5" and a number too large for long long.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> RemoteSettings::ParseNumber(std::string_view text) {
  text = Trimmed(text);
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also reads "inf" and "nan". The finite test matters for GetFloat, where a NaN would
  // slip past both bound comparisons.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

bool RemoteSettings::GetBool(std::string_view key, bool fallback) const {
  auto text = GetText(key);
  if (!text) return fallback;
  auto value = ParseBool(*text);
  if (!value) {
    Refuse(key, *text, "not true or false");
    return fallback;
  }
  return *value;
}

int RemoteSettings::GetInt(std::string_view key, int fallback, int min, int max) const {
  auto text = GetText(key);
  if (!text) return fallback;
  auto value = ParseInteger(*text);
  if (!value) {
    Refuse(key, *text, "not a whole number");
    return fallback;
  }
  // The comparison is made in long long, so 3000000000 is refused here rather than changed by the
  // cast below.
  if (*value < min || *value > max) {
    Refuse(key, *text, fmt::format("outside {} .. {}", min, max));
    return fallback;
  }
  return static_cast<int>(*value);
}

float RemoteSettings::GetFloat(std::string_view key, float fallback, float min, float max) const {
  auto text = GetText(key);
  if (!text) return fallback;
  auto value = ParseNumber(*text);
  if (!value) {
    Refuse(key, *text, "not a number");
    return fallback;
  }
  if (*value < min || *value > max) {
    Refuse(key, *text, fmt::format("outside {} .. {}", min, max));
    return fallback;
  }
  return static_cast<float>(*value);
}

// The field is its own fallback, so a missing or refused key writes back what was there.
void RemoteSettings::ApplyTo(std::string_view key, bool& field) const { field = GetBool(key, field); }
void RemoteSettings::ApplyTo(std::string_view key, std::string& field) const { field = GetString(key, field); }
void RemoteSettings::ApplyTo(std::string_view key, int& field, int min, int max) const {
  field = GetInt(key, field, min, max);
}
void RemoteSettings::ApplyTo(std::string_view key, float& field, float min, float max) const {
  field = GetFloat(key, field, min, max);
}

}  // namespace Corvane
