// The ringfall executable's command line, run as a player or a script would run it.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/AppOptions.h"
#include "platform/runtime/Content.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
  // Stays -1 unless the command exited normally, so it matches none of the expected statuses.
  int status = -1;
  std::string stdoutText;
  std::string stderrText;
};

// The process id keeps test programs running side by side apart. Within one process the same name
// gives the same folder, emptied first, so a second call with a name still in use would delete its
// files.
fs::path TempDir(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("ringfall-cli-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// A file that cannot be opened reads as an empty string, so callers that need the file to exist
// must check that separately.
std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the game with `args` (already quoted for the shell) and an environment prefix.
Outcome RunGame(const std::string& args, const std::string& environment = "SDL_VIDEODRIVER=offscreen") {
  // Gives each run its own output folder, even when one test runs the game several times.
  static int counter = 0;
  const fs::path dir = TempDir("run" + std::to_string(++counter));
  const fs::path out = dir / "stdout", err = dir / "stderr";
  // `environment` stands directly after `env`, so it may hold both "-u NAME" options and
  // assignments, options first. A caller that passes its own replaces the default and must repeat
  // the offscreen driver if it needs it. The audio settings let runs work without a sound device.
  const std::string command = "env " + environment + " ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy '" RINGFALL_EXE "' " +
                              args + " >'" + out.string() + "' 2>'" + err.string() + "'";
  // Waits for the command to end, so both output files are complete when they are read below.
  const int raw = std::system(command.c_str());
  Outcome outcome;
  // std::system returns a wait status, not the exit code: an exit with 2 has to be unpacked by
  // WEXITSTATUS before it compares equal to 2.
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  outcome.stdoutText = Slurp(out);
  outcome.stderrText = Slurp(err);
  fs::remove_all(dir);
  return outcome;
}

// Counts newline characters, so a final line without one is not counted: "a\n" gives 1, "a" gives
// 0. The one-line checks therefore also need the message to be terminated.
int Lines(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

struct BadCase {
  const char* args;
  // Text the error line must contain, so that a refusal for some other reason does not pass.
  const char* mentions;
};

class BadCommandLine : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadCommandLine, GivesOneLineOnStderrAndExitStatusTwo) {
  const BadCase c = GetParam();
  const fs::path data = TempDir("bad");
  // The case's arguments come first and a valid tail follows. For "--frames abc" the option then
  // appears twice, and the bad value must be refused although a good one comes after it. The
  // single frame keeps the run short if a bad line is accepted by mistake.
  const Outcome outcome = RunGame(std::string(c.args) + " --no-render --frames 1 --data-dir '" + data.string() + "'");
  EXPECT_EQ(outcome.status, 2) << outcome.stderrText;
  EXPECT_EQ(Lines(outcome.stderrText), 1) << outcome.stderrText;
  EXPECT_NE(outcome.stderrText.find(c.mentions), std::string::npos) << outcome.stderrText;
  EXPECT_TRUE(outcome.stdoutText.empty());
  EXPECT_FALSE(fs::exists(data / "preferences.sqlite")) << "a refused start touches no player data";
  fs::remove_all(data);
}

// The screenshot case depends on the --no-render that the test body appends: the option itself is
// accepted in the headless test further down. Changing the common tail can therefore change what
// these cases exercise.
INSTANTIATE_TEST_SUITE_P(Cases, BadCommandLine,
                         ::testing::Values(BadCase{"--bogus", "--bogus"}, BadCase{"--frames abc", "--frames"},
                                           BadCase{"--frames -4", "--frames"}, BadCase{"--seed x1", "--seed"},
                                           BadCase{"--reaction-ms -1", "--reaction-ms"},
                                           BadCase{"stray", "stray"},
                                           BadCase{"--record a.tl --replay /etc/hostname", "--replay"},
                                           BadCase{"--replay /no/such/timeline", "--replay"},
                                           BadCase{"--screenshot x.png", "--screenshot"},
                                           BadCase{"--scene NoSuchScene", "NoSuchScene"}));

TEST(CommandLine, AReplayThatCannotBeReadExitsTwoWithItsMessageAndTouchesNoData) {
  struct Case {
    const char* text;
    const char* mentions;
  };
  // The cases fail at different depths: no valid header, a header with an unusable step, a header
  // and seed without any play, and no content at all. Each file exists and opens, so the refusal
  // has to come from reading it.
  for (const Case c : {Case{"not a timeline\n", "not an input timeline"},
                       Case{"ringfall-input 2\nfixed-delta 1e-300\nplay 0\ndown 3\n", "fixed-delta"},
                       Case{"ringfall-input 2\nseed 4\n", "holds no play"},
                       Case{"", "empty file"}}) {
    const fs::path dir = TempDir("replay");
    const fs::path timeline = dir / "run.timeline";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the game starts.
    std::ofstream(timeline, std::ios::binary) << c.text;
    // The data folder is a subfolder that is not created here, so the replay file itself never
    // lies among the player data being checked.
    const Outcome outcome = RunGame("--no-render --frames 5 --replay '" + timeline.string() + "' --data-dir '" +
                                    (dir / "data").string() + "'");
    EXPECT_EQ(outcome.status, 2) << c.text << outcome.stderrText;
    EXPECT_EQ(Lines(outcome.stderrText), 1) << outcome.stderrText;
    EXPECT_NE(outcome.stderrText.find("cannot replay"), std::string::npos) << outcome.stderrText;
    EXPECT_NE(outcome.stderrText.find(c.mentions), std::string::npos) << outcome.stderrText;
    EXPECT_FALSE(fs::exists(dir / "data" / "preferences.sqlite")) << "a refused start touches no player data";
    fs::remove_all(dir);
  }
}

TEST(CommandLine, HelpListsTheOptionsAndExitsZero) {
  const Outcome outcome = RunGame("--help");
  EXPECT_EQ(outcome.status, 0);
  for (const char* option : {"--headless", "--no-render", "--frames", "--data-dir", "--content-dir", "--seed",
                             "--scene", "--screenshot", "--demo-render", "--autoplay", "--reaction-ms", "--record",
                             "--replay"}) {
    EXPECT_NE(outcome.stdoutText.find(option), std::string::npos) << option;
  }
}

TEST(CommandLine, HeadlessFramesRunExitsCleanlyAndWritesTheScreenshotAndTheStore) {
  const fs::path dir = TempDir("headless");
  const fs::path shot = dir / "frame.png";
  const Outcome outcome = RunGame("--headless --demo-render --frames 12 --seed 7 --data-dir '" + (dir / "data").string() +
                              "' --screenshot '" + shot.string() + "'");
  EXPECT_EQ(outcome.status, 0) << outcome.stderrText;
  ASSERT_TRUE(fs::exists(shot)) << outcome.stderrText;
  const std::string png = Slurp(shot);
  // Must be fatal: with an empty file the substr below would throw instead of reporting a failed
  // check.
  ASSERT_GT(png.size(), 1000u);
  // A PNG file starts with one non-text byte and then these three letters, hence the offset of 1.
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_NE(outcome.stderrText.find("frame 12"), std::string::npos) << outcome.stderrText;
  EXPECT_TRUE(fs::exists(dir / "data" / "preferences.sqlite")) << "the store is created and flushed on exit";
  fs::remove_all(dir);
}

TEST(CommandLine, LogicOnlyRunNeedsNoDisplay) {
  const fs::path dir = TempDir("norender");
  // The environment given here drops the default offscreen driver and removes both display
  // variables, so the run has neither to fall back on.
  const Outcome outcome =
      RunGame("--no-render --demo-render --frames 30 --data-dir '" + dir.string() + "'", "-u DISPLAY -u WAYLAND_DISPLAY");
  EXPECT_EQ(outcome.status, 0) << outcome.stderrText;
  fs::remove_all(dir);
}

TEST(CommandLine, NoDisplaySaysSoInOneLineAndOffersHeadless) {
  const fs::path dir = TempDir("nodisplay");
  // Neither --headless nor --no-render is given, and the x11 driver is forced with no display to
  // connect to, so opening the window has to fail. The expected status is 1, as the command line
  // itself is valid; a refused one gives 2.
  const Outcome outcome = RunGame("--frames 1 --demo-render --data-dir '" + dir.string() + "'",
                              "-u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(Lines(outcome.stderrText), 1) << outcome.stderrText;
  EXPECT_NE(outcome.stderrText.find("--headless"), std::string::npos) << outcome.stderrText;
  fs::remove_all(dir);
}

// The parser itself, for what a subprocess cannot show.
TEST(CommandLineParser, ReadsEveryOptionAndDefaultsTheDataFolderToXdg) {
  const App::ParseResult parsed = App::ParseCommandLine(std::vector<std::string>{
      "--headless", "--frames", "90", "--seed", "18446744073709551615", "--scene", "Game", "--autoplay",
      "--reaction-ms", "120", "--record", "run.timeline", "--content-dir", "/tmp"});
  // Fatal, because the options below mean something only after a successful parse.
  ASSERT_EQ(parsed.status, App::ParseResult::Status::Run) << parsed.message;
  const App::AppOptions& o = parsed.options;
  EXPECT_TRUE(o.headless && o.autoplay && o.ManualClock());
  EXPECT_FALSE(o.noRender || o.demoRender);
  EXPECT_EQ(o.frames, 90);
  ASSERT_TRUE(o.seed.has_value());
  // The largest 64-bit unsigned value: parsing through a signed integer or a double would not
  // bring it back exactly.
  EXPECT_EQ(*o.seed, 18446744073709551615ull);
  EXPECT_EQ(o.scene, "Game");
  EXPECT_EQ(o.reactionMs, 120);
  EXPECT_EQ(o.recordPath, "run.timeline");
  EXPECT_EQ(o.contentDir, "/tmp");

  const char* saved = std::getenv("XDG_DATA_HOME");
  // Copied before the first setenv, which may invalidate the pointer getenv returned. After that
  // `saved` is only compared with null.
  const std::string keep = saved ? saved : "";
  setenv("XDG_DATA_HOME", "/srv/xdg", 1);
  EXPECT_EQ(App::DefaultDataDir(), fs::path("/srv/xdg/ringfall"));
  // A relative path counts as not set, so the expected folder is the same as with the variable
  // removed.
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  EXPECT_EQ(App::DefaultDataDir(), fs::path(std::getenv("HOME")) / ".local/share/ringfall");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(App::DefaultDataDir(), fs::path(std::getenv("HOME")) / ".local/share/ringfall");
  // The variable was removed just above, so if it was unset at the start nothing needs restoring.
  // Later tests in this process, and the games they launch, inherit this environment.
  if (saved) setenv("XDG_DATA_HOME", keep.c_str(), 1);
  // Without --seed the option stays empty, which a caller can tell apart from a seed of 0.
  EXPECT_FALSE(App::ParseCommandLine(std::vector<std::string>{}).options.seed.has_value());
}

}  // namespace

// The embedded default must never turn into the remote services behind the player's back: a
// title file the local backend cannot use stops the run with a line that names it.
TEST(CommandLine, ABrokenTitleFileStopsTheEmbeddedRunInsteadOfSwitchingToRemoteServices) {
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"not JSON", "{ \"titleId\": \"4F2A1\", "},
      {"empty", ""},
      {"wrong shape", "[1, 2, 3]"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const fs::path dir = TempDir("title");
    const fs::path content = dir / "content";
    // The whole content tree is copied so that the title file can be broken without touching the
    // content other tests use.
    fs::copy(Engine::Content::Root(), content, fs::copy_options::recursive);
    { std::ofstream(content / "backend" / "title.json", std::ios::trunc) << test.text; }
    // RINGFALL_BACKEND is removed so that a setting in the developer's shell cannot replace the
    // default under test. The offscreen driver is repeated because this argument replaces
    // RunGame's default.
    const Outcome outcome = RunGame("--no-render --frames 30 --data-dir '" + (dir / "data").string() +
                                    "' --content-dir '" + content.string() + "'",
                                    "-u RINGFALL_BACKEND SDL_VIDEODRIVER=offscreen");
    EXPECT_EQ(outcome.status, 1) << outcome.stderrText;
    EXPECT_NE(outcome.stderrText.find("title.json"), std::string::npos) << outcome.stderrText;
    // Checks the absence of the fallback's log line; if that wording changes, this check passes
    // without testing anything.
    EXPECT_EQ(outcome.stderrText.find("trying the remote services"), std::string::npos) << outcome.stderrText;
    EXPECT_EQ(outcome.stderrText.find("[App] opening"), std::string::npos) << "no scene opens: " << outcome.stderrText;
    fs::remove_all(dir);
  }
}

// The player is who the device id file says, whatever happened to the preference store; a
// store that had to be reset is said in words (a toast) and the log names what was set aside.
TEST(CommandLine, ADamagedStoreIsResetAloudAndThePlayerStaysTheSame) {
  const fs::path dir = TempDir("damagedstore");
  const fs::path data = dir / "data";
  const std::string args = "--no-render --demo-render --frames 5 --data-dir '" + data.string() + "'";
  // This first run creates the device id and a sound store, which the cases below then damage. All
  // runs share `args`, and so the same data folder.
  ASSERT_EQ(RunGame(args).status, 0);
  const std::string id = Slurp(data / "device-id");
  // Also proves that the file exists. Slurp returns "" for a missing file, and comparing "" with
  // "" later would pass.
  ASSERT_EQ(id.size(), 17u);
  const struct {
    const char* name;
    // The 100-byte case is cut from the real store while this array is built, before the loop
    // overwrites that file.
    std::string bytes;
  } cases[] = {{"zero bytes", ""}, {"100 bytes", Slurp(data / "preferences.sqlite").substr(0, 100)}, {"garbage", "garbage"}};
  // The folder is not reset between cases: each one damages the store left by the run before it,
  // and the id must survive all of them.
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    { std::ofstream(data / "preferences.sqlite", std::ios::binary | std::ios::trunc) << test.bytes; }
    const Outcome outcome = RunGame(args);
    EXPECT_EQ(outcome.status, 0) << outcome.stderrText;
    EXPECT_EQ(Slurp(data / "device-id"), id);
    // Only the start of the new name is compared; whatever follows "corrupt-" is left open.
    EXPECT_NE(outcome.stderrText.find("moved it aside to " + (data / "preferences.sqlite.corrupt-").string()),
              std::string::npos)
        << outcome.stderrText;
    EXPECT_NE(outcome.stderrText.find("[Toast] Saved game data could not be read and was reset. Your player account is kept."),
              std::string::npos)
        << outcome.stderrText;
  }
  fs::remove_all(dir);
}

