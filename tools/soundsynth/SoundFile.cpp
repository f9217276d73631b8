/*
 * Writes one rendered sound to disk through libsndfile, as Ogg Vorbis from floats or as WAV from
 * samples rounded to 16 bits. The format chosen at the start decides both the file extension and
 * the path the samples take.
 */
#include "tools/soundsynth/SoundFile.h"

#include <fmt/format.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace SoundSynth {
namespace {
// Vorbis quality 0..1 (libsndfile's scale). Music at this setting is about 90 kbit/s.
constexpr double VORBIS_QUALITY = 0.35;
}

std::string WriteSound(const Sound& sound, const std::string& directory) {
  bool ogg = sound.encoding == Encoding::OggVorbis;
  // The directory must already exist, since opening the file doesn't create it.
  std::string path = fmt::format("{}/{}.{}", directory, sound.name, ogg ? "ogg" : "wav");
  SF_INFO info{};
  info.samplerate = sound.sampleRate;
  info.channels = sound.channels;
  info.format = ogg ? (SF_FORMAT_OGG | SF_FORMAT_VORBIS) : (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) {
    std::fprintf(stderr, "soundsynth: cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
    return "";
  }
  if (ogg) {
    // The quality has to be set before the first samples are written.
    double quality = VORBIS_QUALITY;
    sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof(quality));
  }
  // libsndfile counts frames, one sample per channel, so 2000 stereo samples are 1000 frames.
  sf_count_t frames = static_cast<sf_count_t>(sound.samples.size()) / sound.channels;
  sf_count_t written = 0;
  if (ogg) {
    // The encoder takes floats; rounding to 16 bits first would only add noise.
    written = sf_writef_float(file, sound.samples.data(), frames);
  } else {
    std::vector<short> pcm(sound.samples.size());
    std::transform(sound.samples.begin(), sound.samples.end(), pcm.begin(), [](float s) {
      // Without the clamp, 1.2 would become 39320, which doesn't fit in a short.
      return static_cast<short>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
    });
    written = sf_writef_short(file, pcm.data(), frames);
  }
  sf_close(file);
  if (written != frames) {
    std::fprintf(stderr, "soundsynth: short write on %s\n", path.c_str());
    return "";
  }
  return path;
}

}  // namespace SoundSynth
