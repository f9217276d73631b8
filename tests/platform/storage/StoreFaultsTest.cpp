// The store and the device identity when the disk or the file lets them down: a damaged file
// is set aside and said so; a full disk or a read-only folder never moves a healthy store,
// never changes who the player is, and loses nothing once there is room again.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/device/Device.h"
#include "platform/device/DeviceIdentity.h"
#include "platform/runtime/Log.h"
#include "tests/support/TempDir.h"
#include "platform/storage/PreferenceStore.h"
#include "tests/platform/storage/FullDiskVfs.h"

namespace fs = std::filesystem;
using Engine::DeviceIdentity;
using Engine::LogCapture;
using Engine::PreferenceStore;

namespace {

// A fresh folder per test, named for this suite.
struct TempDir : TestSupport::TempDir {
  TempDir() : TestSupport::TempDir("ringfall-faults") {}
};

std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<fs::path> FilesContaining(const fs::path& dir, const std::string& part) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().find(part) != std::string::npos) found.push_back(entry.path());
  return found;
}

// What the player has earned and set, as the game keeps it in the store.
void WritePlayerData(PreferenceStore& store) {
  store.SetInt("lastLevel", 12);
  store.SetInt("totalGold", 951);
  store.SetString("SetPlayfabId", "50DF92E291CCD4C3");
  store.SetString("CoinOutboxKey", R"([{"key":"a1","currency":"CO","amount":30,"source":"level","attempts":0}])");
}

void ExpectPlayerData(const PreferenceStore& store, int gold = 951) {
  EXPECT_EQ(store.GetInt("lastLevel"), 12);
  EXPECT_EQ(store.GetInt("totalGold"), gold);
  EXPECT_EQ(store.GetString("SetPlayfabId"), "50DF92E291CCD4C3");
  EXPECT_NE(store.GetString("CoinOutboxKey").find("\"amount\":30"), std::string::npos);
}

// A real store file's bytes, closed cleanly.
std::string RealStoreBytes() {
  TempDir dir;
  {
    auto store = PreferenceStore::Open(dir.path / "prefs.db");
    WritePlayerData(*store);
    for (int i = 0; i < 200; ++i) store->SetString("filler" + std::to_string(i), std::string(64, 'x'));
    EXPECT_TRUE(store->Flush());
  }
  return Slurp(dir.path / "prefs.db");
}

}  // namespace

TEST(StoreDamage, EveryKindOfDamagedFileIsSetAsideNamedAndTheIdentityStays) {
  const std::string real = RealStoreBytes();
  ASSERT_GT(real.size(), 8192u);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"zero bytes", ""},
      {"the first 100 bytes of a store", real.substr(0, 100)},
      {"a store cut in half", real.substr(0, real.size() / 2)},
      {"garbage", std::string(3000, '\x5a')},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    TempDir dir;
    const fs::path file = dir.path / "prefs.db";
    std::string id;
    {
      auto store = PreferenceStore::Open(file);
      DeviceIdentity::Result first = DeviceIdentity::Establish(dir.path, store.get());
      ASSERT_TRUE(first.ok);
      id = first.id;
    }
    { std::ofstream(file, std::ios::binary | std::ios::trunc) << test.bytes; }
    LogCapture capture;
    auto store = PreferenceStore::Open(file);
    ASSERT_FALSE(store->SetAsideFile().empty()) << "a damaged store is reported as reset, never silently emptied";
    EXPECT_EQ(Slurp(store->SetAsideFile()), test.bytes) << "the old bytes are kept for a person to look at";
    EXPECT_TRUE(capture.Contains(store->SetAsideFile().string()));
    EXPECT_TRUE(store->IsDurable());
    DeviceIdentity::Result again = DeviceIdentity::Establish(dir.path, store.get());
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.id, id) << "a lost store never changes who the player is";
    EXPECT_EQ(again.source, DeviceIdentity::Source::File);
  }
}

