#pragma once
// The platform key-value preference store: integers, floats, booleans and strings under
// string keys, like a phone's preferences, kept in an SQLite file.
//
// Contracts:
// - Reads come from an in-memory map and never touch SQLite.
// - A value's type is part of what is stored: reading a key that holds another type, or a
//   missing key, gives the caller's default.
// - Set/Delete only mark changes pending; Flush() writes all pending changes in one
//   transaction (WAL, synchronous=FULL), so a crash never leaves a half-written store and a
//   flushed value survives a killed process. The destructor flushes.
// - Only a file that is really damaged (SQLite finds it corrupt or not a database, it fails
//   its integrity check, or it is empty) is moved aside, and an empty store is used. A full
//   disk, an I/O error, a lock or a folder that cannot be written never moves a file: the
//   store then reads what it can (SetAsideFile() stays empty, IsDurable() is false), keeps
//   every change in memory, and each Flush tries the file again, so nothing is lost once the
//   disk has room. Nothing throws.
// - Main thread only.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;

namespace Engine {

class PreferenceStore {
 public:
  // Opens or creates the store file (its folder is created when missing). A damaged file is
  // renamed to <file>.corrupt-<timestamp>, one log line names both paths, and an empty store
  // is used. A file that cannot be opened for writing right now is read without writing (see
  // the contracts above). `vfs` names the SQLite I/O layer to use (null: the default); tests
  // put one in that fails the way a full disk fails.
  static std::unique_ptr<PreferenceStore> Open(const std::filesystem::path& file, const char* vfs = nullptr);
  // A store that lives in memory only: for fast unit tests.
  static std::unique_ptr<PreferenceStore> OpenInMemory();

  ~PreferenceStore();
  PreferenceStore(const PreferenceStore&) = delete;
  PreferenceStore& operator=(const PreferenceStore&) = delete;

  int GetInt(std::string_view key, int defaultValue = 0) const;
  float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
  bool GetBool(std::string_view key, bool defaultValue = false) const;
  std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;

  void SetInt(std::string_view key, int value);
  void SetFloat(std::string_view key, float value);
  void SetBool(std::string_view key, bool value);
  void SetString(std::string_view key, std::string_view value);

  bool HasKey(std::string_view key) const;
  void DeleteKey(std::string_view key);
  void DeleteAll();

  // Writes every pending change durably in one transaction. Returns false (and logs) on
  // failure; the changes then stay pending so that a later Flush can retry them.
  bool Flush();
  bool HasPendingChanges() const;

  // The file behind the store; empty for an in-memory store.
  const std::filesystem::path& File() const { return file; }
  // Where Open moved a damaged file (empty when it moved none): the player's local data was
  // reset, and the app says so.
  const std::filesystem::path& SetAsideFile() const { return setAside; }
  // True while changes can reach the file (always true for an in-memory store). False after
  // an Open that could not write (a full disk, a read-only folder), until a Flush gets through.
  bool IsDurable() const { return db != nullptr; }
  // False when Open could not read the file at all (it is left as it is): the values in
  // memory are then not the file's, and a missing key says nothing about what the file holds.
  bool ReadTheFile() const { return valuesFromFile; }

  // The store the game uses (set by the app at start-up; tests set their own).
  static PreferenceStore& Current();  // aborts with a log line if none is set
  static void SetCurrent(PreferenceStore* store);
  static bool HasCurrent();

 private:
  using Value = std::variant<int, float, bool, std::string>;

  PreferenceStore() = default;
  bool OpenDatabase(const std::string& location, std::string& problem);
  // Opens the file read-write and loads it; on failure `code` is SQLite's answer, or
  // SQLITE_CORRUPT when the file failed its integrity check.
  bool OpenAndLoad(std::string& problem, int& code);
  // Loads the values of a file that cannot be written now, through a read-only connection
  // that is closed again. False when not even that works.
  bool LoadReadOnly(std::string& problem);
  bool ReopenForWriting();
  bool LoadAll(std::string& problem);
  void CloseDatabase();
  void Put(std::string_view key, Value value);
  const Value* Find(std::string_view key) const;

  std::filesystem::path file;
  std::string vfsName;  // empty: SQLite's default I/O layer
  std::filesystem::path setAside;
  sqlite3* db = nullptr;
  // The values in memory are the file's (or the file is new). When the file could not be
  // read at all they are not, and writing them back would overwrite what the file holds:
  // such a run keeps its changes in memory only.
  bool valuesFromFile = true;
  std::string lastSaveProblem;  // the last reason a save could not reach the file, logged once
  std::map<std::string, Value, std::less<>> values;
  // Pending changes by key: a value to write, or nullopt for a deletion.
  std::map<std::string, std::optional<Value>, std::less<>> pending;
  bool pendingDeleteAll = false;
};

}  // namespace Engine
