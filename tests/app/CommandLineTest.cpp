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

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int status = -1;
  std::string stdoutText;
  std::string stderrText;
};

fs::path TempDir(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("ringfall-cli-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the game with `args` (already quoted for the shell) and an environment prefix.
Outcome RunGame(const std::string& args, const std::string& environment = "SDL_VIDEODRIVER=offscreen") {
  static int counter = 0;
  const fs::path dir = TempDir("run" + std::to_string(++counter));
  const fs::path out = dir / "stdout", err = dir / "stderr";
  const std::string command = "env " + environment + " ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy '" RINGFALL_EXE "' " +
                              args + " >'" + out.string() + "' 2>'" + err.string() + "'";
  const int raw = std::system(command.c_str());
  Outcome outcome;
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  outcome.stdoutText = Slurp(out);
  outcome.stderrText = Slurp(err);
  fs::remove_all(dir);
  return outcome;
}

int Lines(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

struct BadCase {
  const char* args;
  const char* mentions;
};

class BadCommandLine : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadCommandLine, GivesOneLineOnStderrAndExitStatusTwo) {
  const BadCase c = GetParam();
  const fs::path data = TempDir("bad");
  const Outcome outcome = RunGame(std::string(c.args) + " --no-render --frames 1 --data-dir '" + data.string() + "'");
  EXPECT_EQ(outcome.status, 2) << outcome.stderrText;
  EXPECT_EQ(Lines(outcome.stderrText), 1) << outcome.stderrText;
  EXPECT_NE(outcome.stderrText.find(c.mentions), std::string::npos) << outcome.stderrText;
  EXPECT_TRUE(outcome.stdoutText.empty());
  EXPECT_FALSE(fs::exists(data / "preferences.sqlite")) << "a refused start touches no player data";
  fs::remove_all(data);
}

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
  for (const Case c : {Case{"not a timeline\n", "not an input timeline"},
                       Case{"ringfall-input 2\nfixed-delta 1e-300\nplay 0\ndown 3\n", "fixed-delta"},
                       Case{"ringfall-input 2\nseed 4\n", "holds no play"},
                       Case{"", "empty file"}}) {
    const fs::path dir = TempDir("replay");
    const fs::path timeline = dir / "run.timeline";
    std::ofstream(timeline, std::ios::binary) << c.text;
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
  ASSERT_GT(png.size(), 1000u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_NE(outcome.stderrText.find("frame 12"), std::string::npos) << outcome.stderrText;
  EXPECT_TRUE(fs::exists(dir / "data" / "preferences.sqlite")) << "the store is created and flushed on exit";
  fs::remove_all(dir);
}

TEST(CommandLine, LogicOnlyRunNeedsNoDisplay) {
  const fs::path dir = TempDir("norender");
  const Outcome outcome =
      RunGame("--no-render --demo-render --frames 30 --data-dir '" + dir.string() + "'", "-u DISPLAY -u WAYLAND_DISPLAY");
  EXPECT_EQ(outcome.status, 0) << outcome.stderrText;
  fs::remove_all(dir);
}

TEST(CommandLine, NoDisplaySaysSoInOneLineAndOffersHeadless) {
  const fs::path dir = TempDir("nodisplay");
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
  ASSERT_EQ(parsed.status, App::ParseResult::Status::Run) << parsed.message;
  const App::AppOptions& o = parsed.options;
  EXPECT_TRUE(o.headless && o.autoplay && o.ManualClock());
  EXPECT_FALSE(o.noRender || o.demoRender);
  EXPECT_EQ(o.frames, 90);
  ASSERT_TRUE(o.seed.has_value());
  EXPECT_EQ(*o.seed, 18446744073709551615ull);
  EXPECT_EQ(o.scene, "Game");
  EXPECT_EQ(o.reactionMs, 120);
  EXPECT_EQ(o.recordPath, "run.timeline");
  EXPECT_EQ(o.contentDir, "/tmp");

  const char* saved = std::getenv("XDG_DATA_HOME");
  const std::string keep = saved ? saved : "";
  setenv("XDG_DATA_HOME", "/srv/xdg", 1);
  EXPECT_EQ(App::DefaultDataDir(), fs::path("/srv/xdg/ringfall"));
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  EXPECT_EQ(App::DefaultDataDir(), fs::path(std::getenv("HOME")) / ".local/share/ringfall");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(App::DefaultDataDir(), fs::path(std::getenv("HOME")) / ".local/share/ringfall");
  if (saved) setenv("XDG_DATA_HOME", keep.c_str(), 1);
  EXPECT_FALSE(App::ParseCommandLine(std::vector<std::string>{}).options.seed.has_value());
}

}  // namespace
