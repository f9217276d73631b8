/*
 * Checks the preference store through its public calls, from typed lookups in memory to files that
 * are reopened, corrupted, or abandoned by a killed process. Tests of persistence end the first
 * store's lifetime before opening the same path again, so the second store can only know what
 * reached the file. Where opening goes wrong, the tests read the captured log and the folder's
 * contents as well as the store. The last two tests cover the process-wide current store, which
 * has to be unset when they begin.
 */
#include "platform/storage/PreferenceStore.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "platform/runtime/Log.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using Engine::LogCapture;
using Engine::PreferenceStore;

namespace {

// A fresh folder per test, named for this suite.
struct TempDir : TestSupport::TempDir {
  TempDir() : TestSupport::TempDir("ringfall-storage") {}
};

// Looks at direct entries only, in whatever order the folder yields them. Giving rfind position 0
// allows a match only at the very start of the name.
std::vector<fs::path> FilesStartingWith(const fs::path& dir, const std::string& prefix) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
  return found;
}

}  // namespace

TEST(PreferenceStore, MissingKeysAndTypeMismatchesGiveTheDefault) {
  auto store = PreferenceStore::OpenInMemory();
  EXPECT_EQ(store->GetInt("missing", 7), 7);
  EXPECT_EQ(store->GetFloat("missing", 0.5f), 0.5f);
  EXPECT_TRUE(store->GetBool("missing", true));
  EXPECT_EQ(store->GetString("missing", "fallback"), "fallback");
  // The four reads above passed defaults, and none of them may have created the key.
  EXPECT_FALSE(store->HasKey("missing"));

  store->SetInt("number", 42);
  store->SetFloat("ratio", 0.25f);
  store->SetBool("flag", true);
  store->SetString("name", "ringfall");
  // Each key answers only to its own type; any other type gets the caller's default.
  EXPECT_EQ(store->GetFloat("number", -1.0f), -1.0f);
  EXPECT_EQ(store->GetString("number", "d"), "d");
  // The defaults here are picked to expose a conversion: 42 read as a bool would be true, and 0.25
  // read as an int would be 0 rather than -1.
  EXPECT_FALSE(store->GetBool("number", false));
  EXPECT_EQ(store->GetInt("ratio", -1), -1);
  // A bool converted to int would give 0 or 1, so -1 can only be the default.
  EXPECT_EQ(store->GetInt("flag", -1), -1);
  EXPECT_EQ(store->GetInt("name", -1), -1);
  EXPECT_EQ(store->GetFloat("name", 2.0f), 2.0f);

  // A key changes type when it is set with another type.
  store->SetString("number", "now text");
  EXPECT_EQ(store->GetInt("number", -1), -1);
  EXPECT_EQ(store->GetString("number"), "now text");

  // An empty string is a stored value, not a missing key.
  store->SetString("empty", "");
  EXPECT_TRUE(store->HasKey("empty"));
  EXPECT_EQ(store->GetString("empty", "default"), "");
}

TEST(PreferenceStore, PendingChangesAreTrackedAndFlushedInMemory) {
  auto store = PreferenceStore::OpenInMemory();
  EXPECT_FALSE(store->HasPendingChanges());
  store->SetInt("a", 1);
  EXPECT_TRUE(store->HasPendingChanges());
  EXPECT_TRUE(store->Flush());
  EXPECT_FALSE(store->HasPendingChanges());
  store->SetInt("a", 1);  // same value: nothing to write
  EXPECT_FALSE(store->HasPendingChanges());
  store->DeleteKey("absent");
  EXPECT_FALSE(store->HasPendingChanges());
  // The key was flushed earlier, so removing it is a change that still has to be written, though
  // HasKey reports it gone at once.
  store->DeleteKey("a");
  EXPECT_TRUE(store->HasPendingChanges());
  EXPECT_FALSE(store->HasKey("a"));
  // A store opened in memory on purpose reports a successful flush, unlike one that fell back to
  // memory because its file was unusable.
  EXPECT_TRUE(store->Flush());
}

