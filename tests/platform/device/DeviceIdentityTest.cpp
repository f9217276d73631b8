// The device identity file in the data folder: written once and atomically, taken over from
// the preference store where older builds kept it, and never silently replaced.
#include "platform/device/DeviceIdentity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/device/Device.h"
#include "platform/runtime/Log.h"
#include "platform/storage/PreferenceStore.h"

namespace fs = std::filesystem;
using Engine::DeviceIdentity;

namespace {

// Each object owns a fresh, empty folder and deletes it when it goes out of scope, also when an
// ASSERT leaves the test early.
class Folder {
 public:
  Folder() {
    // mkdtemp replaces the X characters in place and creates the folder, so it needs a writable
    // string and not a literal.
    std::string pattern = (fs::temp_directory_path() / "ringfall-identity-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~Folder() { fs::remove_all(path); }
  fs::path File() const { return path / DeviceIdentity::FILE_NAME; }
  // Binary mode returns the exact bytes, so the final newline can be compared too. A missing file
  // reads as an empty string.
  std::string Read() const {
    std::ifstream in(File(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Counts files and folders directly inside, which reveals leftover temporary files and damaged
  // files that were set aside.
  int Entries() const { return static_cast<int>(std::distance(fs::directory_iterator(path), fs::directory_iterator())); }
  fs::path path;
};

}  // namespace

// The folder stays the same while the stores change, which shows that an existing file wins over
// whatever a store holds.
TEST(DeviceIdentity, AFirstStartMakesTheFileOnceAndLaterStartsReadItWhateverTheStoreHolds) {
  Folder folder;
  auto store = Engine::PreferenceStore::OpenInMemory();
  DeviceIdentity::Result first = DeviceIdentity::Establish(folder.path, store.get());
  ASSERT_TRUE(first.ok) << first.problem;
  EXPECT_EQ(first.source, DeviceIdentity::Source::Created);
  EXPECT_TRUE(DeviceIdentity::IsWellFormed(first.id));
  EXPECT_EQ(folder.Read(), first.id + "\n");
  EXPECT_EQ(folder.Entries(), 1) << "no temporary file is left behind";
  EXPECT_FALSE(store->HasKey(Engine::Device::ANDROID_ID_KEY)) << "the id lives apart from the store";

  // Later starts: an empty store, or a store holding some other id, change nothing.
  for (const char* storeId : {"", "00112233445566ff"}) {
    SCOPED_TRACE(storeId);
    auto other = Engine::PreferenceStore::OpenInMemory();
    // Skips the empty string, so the first round has no key at all instead of an empty id.
    if (*storeId) other->SetString(Engine::Device::ANDROID_ID_KEY, storeId);
    DeviceIdentity::Result again = DeviceIdentity::Establish(folder.path, other.get());
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(again.source, DeviceIdentity::Source::File);
  }
  // Once the file exists, no store is needed.
  EXPECT_EQ(DeviceIdentity::Establish(folder.path, nullptr).id, first.id);
}

TEST(DeviceIdentity, APlayerWhoseIdIsInTheStoreKeepsItAndItMovesIntoTheFile) {
  Folder folder;
  auto store = Engine::PreferenceStore::OpenInMemory();
  store->SetString(Engine::Device::ANDROID_ID_KEY, "a1b2c3d4e5f60718");
  // Has to exist before Establish runs, or the message about the move would not be captured.
  Engine::LogCapture capture;
  DeviceIdentity::Result moved = DeviceIdentity::Establish(folder.path, store.get());
  ASSERT_TRUE(moved.ok);
  EXPECT_EQ(moved.id, "a1b2c3d4e5f60718");
  EXPECT_EQ(moved.source, DeviceIdentity::Source::Migrated);
  EXPECT_EQ(folder.Read(), "a1b2c3d4e5f60718\n");
  EXPECT_TRUE(capture.Contains(folder.File().string()));
  // The store may now be lost: the file carries the player on.
  store->DeleteAll();
  EXPECT_EQ(DeviceIdentity::Establish(folder.path, store.get()).id, "a1b2c3d4e5f60718");
}

// Each case has two stages. With no id in the store, the damaged file is refused and left alone;
// once the store has an id, the file is repaired from it.
TEST(DeviceIdentity, ADamagedFileIsNeverSilentlyReplacedByANewPlayer) {
  // The two-line case starts with a valid id and is still refused: the whole content must be
  // right, not just its beginning.
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"empty", ""},
      {"cut short", "a1b2c3d4"},
      {"not hex", "zzzzzzzzzzzzzzzz\n"},
      {"two lines", "a1b2c3d4e5f60718\na1b2c3d4e5f60718\n"},
      {"a path", "../../etc/passwd"},
      {"binary", std::string(300, '\xff')},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    // A new folder for each case keeps the count of entries below free of files set aside by
    // earlier cases.
    Folder folder;
    { std::ofstream(folder.File(), std::ios::binary) << test.content; }
    auto store = Engine::PreferenceStore::OpenInMemory();
    DeviceIdentity::Result refused = DeviceIdentity::Establish(folder.path, store.get());
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.problem.find(folder.File().string()), std::string::npos) << refused.problem;
    EXPECT_NE(refused.problem.find("damaged"), std::string::npos) << refused.problem;
    EXPECT_EQ(folder.Read(), test.content) << "the file is left for the player to restore";

    // The store still has the player's id: the file is set aside and written back from it.
    store->SetString(Engine::Device::ANDROID_ID_KEY, "0123456789abcdef");
    DeviceIdentity::Result repaired = DeviceIdentity::Establish(folder.path, store.get());
    ASSERT_TRUE(repaired.ok);
    EXPECT_EQ(repaired.id, "0123456789abcdef");
    // Differs from Migrated, which is the answer when the store has an id and there is no file
    // yet.
    EXPECT_EQ(repaired.source, DeviceIdentity::Source::Repaired);
    EXPECT_EQ(folder.Read(), "0123456789abcdef\n");
    EXPECT_EQ(folder.Entries(), 2) << "the damaged file is kept beside it";
  }
}

TEST(DeviceIdentity, AFileThatCannotBeReadStopsInsteadOfMakingANewPlayer) {
  Folder folder;
  fs::create_directories(folder.File());  // reading a folder fails with an I/O error
  DeviceIdentity::Result refused = DeviceIdentity::Establish(folder.path, nullptr);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.problem.find("cannot read"), std::string::npos) << refused.problem;
  EXPECT_TRUE(fs::is_directory(folder.File()));
}

TEST(DeviceIdentity, TheAppsIdIsWhatAndroidIdAnswers) {
  auto store = Engine::PreferenceStore::OpenInMemory();
  // The current store is a plain pointer shared by the whole process. It must be cleared before
  // the store is destroyed at the end of the test.
  Engine::PreferenceStore::SetCurrent(store.get());
  Engine::Device::SetAndroidId("feedfacecafebeef");
  EXPECT_EQ(Engine::Device::AndroidId(), "feedfacecafebeef");
  EXPECT_FALSE(store->HasKey(Engine::Device::ANDROID_ID_KEY));
  // An empty id removes the override. AndroidId then falls back to the store, which holds no id,
  // and so gives a different one.
  Engine::Device::SetAndroidId({});
  EXPECT_NE(Engine::Device::AndroidId(), "feedfacecafebeef");
  Engine::PreferenceStore::SetCurrent(nullptr);
}
