#pragma once
// The game reads its preferences from PreferenceStore::Current(). A test that needs a store
// holds one of these: it owns the store, makes it current, and when it goes (or is reset) it
// puts back whichever store was current before and then closes its own (which flushes it).
// Declare it before the runtime in a fixture, so the runtime's objects are torn down while the
// store is still current.
//
//   TestSupport::ScopedPreferenceStore prefs;           // in memory
//   TestSupport::ScopedPreferenceStore prefs(file);     // on a real SQLite file
//   TestSupport::ScopedPreferenceStore prefs(nullptr);  // none yet: Use() or Reopen() later
//   prefs->SetInt("lastLevel", 3);

#include <cstddef>
#include <filesystem>
#include <memory>
#include <utility>

#include "platform/storage/PreferenceStore.h"

namespace TestSupport {

class ScopedPreferenceStore {
 public:
  ScopedPreferenceStore() { Use(Engine::PreferenceStore::OpenInMemory()); }
  explicit ScopedPreferenceStore(const std::filesystem::path& file) { Use(Engine::PreferenceStore::Open(file)); }
  explicit ScopedPreferenceStore(std::unique_ptr<Engine::PreferenceStore> store) { Use(std::move(store)); }
  // Holds nothing and leaves the current store as it is until Use() or Reopen().
  explicit ScopedPreferenceStore(std::nullptr_t) {}
  ~ScopedPreferenceStore() { Reset(); }
  ScopedPreferenceStore(const ScopedPreferenceStore&) = delete;
  ScopedPreferenceStore& operator=(const ScopedPreferenceStore&) = delete;

  // Closes the store held (if any) and makes `next` current in its place.
  Engine::PreferenceStore& Use(std::unique_ptr<Engine::PreferenceStore> next) {
    Reset();
    previous = Engine::PreferenceStore::HasCurrent() ? &Engine::PreferenceStore::Current() : nullptr;
    store = std::move(next);
    Engine::PreferenceStore::SetCurrent(store.get());
    return *store;
  }
  // Another run of the app on `file`: the held store is flushed and closed first.
  Engine::PreferenceStore& Reopen(const std::filesystem::path& file) {
    Reset();
    return Use(Engine::PreferenceStore::Open(file));
  }
  // Puts back the store that was current before, then closes (and so flushes) the one held.
  void Reset() {
    if (!store) return;
    if (Engine::PreferenceStore::HasCurrent() && &Engine::PreferenceStore::Current() == store.get())
      Engine::PreferenceStore::SetCurrent(previous);
    store.reset();
    previous = nullptr;
  }

  Engine::PreferenceStore* get() const { return store.get(); }
  Engine::PreferenceStore* operator->() const { return store.get(); }
  Engine::PreferenceStore& operator*() const { return *store; }
  explicit operator bool() const { return store != nullptr; }

 private:
  std::unique_ptr<Engine::PreferenceStore> store;
  Engine::PreferenceStore* previous = nullptr;
};

}  // namespace TestSupport