TEST(PreferenceStore, ValuesOfAllTypesSurviveReopening) {
  TempDir dir;
  fs::path file = dir.path / "prefs.db";
  // The explicit length 3 is needed, since building from the bare literal would stop at the NUL
  // and give just "a".
  std::string withNul("a\0b", 3);
  {
    auto store = PreferenceStore::Open(file);
    store->SetInt("lastLevel", 12);
    store->SetInt("min", std::numeric_limits<int>::min());
    store->SetInt("max", std::numeric_limits<int>::max());
    store->SetFloat("settings_music", 0.5f);
    // Small enough that fixed six-decimal text would turn it into 0, so the comparison after
    // reopening shows that precision is kept.
    store->SetFloat("tiny", 1.17549435e-38f);
    store->SetFloat("nan", std::nanf(""));
    store->SetBool("GameSoundStatusKey", true);
    store->SetBool("off", false);
    store->SetString("SetPlayfabId", "50DF92E291CCD4C3");
    // Quotes, a semicolon and SQL text have to come back as plain data, along with the multi-byte
    // characters.
    store->SetString("unicode", "Grüße, 世界 ' \" ; DROP TABLE preferences; --");
    store->SetString("nul", withNul);
    store->SetInt("deleted", 5);
    ASSERT_TRUE(store->Flush());
    // The row is already in the file from the flush above, so this removal, like the next value,
    // depends on the destructor's flush.
    store->DeleteKey("deleted");
    store->SetInt("unflushed", 9);  // the destructor flushes this
  }
  auto store = PreferenceStore::Open(file);
  EXPECT_EQ(store->GetInt("lastLevel"), 12);
  EXPECT_EQ(store->GetInt("min"), std::numeric_limits<int>::min());
  EXPECT_EQ(store->GetInt("max"), std::numeric_limits<int>::max());
  EXPECT_EQ(store->GetFloat("settings_music"), 0.5f);
  EXPECT_EQ(store->GetFloat("tiny"), 1.17549435e-38f);
  // NaN is unequal even to itself, so an equality check could not pass here.
  EXPECT_TRUE(std::isnan(store->GetFloat("nan")));
  EXPECT_TRUE(store->GetBool("GameSoundStatusKey"));
  EXPECT_TRUE(store->HasKey("off"));
  // The default is the opposite of the stored value, so a lost key would show up as true.
  EXPECT_FALSE(store->GetBool("off", true));
  EXPECT_EQ(store->GetString("SetPlayfabId"), "50DF92E291CCD4C3");
  EXPECT_EQ(store->GetString("unicode"), "Grüße, 世界 ' \" ; DROP TABLE preferences; --");
  EXPECT_EQ(store->GetString("nul"), withNul);
  EXPECT_FALSE(store->HasKey("deleted"));
  EXPECT_EQ(store->GetInt("unflushed"), 9);
  // Types survive too.
  EXPECT_EQ(store->GetInt("settings_music", -1), -1);
  EXPECT_EQ(store->GetString("lastLevel", "x"), "x");
}

TEST(PreferenceStore, DeleteAllClearsTheFileButKeepsLaterWrites) {
  TempDir dir;
  fs::path file = dir.path / "prefs.db";
  {
    auto store = PreferenceStore::Open(file);
    store->SetInt("a", 1);
    store->SetInt("b", 2);
    ASSERT_TRUE(store->Flush());
    // Both old keys are already on disk, and the new one joins the same flush. The clearing must
    // therefore take effect before the write of "c", or "c" would be lost with the rest.
    store->DeleteAll();
    store->SetInt("c", 3);
    ASSERT_TRUE(store->Flush());
  }
  auto store = PreferenceStore::Open(file);
  EXPECT_FALSE(store->HasKey("a"));
  EXPECT_FALSE(store->HasKey("b"));
  EXPECT_EQ(store->GetInt("c"), 3);
}

TEST(PreferenceStore, CorruptFileIsMovedAsideAndTheStoreStartsEmpty) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // A fixed seed makes the garbage identical on each run, so a failure can be repeated.
  std::mt19937 random(1234);
  std::string garbage(8192, '\0');
  for (char& byte : garbage) byte = static_cast<char>(random());
  // The third case passes a length of 16 to keep the NUL after the 15 visible header characters,
  // which makes it 16 + 8192 = 8208 bytes that begin like a real database.
  const Case cases[] = {
      {"random bytes", garbage},
      {"text", std::string("this is not a database\n")},
      {"sqlite header with garbage after it", std::string("SQLite format 3\0", 16) + garbage},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TempDir dir;
    fs::path file = dir.path / "prefs.db";
    {
      // The enclosing braces close the stream, so the bytes are in the file before the store opens
      // it.
      std::ofstream out(file, std::ios::binary);
      out << test.bytes;
    }
    LogCapture capture;
    auto store = PreferenceStore::Open(file);
    ASSERT_NE(store, nullptr);
    auto aside = FilesStartingWith(dir.path, "prefs.db.corrupt-");
    // Stops the test here if nothing was moved, because aside[0] is read below.
    ASSERT_EQ(aside.size(), 1u);
    // One clear line that names both paths.
    int lines = 0;
    for (const auto& entry : capture.Entries())
      if (entry.message.find(file.string()) != std::string::npos &&
          entry.message.find(aside[0].string()) != std::string::npos)
        ++lines;
    EXPECT_EQ(lines, 1);
    EXPECT_TRUE(capture.Contains("moved it aside"));
    {
      std::ifstream in(aside[0], std::ios::binary);
      std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(kept, test.bytes);  // the old bytes are kept for inspection, not destroyed
    }
    EXPECT_FALSE(store->HasKey("anything"));
    store->SetString("fresh", "start");
    EXPECT_TRUE(store->Flush());
    // Ends the first store before the path is opened again, so the value has to come from the new
    // file.
    store.reset();
    EXPECT_EQ(PreferenceStore::Open(file)->GetString("fresh"), "start");
  }
}

