// soundsynth: renders every sound of the game from code.
//
//   soundsynth [--out DIR]      (default: content/sounds)
//
// The output is deterministic (fixed seeds), so running it again gives the same files.

#include <fmt/format.h>
#include <sndfile.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "tools/soundsynth/Effects.h"
#include "tools/soundsynth/Music.h"

int main(int argc, char** argv) {
  std::string out = "content/sounds";
  for (int i = 1; i < argc; ++i) {
    // A final "--out" with no value fails this test and ends up as an unknown argument, with exit
    // code 2.
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf("usage: soundsynth [--out DIR]\nWrites the game's sound effects and music into DIR "
                  "(default content/sounds).\n");
      return 0;
    } else {
      std::fprintf(stderr, "soundsynth: unknown argument \"%s\" (try --help)\n", argv[i]);
      return 2;
    }
  }
  std::error_code error;
  // An existing directory is not an error, so repeated runs write into the same place.
  std::filesystem::create_directories(out, error);
  if (error) {
    std::fprintf(stderr, "soundsynth: cannot create %s: %s\n", out.c_str(), error.message().c_str());
    return 1;
  }

  // Everything is rendered in memory before the first file is written. Effects come first, and the
  // list order is also the order of the printed report.
  std::vector<SoundSynth::Sound> sounds = SoundSynth::RenderEffects();
  for (auto& music : SoundSynth::RenderMusic()) sounds.push_back(std::move(music));

  int failures = 0;
  uintmax_t totalBytes = 0;
  for (const auto& sound : sounds) {
    std::string path = SoundSynth::WriteSound(sound, out);
    // One failed file doesn't stop the rest; it is counted and makes the exit code 1.
    if (path.empty()) {
      ++failures;
      continue;
    }
    uintmax_t bytes = std::filesystem::file_size(path, error);
    totalBytes += bytes;
    // Samples are interleaved, so the count is divided by the channels first: 88200 stereo samples
    // at 44100 Hz last 1 s.
    double seconds = static_cast<double>(sound.samples.size()) / sound.channels / sound.sampleRate;
    std::printf("%-28s %6.2f s  %5d Hz %s  %7.1f KB  %s\n", std::filesystem::path(path).filename().c_str(), seconds,
                sound.sampleRate, sound.channels == 2 ? "stereo" : "mono  ", static_cast<double>(bytes) / 1024.0,
                sound.use.c_str());
  }
  // Failed files are left out of the count, and they added nothing to the byte total.
  std::printf("%zu files, %.1f KB in %s\n", sounds.size() - failures, static_cast<double>(totalBytes) / 1024.0,
              out.c_str());
  return failures == 0 ? 0 : 1;
}
