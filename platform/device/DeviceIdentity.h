#pragma once
// Who the player is on this desktop: the device id the backend login uses, kept in its own
// small file in the data folder, apart from the preference store, so that a store that is
// lost, damaged or reset never turns the player into someone else (a new backend account
// whose coins are not theirs).
//
//   Engine::DeviceIdentity::Result identity = Engine::DeviceIdentity::Establish(dataDir, &store);
//   if (!identity.ok) { print identity.problem; stop }   // never a silent new player
//   Engine::Device::SetAndroidId(identity.id);
//
// Contracts:
// - The file ("device-id": 16 hex digits and a line feed) is written once, atomically: a
//   temporary file in the same folder, synced, renamed into place, the folder synced. It is
//   never rewritten while it reads well.
// - A player whose id still lives in the preference store (older builds kept it there under
//   Device::ANDROID_ID_KEY) keeps it: it is copied into the file. The store's copy is left.
// - A file that cannot be read or does not hold an id is never replaced by a new id: unless
//   the store still holds the player's id (then the damaged file is set aside and rewritten
//   from it), Establish fails with a message that names the file and the fix.
// - A new id is made only when neither the file nor the store has one (a first start), and
//   only once it is safely in the file: a folder that cannot take the file fails Establish,
//   and so does a store that could not be read at all (it may hold an older build's id).

#include <filesystem>
#include <string>

namespace Engine {

class PreferenceStore;

class DeviceIdentity {
 public:
  static constexpr const char* FILE_NAME = "device-id";

  enum class Source {
    File,      // read from the file
    Migrated,  // taken from the preference store and copied into the file
    Repaired,  // the file was damaged; rewritten from the preference store's copy
    Created,   // a first start: a new id, now in the file
  };

  struct Result {
    bool ok = false;
    std::string id;
    Source source = Source::File;
    std::string problem;  // when !ok: one line naming the file and the fix
  };

  // `legacyStore` may be null. Logs what it did ("[Device] ...").
  static Result Establish(const std::filesystem::path& dataDir, const PreferenceStore* legacyStore);

  // True for an id of the form the game makes (16 hex digits).
  static bool IsWellFormed(const std::string& id);
  // Writes `content` to `file` atomically (see above). False with `problem` on failure, and
  // then `file` is as it was.
  static bool WriteAtomically(const std::filesystem::path& file, const std::string& content, std::string& problem);
};

}  // namespace Engine