TEST(CommandLine, ADamagedDeviceIdFileStopsTheRunAndIsLeftAsItIs) {
  const fs::path dir = TempDir("damagedid");
  // An ofstream does not create missing folders, so the data folder has to exist before the bad id
  // is written.
  fs::create_directories(dir / "data");
  { std::ofstream(dir / "data" / "device-id") << "not an id"; }
  const Outcome outcome = RunGame("--no-render --demo-render --frames 5 --data-dir '" + (dir / "data").string() + "'");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.stderrText.find("ringfall: the device id file " + (dir / "data" / "device-id").string() + " is damaged"),
            std::string::npos)
      << outcome.stderrText;
  EXPECT_EQ(Slurp(dir / "data" / "device-id"), "not an id");
  // The dot matters: "device-id" itself does not contain "device-id.", so only a sibling such as a
  // copy or temporary file with a suffix would fail this.
  for (const auto& entry : fs::directory_iterator(dir / "data"))
    EXPECT_EQ(entry.path().filename().string().find("device-id."), std::string::npos) << "no new id beside it";
  fs::remove_all(dir);
}

namespace {

// The autoplay summary line of a run's log ("" when there is none).
std::string RunSummary(const std::string& log) {
  const std::size_t at = log.find("[Autoplay] run:");
  if (at == std::string::npos) return "";
  // If the summary is the last line and has no newline, find gives npos and the length becomes
  // huge; substr then stops at the end of the log.
  return log.substr(at, log.find('\n', at) - at);
}

}  // namespace