// The store's I/O layer fails as a full disk does. This runs everywhere; the test below does the
// same on a real full file system where this machine lets it mount one.
TEST(StoreFullDisk, AFullDiskAtStartKeepsTheStoreAndSavesEverythingOnceThereIsRoom) {
  FullDiskVfs::Register();
  TempDir dir;
  const fs::path file = dir.path / "prefs.db";
  {
    auto store = PreferenceStore::Open(file, FullDiskVfs::NAME);
    WritePlayerData(*store);
    ASSERT_TRUE(store->Flush());
  }
  FullDiskVfs::SetFull(true);
  {
    LogCapture capture;
    auto store = PreferenceStore::Open(file, FullDiskVfs::NAME);
    EXPECT_TRUE(store->SetAsideFile().empty());
    EXPECT_TRUE(FilesContaining(dir.path, ".corrupt-").empty()) << "a healthy store is never moved aside";
    EXPECT_FALSE(store->IsDurable());
    EXPECT_TRUE(capture.Contains("Cannot write the store file"));
    ExpectPlayerData(*store);  // read without writing
    store->SetInt("totalGold", 981);
    store->SetString("earnedWhileFull", "yes");
    EXPECT_FALSE(store->Flush());
    EXPECT_FALSE(store->Flush()) << "still full: still not saved, still pending";
    EXPECT_TRUE(store->HasPendingChanges());

    FullDiskVfs::SetFull(false);  // space is freed while the game runs
    EXPECT_TRUE(store->Flush());
    EXPECT_TRUE(store->IsDurable());
    EXPECT_TRUE(capture.Contains("can be written again"));
  }
  auto store = PreferenceStore::Open(file);
  EXPECT_EQ(store->GetInt("totalGold"), 981);
  EXPECT_EQ(store->GetString("earnedWhileFull"), "yes");
  EXPECT_EQ(store->GetInt("lastLevel"), 12);
  EXPECT_EQ(store->GetString("SetPlayfabId"), "50DF92E291CCD4C3");
}

// A store that cannot be read at all (its write-ahead log holds changes the full disk does not
// let SQLite index) is left alone, keeps its changes in memory, and is never taken as "no id
// here": an older build's player would otherwise become a new one.
TEST(StoreFullDisk, AStoreThatCannotBeReadIsLeftAloneAndNoNewPlayerIsMade) {
  FullDiskVfs::Register();
  TempDir dir;
  const fs::path file = dir.path / "preferences.sqlite";
  auto writer = PreferenceStore::Open(file, FullDiskVfs::NAME);
  writer->SetString(Engine::Device::ANDROID_ID_KEY, "a1b2c3d4e5f60718");
  WritePlayerData(*writer);
  ASSERT_TRUE(writer->Flush());  // in the log, not yet in the main file
  FullDiskVfs::SetFull(true);
  {
    LogCapture capture;
    auto store = PreferenceStore::Open(file, FullDiskVfs::NAME);
    EXPECT_FALSE(store->ReadTheFile());
    EXPECT_FALSE(store->IsDurable());
    EXPECT_TRUE(store->SetAsideFile().empty());
    EXPECT_TRUE(capture.Contains("Cannot read the store file"));
    DeviceIdentity::Result identity = DeviceIdentity::Establish(dir.path, store.get());
    EXPECT_FALSE(identity.ok);
    EXPECT_FALSE(fs::exists(dir.path / DeviceIdentity::FILE_NAME));
    store->SetInt("lastLevel", 1);
    FullDiskVfs::SetFull(false);
    EXPECT_FALSE(store->Flush()) << "what it holds was never the file's: it must not be written over it";
  }
  writer.reset();
  auto store = PreferenceStore::Open(file);
  ExpectPlayerData(*store);
  DeviceIdentity::Result identity = DeviceIdentity::Establish(dir.path, store.get());
  ASSERT_TRUE(identity.ok);
  EXPECT_EQ(identity.id, "a1b2c3d4e5f60718");
  EXPECT_EQ(identity.source, DeviceIdentity::Source::Migrated);
}

