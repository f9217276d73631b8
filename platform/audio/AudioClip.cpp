/*
 * Turns sound files or raw samples into clips backed by an OpenAL buffer. Load checks the headers,
 * opens the file with libsndfile, decodes it to 16-bit samples and hands them to Upload;
 * FromSamples joins at that last step. Upload registers the clip with the open device, which takes
 * the buffer back when it closes, while a clip that dies first untracks itself. Failures are
 * logged and still give a non-null clip, so callers tell them apart with IsLoaded and IsAudible.
 */
#include "platform/audio/AudioClip.h"

#include <AL/al.h>
#include <fmt/format.h>
#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/OggVorbisCheck.h"
#include "platform/runtime/Log.h"

namespace Engine::Audio {
namespace {
// A guard against a hostile or broken header: nothing the game plays is longer.
constexpr int64_t MAX_CLIP_SECONDS = 600;
// Counted in frames, not samples: a stereo chunk holds 32768 values.
constexpr sf_count_t READ_CHUNK_FRAMES = 16384;

// libsndfile's messages end with a full stop of their own.
std::string LastSndfileError() {
  // With no file handle, libsndfile reports the error of the last failed open, so this must be
  // called before another sf_open.
  std::string text = sf_strerror(nullptr);
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  return text;
}

// Only the last extension goes: "music/theme.intro.ogg" gives "theme.intro".
std::string StemOf(const std::string& path) { return std::filesystem::path(path).stem().string(); }

// Case does not matter, so "Hit.WAV" passes. The lambda takes unsigned char because tolower is
// undefined for negative values.
bool IsClipFile(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
  return extension == ".wav" || extension == ".ogg" || extension == ".flac";
}

// Reads every frame as 16-bit; more than two channels are mixed down to mono.
std::vector<int16_t> ReadSamples(SNDFILE* file, const SF_INFO& info, int outChannels, int64_t maxFrames,
                                 bool& truncated) {
  std::vector<int16_t> out;
  std::vector<int16_t> chunk(static_cast<size_t>(READ_CHUNK_FRAMES) * static_cast<size_t>(info.channels));
  int64_t total = 0;
  truncated = false;
  while (true) {
    sf_count_t got = sf_readf_short(file, chunk.data(), READ_CHUNK_FRAMES);
    if (got <= 0) break;
    // Cuts the last chunk to fit. At 48000 Hz the limit is 28800000 frames; 1757 full chunks make
    // 28786688, so the next one keeps 13312. A file of exactly the limit is not marked truncated,
    // as the following read returns 0.
    if (total + got > maxFrames) {
      got = maxFrames - total;
      truncated = true;
    }
    if (outChannels == info.channels) {
      out.insert(out.end(), chunk.begin(), chunk.begin() + got * info.channels);
    } else {
      for (sf_count_t frame = 0; frame < got; ++frame) {
        // Summed as int because 16 bits would overflow: six channels at 32767 add up to 196602
        // before the division.
        int sum = 0;
        for (int channel = 0; channel < info.channels; ++channel) sum += chunk[frame * info.channels + channel];
        out.push_back(static_cast<int16_t>(sum / info.channels));
      }
    }
    total += got;
    if (truncated) break;
  }
  return out;
}
}  // namespace

// Never returns null. A clip that fails before the format is known keeps zero channels, rate and
// frames, so its Length is 0.
std::shared_ptr<AudioClip> AudioClip::Load(const std::string& path) {
  std::shared_ptr<AudioClip> clip(new AudioClip(StemOf(path)));
  // Runs before sf_open, so a file whose headers are rejected never reaches libsndfile.
  if (std::string problem; !CheckOggVorbisHeaders(path, problem)) {
    Log::Error(fmt::format("[AudioClip] Cannot read audio file \"{}\": {}. The clip stays silent.", path, problem));
    return clip;
  }
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) {
    Log::Error(fmt::format("[AudioClip] Cannot read audio file \"{}\": {}. The clip stays silent.", path,
                           LastSndfileError()));
    return clip;
  }
  if (info.channels <= 0 || info.samplerate <= 0) {
    Log::Error(fmt::format("[AudioClip] Audio file \"{}\" has no usable channels or rate. The clip stays silent.", path));
    sf_close(file);
    return clip;
  }
  int outChannels = info.channels <= 2 ? info.channels : 1;
  if (info.channels > 2)
    Log::Warning(fmt::format("[AudioClip] \"{}\" has {} channels; it is mixed down to mono.", path, info.channels));