// Simulated frames pass thousands of times faster than a login's round trip; a short run used
// to end before the game scene opened, and one seed played differently from run to run.
TEST(CommandLine, ASimulatedAutoplayRunReachesItsBackendAndPlaysTheSameEveryTime) {
  std::string first;
  for (int run = 0; run < 2; ++run) {
    // Each run starts with an empty data folder, so neither can be influenced by what the other
    // stored.
    const fs::path dir = TempDir("autoplay" + std::to_string(run));
    const Outcome outcome = RunGame("--no-render --autoplay --frames 1500 --seed 7 --data-dir '" + dir.string() + "'");
    // Removed before the first fatal check, so a failing run leaves no folder behind.
    fs::remove_all(dir);
    ASSERT_EQ(outcome.status, 0) << outcome.stderrText;
    // Both streams are joined, so the checks do not depend on which one a line was written to.
    const std::string log = outcome.stdoutText + outcome.stderrText;
    EXPECT_EQ(log.find("No connection"), std::string::npos) << log;
    const std::string summary = RunSummary(log);
    // Without this, two runs that both lack a summary would compare equal and pass.
    ASSERT_NE(summary, "") << log;
    EXPECT_EQ(summary.find("0 play ends"), std::string::npos) << summary;
    if (run == 0) first = summary;
    else EXPECT_EQ(summary, first) << "one seed, one outcome";
  }
}
