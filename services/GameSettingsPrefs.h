#pragma once
// The player's settings (music and sound volume, vibration, no-ads), typed and kept in memory,
// loaded from the preference store on first use and written back on every change.
//
//   float music = Corvane::GameSettingsPrefs::Get<float>("music");
//   Corvane::GameSettingsPrefs::Set("vibration", false);
//
// Every value is stored as text under "settings_" + key: booleans as "True"/"False", floats in
// their shortest round-trip decimal form ("1", "0", "0.5").

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace Corvane {

class GameSettingsPrefs {
 public:
  using Value = std::variant<float, bool>;

  static constexpr std::string_view PREFS_PREFIX = "settings_";

  // The in-memory value of `key` as T (bool or float). An unknown key logs
  // "[GameSettings]: Unknown setting key!" and gives T's zero value.
  template <typename T>
  static T Get(std::string_view key);

  // Reads "settings_" + key from the preference store and converts it to the type of
  // `sourceObject`; missing or empty text gives the table's current value. Used to load.
  template <typename T>
  static T Get(std::string_view key, const T& sourceObject);

  // Replaces the in-memory value and writes its text to the preference store (not flushed).
  // An unknown key logs the error and changes nothing.
  static void Set(std::string_view key, float value) { SetValue(key, Value(value)); }
  static void Set(std::string_view key, bool value) { SetValue(key, Value(value)); }
  static void Set(std::string_view key, double value) { SetValue(key, Value(static_cast<float>(value))); }
  static void Set(std::string_view key, int value) { SetValue(key, Value(static_cast<float>(value))); }

  // Forgets the table so that the next use loads it again from the current preference store,
  // as a new run of the app would. For tests and for switching stores.
  static void Reload();

  // Text forms used in the store.
  static std::string ToText(const Value& value);

 private:
  struct Entry {
    std::string key;
    Value value;
  };
  static std::vector<Entry>& Settings();  // initialised on first use
  static Entry* Find(std::string_view key);
  static Value Load(std::string_view key, const Value& sourceObject);
  static void SetValue(std::string_view key, Value value);
  static void LogUnknownKey();
};

template <typename T>
T GameSettingsPrefs::Get(std::string_view key) {
  static_assert(std::is_same_v<T, bool> || std::is_same_v<T, float>, "settings are bool or float");
  Entry* entry = Find(key);
  if (!entry) {
    LogUnknownKey();
    return T{};
  }
  if (const T* value = std::get_if<T>(&entry->value)) return *value;
  // A reader asking for the other type gets the value converted rather than garbage.
  if constexpr (std::is_same_v<T, bool>) return std::get<float>(entry->value) != 0.0f;
  else return std::get<bool>(entry->value) ? 1.0f : 0.0f;
}

template <typename T>
T GameSettingsPrefs::Get(std::string_view key, const T& sourceObject) {
  if constexpr (std::is_same_v<T, Value>) {
    return Load(key, sourceObject);
  } else {
    return std::get<T>(Load(key, Value(sourceObject)));
  }
}

}  // namespace Corvane