  clip->channels = outChannels;
  clip->sampleRate = info.samplerate;
  // MAX_CLIP_SECONDS is 64-bit, which makes the product 64-bit too; a very high rate in the header
  // cannot overflow it.
  int64_t maxFrames = MAX_CLIP_SECONDS * info.samplerate;
  if (AudioDevice::Current() == nullptr) {
    // Silent run: keep what the header says, decode nothing.
    clip->frames = std::min<int64_t>(info.frames, maxFrames);
    // Loaded but not audible: the buffer stays 0. No samples are kept, so a device opened later
    // does not give this clip sound; it has to be loaded again.
    clip->loaded = true;
    sf_close(file);
    return clip;
  }
  // Float files must map -1..1 onto the full 16-bit range, not clip at ±1. Setting this reads
  // the whole file for its peak, so a silent run (above) never asks for it.
  sf_command(file, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
  bool truncated = false;
  std::vector<int16_t> samples = ReadSamples(file, info, outChannels, maxFrames, truncated);
  sf_close(file);
  if (truncated)
    Log::Warning(fmt::format("[AudioClip] \"{}\" is longer than {} s; the rest is cut off.", path, MAX_CLIP_SECONDS));
  if (samples.empty()) {
    Log::Error(fmt::format("[AudioClip] Audio file \"{}\" holds no sound. The clip stays silent.", path));
    return clip;
  }
  // Counted from what was decoded, not from the header, so Length matches the uploaded sound even
  // after a cut or a short read.
  clip->frames = static_cast<int64_t>(samples.size()) / outChannels;
  clip->loaded = true;
  clip->Upload(samples);
  return clip;
}

// Looks at the folder itself, not its subfolders. Files that fail to load are left out of the
// result, after Load has logged them.
std::vector<std::shared_ptr<AudioClip>> AudioClip::LoadFolder(const std::string& directory) {
  std::vector<std::shared_ptr<AudioClip>> result;
  std::error_code error;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error))
    if (entry.is_regular_file() && IsClipFile(entry.path())) files.push_back(entry.path());
  if (error) {
    Log::Error(fmt::format("[AudioClip] Cannot list audio folder \"{}\": {}.", directory, error.message()));
    return result;
  }
  // Compares stems, since with extensions "hit-2.wav" would sort before "hit.wav" ('-' precedes
  // '.'). Files that share a stem come in no fixed order.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.stem() < b.stem(); });
  for (const auto& file : files) {
    auto clip = Load(file.string());
    if (clip->IsLoaded()) result.push_back(std::move(clip));
  }
  return result;
}

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, std::span<const int16_t> interleaved,
                                                  int channels, int sampleRate) {
  std::shared_ptr<AudioClip> clip(new AudioClip(std::move(name)));
  if ((channels != 1 && channels != 2) || sampleRate <= 0) {
    Log::Error(fmt::format("[AudioClip] Clip \"{}\" needs 1 or 2 channels and a positive rate (got {} and {}).",
                           clip->name, channels, sampleRate));
    return clip;
  }
  clip->channels = channels;
  clip->sampleRate = sampleRate;
  // Integer division drops an incomplete last frame: 7 stereo samples give 3 frames, and only the
  // first 6 samples are uploaded. An empty span gives a loaded clip of length 0 with no buffer.
  clip->frames = static_cast<int64_t>(interleaved.size()) / channels;
  clip->loaded = true;
  if (clip->frames > 0 && AudioDevice::Current() != nullptr)
    clip->Upload(interleaved.first(static_cast<size_t>(clip->frames * channels)));
  return clip;
}

// Sets buffer and device together, and only once everything has succeeded, so a clip with a buffer
// is always tracked by its device.
void AudioClip::Upload(std::span<const int16_t> interleaved) {
  AudioDevice* open = AudioDevice::Current();
  if (open == nullptr) return;
  // OpenAL keeps an error until it is read; clearing it here stops an older failure from being
  // blamed on this clip.
  alGetError();
  ALuint id = 0;
  alGenBuffers(1, &id);
  if (alGetError() != AL_NO_ERROR) {
    Log::Error(fmt::format("[AudioClip] Out of audio buffers for \"{}\". The clip stays silent.", name));
    return;
  }
  // OpenAL copies the data, so the caller's samples may be freed as soon as this returns.
  alBufferData(id, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, interleaved.data(),
               static_cast<ALsizei>(interleaved.size_bytes()), sampleRate);
  if (alGetError() != AL_NO_ERROR) {
    Log::Error(fmt::format("[AudioClip] Cannot upload \"{}\" to the audio device. The clip stays silent.", name));
    alDeleteBuffers(1, &id);
    return;
  }
  buffer = id;
  device = open;
  device->Track(this);
}

// Does not untrack the clip; that is left to the caller. Name, length and format survive, so a
// clip outliving its device still reports them.
void AudioClip::ReleaseDeviceObjects() {
  if (buffer != 0) alDeleteBuffers(1, &buffer);
  buffer = 0;
  device = nullptr;
}

// A device that closed first has already set the pointer to null, so a dead device is never
// touched here.
AudioClip::~AudioClip() {
  if (device != nullptr) {
    device->Untrack(this);
    ReleaseDeviceObjects();
  }
}

}  // namespace Engine::Audio