namespace {

// A small tmpfs of its own, mounted in a private mount namespace of this test process (so
// nothing leaks to the machine, even on a crash). Needs the right to mount; where the machine
// does not give it (CI without privileges), `why` says so and the test skips.
class ScratchVolume {
 public:
  bool Mount(int kibibytes, std::string& why) {
    static bool privateNamespace = false;
    if (!privateNamespace) {
      if (::unshare(CLONE_NEWNS) != 0) {
        why = std::string("cannot make a private mount namespace: ") + std::strerror(errno);
        return false;
      }
      if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        why = std::string("cannot make the mounts private: ") + std::strerror(errno);
        return false;
      }
      privateNamespace = true;
    }
    std::string pattern = (fs::temp_directory_path() / "ringfall-volume-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      why = "no temporary folder";
      return false;
    }
    path = pattern;
    const std::string size = "size=" + std::to_string(kibibytes) + "k";
    if (::mount("tmpfs", path.c_str(), "tmpfs", 0, size.c_str()) != 0) {
      why = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
      fs::remove(path);
      path.clear();
      return false;
    }
    return true;
  }
  bool SetReadOnly(bool readOnly) {
    return ::mount("tmpfs", path.c_str(), "tmpfs", MS_REMOUNT | (readOnly ? static_cast<unsigned long>(MS_RDONLY) : 0UL), nullptr) == 0;
  }
  // Writes a filler file until the volume is full.
  void Fill() {
    std::ofstream filler(path / "filler", std::ios::binary);
    const std::string block(4096, '\0');
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
  }
  void Free() { fs::remove(path / "filler"); }
  ~ScratchVolume() {
    if (path.empty()) return;
    ::umount2(path.c_str(), MNT_DETACH);
    std::error_code error;
    fs::remove(path, error);
  }
  fs::path path;
};

}  // namespace

TEST(StoreFullDisk, OnARealFullFileSystemTheIdentityAndCoinsStayAndAreSavedAfterSpaceIsFreed) {
  ScratchVolume volume;
  std::string why;
  if (!volume.Mount(512, why)) GTEST_SKIP() << why << " (the failing I/O layer test covers the store)";
  const fs::path data = volume.path / "ringfall";
  const fs::path file = data / "preferences.sqlite";
  std::string id;
  {
    auto store = PreferenceStore::Open(file);
    WritePlayerData(*store);
    ASSERT_TRUE(store->Flush());
    DeviceIdentity::Result identity = DeviceIdentity::Establish(data, store.get());
    ASSERT_TRUE(identity.ok) << identity.problem;
    id = identity.id;
  }
  volume.Fill();
  {
    LogCapture capture;
    auto store = PreferenceStore::Open(file);
    EXPECT_TRUE(store->SetAsideFile().empty());
    EXPECT_TRUE(FilesContaining(data, ".corrupt-").empty());
    EXPECT_FALSE(store->IsDurable());
    ExpectPlayerData(*store);
    DeviceIdentity::Result identity = DeviceIdentity::Establish(data, store.get());
    ASSERT_TRUE(identity.ok) << identity.problem;
    EXPECT_EQ(identity.id, id);
    store->SetInt("totalGold", 981);
    EXPECT_FALSE(store->Flush());
    volume.Free();
    EXPECT_TRUE(store->Flush());
  }
  auto store = PreferenceStore::Open(file);
  EXPECT_TRUE(store->IsDurable());
  ExpectPlayerData(*store, 981);
  EXPECT_EQ(DeviceIdentity::Establish(data, store.get()).id, id);
}

TEST(StoreFullDisk, AReadOnlyDataFolderKeepsThePlayerOrRefusesToMakeANewOne) {
  ScratchVolume volume;
  std::string why;
  if (!volume.Mount(512, why)) GTEST_SKIP() << why;
  const fs::path player = volume.path / "player";
  const fs::path newcomer = volume.path / "newcomer";
  fs::create_directories(newcomer);
  std::string id;
  {
    auto store = PreferenceStore::Open(player / "preferences.sqlite");
    WritePlayerData(*store);
    ASSERT_TRUE(store->Flush());
    id = DeviceIdentity::Establish(player, store.get()).id;
  }
  ASSERT_TRUE(volume.SetReadOnly(true));
  {
    auto store = PreferenceStore::Open(player / "preferences.sqlite");
    EXPECT_TRUE(store->SetAsideFile().empty());
    EXPECT_FALSE(store->IsDurable());
    ExpectPlayerData(*store);
    EXPECT_EQ(DeviceIdentity::Establish(player, store.get()).id, id);
    store->SetInt("lastLevel", 13);
    EXPECT_FALSE(store->Flush());
  }
  {
    auto store = PreferenceStore::Open(newcomer / "preferences.sqlite");
    DeviceIdentity::Result identity = DeviceIdentity::Establish(newcomer, store.get());
    EXPECT_FALSE(identity.ok) << "an id that cannot be kept would make a new account every start";
    EXPECT_NE(identity.problem.find(newcomer.string()), std::string::npos) << identity.problem;
  }
  ASSERT_TRUE(volume.SetReadOnly(false));
  EXPECT_EQ(PreferenceStore::Open(player / "preferences.sqlite")->GetInt("lastLevel"), 12);
}
