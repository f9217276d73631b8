#pragma once
// A rendered sound and how it is written to disk.

#include <string>
#include <vector>

namespace SoundSynth {

enum class Encoding { Wav16, OggVorbis };

struct Sound {
  std::string name;          // file name without extension
  std::string use;           // one line for the README
  int sampleRate = 44100;
  int channels = 1;
  Encoding encoding = Encoding::Wav16;
  bool loops = false;
  std::vector<float> samples;  // interleaved, -1..1
};

// Writes `<directory>/<name>.wav|.ogg`; returns the path, or "" after printing the error.
std::string WriteSound(const Sound& sound, const std::string& directory);

}  // namespace SoundSynth
