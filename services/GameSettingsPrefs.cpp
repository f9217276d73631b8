/*
 * Keeps a small table of typed settings in memory over a text store. The first access through
 * Settings fills in the defaults and then overlays each with its stored text by way of Load. Reads
 * are answered from the table, while SetValue updates the table first and then the store. A value
 * that can't be parsed leaves the current one in place.
 */
#include "services/GameSettingsPrefs.h"

#include <charconv>
#include <cmath>
#include <strings.h>

#include <fmt/format.h>

#include "platform/runtime/Log.h"
#include "platform/storage/PreferenceStore.h"

namespace Corvane {

namespace {

// Kept outside Settings so that Reload can clear it and make the next access rebuild the table.
bool initialised = false;

std::string StoreKey(std::string_view key) { return std::string(GameSettingsPrefs::PREFS_PREFIX) + std::string(key); }

// The whole text must be one finite number: "0.5" gives 0.5, while "0.5x" and "inf" give nothing.
std::optional<float> ParseFloat(std::string_view text) {
  float value = 0.0f;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<bool> ParseBool(std::string_view text) {
  // strcasecmp needs a terminated string, which a string_view doesn't promise.
  std::string copy(text);
  if (strcasecmp(copy.c_str(), "true") == 0) return true;
  if (strcasecmp(copy.c_str(), "false") == 0) return false;
  return std::nullopt;
}

}  // namespace

std::vector<GameSettingsPrefs::Entry>& GameSettingsPrefs::Settings() {
  static std::vector<Entry> settings;
  if (!initialised) {
    // Set before loading, because Find and Load below call Settings again; otherwise that call
    // would start the load over without end.
    initialised = true;
    // The defaults also fix each key's type: a float literal makes a float setting, true or false
    // a bool one.
    settings = {{"music", 1.0f}, {"sound", 1.0f}, {"vibration", true}, {"no_ads", false}};
    std::vector<std::string> keys;
    keys.reserve(settings.size());
    for (const Entry& entry : settings) keys.push_back(entry.key);
    for (const std::string& key : keys) {
      Entry* entry = Find(key);
      entry->value = Get<Value>(key, entry->value);
    }
  }
  return settings;
}

GameSettingsPrefs::Entry* GameSettingsPrefs::Find(std::string_view key) {
  for (Entry& entry : Settings())
    if (entry.key == key) return &entry;
  // Callers must handle null, which means the key isn't in the table.
  return nullptr;
}

GameSettingsPrefs::Value GameSettingsPrefs::Load(std::string_view key, const Value& sourceObject) {
  Entry* entry = Find(key);
  // During the first load the entry still holds its default, so that is what a missing stored
  // value leaves.
  Value current = entry ? entry->value : sourceObject;
  if (!Engine::PreferenceStore::HasCurrent()) return current;
  std::string text = Engine::PreferenceStore::Current().GetString(StoreKey(key));
  if (text.empty()) return current;
  if (std::holds_alternative<float>(sourceObject)) {
    if (auto value = ParseFloat(text)) return *value;
  } else if (auto value = ParseBool(text)) {
    return *value;
  }
  // Only this class writes these keys, so this is a damaged or hand-edited store: keep the
  // current value rather than guessing.
  Engine::Log::Warning(fmt::format("[GameSettings]: Ignoring unreadable value \"{}\" for {}", text, key));
  return current;
}

void GameSettingsPrefs::SetValue(std::string_view key, Value value) {
  Entry* entry = Find(key);
  if (!entry) {
    LogUnknownKey();
    return;
  }
  // Keep each key's type: a float key written with a bool (or the reverse) is converted.
  if (entry->value.index() != value.index()) {
    // For example, true written to "music" becomes 1.0, and 0.5 written to "vibration" becomes
    // true.
    if (std::holds_alternative<float>(entry->value)) value = std::get<bool>(value) ? 1.0f : 0.0f;
    else value = std::get<float>(value) != 0.0f;
  }
  // Memory is updated even when there is no current store; the change then lasts only until the
  // table is reloaded.
  entry->value = value;
  if (Engine::PreferenceStore::HasCurrent())
    Engine::PreferenceStore::Current().SetString(StoreKey(key), ToText(value));
}

void GameSettingsPrefs::Reload() { initialised = false; }

std::string GameSettingsPrefs::ToText(const Value& value) {
  if (const bool* flag = std::get_if<bool>(&value)) return *flag ? "True" : "False";
  return fmt::format("{}", std::get<float>(value));
}

void GameSettingsPrefs::LogUnknownKey() { Engine::Log::Error("[GameSettings]: Unknown setting key!"); }

}  // namespace Corvane