TEST(PreferenceStore, UnusableLocationFallsBackToMemoryWithoutCrashing) {
  TempDir dir;
  fs::path blocker = dir.path / "not-a-folder";
  { std::ofstream(blocker) << "x"; }
  LogCapture capture;
  // The parent of this path is a regular file, so no folder can be created there and no database
  // opened.
  auto store = PreferenceStore::Open(blocker / "prefs.db");
  ASSERT_NE(store, nullptr);
  EXPECT_TRUE(capture.Contains("in memory only"));
  store->SetInt("a", 1);
  EXPECT_EQ(store->GetInt("a"), 1);
  EXPECT_FALSE(store->Flush());  // not durable, so not reported as flushed
}

// A child process writes a consistent group of values and flushes in a loop; after each
// flush it reports the counter through a pipe. It is killed with SIGKILL at some point. The
// store must then open with one consistent group, at least as new as the last reported one.
TEST(PreferenceStore, KilledWriterLeavesAConsistentStoreWithItsFlushedValues) {
  // The number of reports the parent waits for before killing, which lets the kill land at
  // different stages of the file's life.
  for (int killAfter : {1, 17, 60}) {
    SCOPED_TRACE(killAfter);
    TempDir dir;
    fs::path file = dir.path / "prefs.db";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child keeps just the write end. It leaves the endless loop below only through _exit or
      // the kill, so it never runs the parent's checks.
      close(fds[0]);
      Engine::Log::SetEchoToStderr(false);
      auto store = PreferenceStore::Open(file);
      for (int i = 1;; ++i) {
        store->SetInt("counter", i);
        store->SetFloat("half", static_cast<float>(i) * 0.5f);
        store->SetBool("even", i % 2 == 0);
        // The text length changes from round to round: round 49 adds 1960 characters, round 50
        // none and round 60 adds 400. Rows thus grow and shrink between flushes.
        store->SetString("text", "value-" + std::to_string(i) + std::string(static_cast<size_t>(i % 50) * 40, 'x'));
        if (i % 3 == 0) store->DeleteKey("sometimes");
        else store->SetInt("sometimes", i);
        // _exit skips destructors and the test framework's exit handlers. A normal exit also makes
        // the WIFSIGNALED check fail, so a child that gave up is noticed.
        if (!store->Flush()) _exit(3);
        // Sent only after Flush succeeded, so a number in the pipe stands for a group the store
        // has claimed as saved.
        if (write(fds[1], &i, sizeof i) != sizeof i) _exit(4);
      }
    }
    // Must come before the reads: while the parent holds a write end, a child that exited early
    // would leave read waiting forever instead of giving end of file.
    close(fds[1]);
    int reported = 0;
    for (int read_count = 0; read_count < killAfter; ++read_count)
      ASSERT_EQ(read(fds[0], &reported, sizeof reported), static_cast<ssize_t>(sizeof reported));
    kill(child, SIGKILL);
    int status = 0;
    // Waiting ensures the child is gone, along with its file locks, before the parent opens the
    // same store.
    waitpid(child, &status, 0);
    close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status));

    LogCapture capture;
    auto store = PreferenceStore::Open(file);
    EXPECT_TRUE(FilesStartingWith(dir.path, "prefs.db.corrupt-").empty());
    int counter = store->GetInt("counter", -1);
    // The child may have run on after the last report read, so with 17 reported the file may hold
    // 17 or a later round, but not an earlier one.
    EXPECT_GE(counter, reported);
    EXPECT_EQ(store->GetFloat("half"), static_cast<float>(counter) * 0.5f);
    // The default is the opposite of what is expected, so a missing key fails too: for counter 17
    // the default is true and the expected value false.
    EXPECT_EQ(store->GetBool("even", counter % 2 != 0), counter % 2 == 0);
    EXPECT_EQ(store->GetString("text"),
              "value-" + std::to_string(counter) + std::string(static_cast<size_t>(counter % 50) * 40, 'x'));
    // Shows that a deletion belongs to the same group as the writes: the key is absent at counter
    // 18 and present at 17.
    EXPECT_EQ(store->HasKey("sometimes"), counter % 3 != 0);
  }
}

TEST(PreferenceStore, CurrentStoreIsWhatTheAppSet) {
  EXPECT_FALSE(PreferenceStore::HasCurrent());
  {
    auto store = PreferenceStore::OpenInMemory();
    PreferenceStore::SetCurrent(store.get());
    ASSERT_TRUE(PreferenceStore::HasCurrent());
    // Current refers to the registered object itself, so a value set through it is visible in the
    // store the test owns.
    PreferenceStore::Current().SetInt("x", 3);
    EXPECT_EQ(store->GetInt("x"), 3);
  }
  // A destroyed store never lingers as the current one.
  EXPECT_FALSE(PreferenceStore::HasCurrent());
}

TEST(PreferenceStoreDeathTest, CurrentWithoutAStoreAborts) {
  PreferenceStore::SetCurrent(nullptr);
  // The statement runs in a child process, which must die with text matching "SetCurrent" on its
  // error output.
  EXPECT_DEATH(PreferenceStore::Current(), "SetCurrent");
}
