/*
 * Sets up OpenAL Soft to record into a file, generates sine clips with libsndfile and measures the
 * recording. ConfigureOpenAl has to run before the first device opens, and the device has to be
 * closed before ReadRecording loads the mix as mono floats. SoundingRange then finds the audible
 * part, and its half-open frame range can be passed to the level and frequency measurements. Those
 * cut a range off at the end of the recording and return 0 when nothing is left to measure.
 */
#include "tests/platform/audio/AudioTestSupport.h"

#include <sndfile.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <stdexcept>

namespace AudioTest {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ringfall-audio-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs a writable string, and the path is
  // taken from that string only after it succeeded.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}

TempDir::~TempDir() {
  // The error_code overload reports failures without throwing, which a destructor must not do.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

std::filesystem::path ConfigureOpenAl(const std::string& generalLines) {
  static TempDir* processDir = nullptr;
  // Everything below happens once per process. A second call with other lines changes nothing and
  // just returns the path.
  if (processDir == nullptr) {
    processDir = new TempDir();  // lives for the whole process; removed at exit below
    std::atexit([] { delete processDir; });
    std::filesystem::path conf = processDir->Path() / "alsoft.conf";
    std::ofstream out(conf);
    out << "[general]\n" << generalLines << "\n[wave]\nfile=" << (processDir->Path() / "mix.wav").string() << "\n";
    out.close();
    // OpenAL Soft reads this variable when it loads its configuration, so the file is closed, and
    // thereby flushed, first.
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    // This variable would take precedence over the drivers line in the file.
    unsetenv("ALSOFT_DRIVERS");
  }
  return processDir->Path() / "mix.wav";
}

void WriteSine(const std::filesystem::path& file, double frequency, double seconds, double amplitude, int sampleRate,
               int channels) {
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
  if (out == nullptr) throw std::runtime_error(sf_strerror(nullptr));
  // A fraction of a frame is dropped: 0.25 s at 22050 Hz gives 5512 frames.
  auto frames = static_cast<size_t>(seconds * sampleRate);
  std::vector<short> samples(frames * channels);
  for (size_t i = 0; i < frames; ++i) {
    double value = amplitude * std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / sampleRate);
    // Each channel gets the same value. Amplitude 0.5 peaks at 16384; an amplitude above 1 would
    // not fit into a short.
    for (int c = 0; c < channels; ++c) samples[i * channels + c] = static_cast<short>(std::lround(value * 32767.0));
  }
  sf_writef_short(out, samples.data(), static_cast<sf_count_t>(frames));
  sf_close(out);
}

Recording ReadRecording(const std::filesystem::path& file) {
  SF_INFO info{};
  SNDFILE* in = sf_open(file.c_str(), SFM_READ, &info);
  if (in == nullptr) throw std::runtime_error("cannot read recording " + file.string() + ": " + sf_strerror(nullptr));
  std::vector<float> interleaved(static_cast<size_t>(info.frames) * info.channels);
  sf_count_t frames = sf_readf_float(in, interleaved.data(), info.frames);
  sf_close(in);
  Recording recording;
  recording.sampleRate = info.samplerate;
  // Sized by the frames really read, which may be fewer than the header announces.
  recording.samples.resize(static_cast<size_t>(frames));
  for (sf_count_t i = 0; i < frames; ++i) {
    float sum = 0.0f;
    for (int c = 0; c < info.channels; ++c) sum += interleaved[i * info.channels + c];
    // Averaging instead of summing keeps the level: 0.5 on both channels stays 0.5, while a sound
    // on one channel of two is halved.
    recording.samples[i] = sum / static_cast<float>(info.channels);
  }
  return recording;
}

double Rms(const std::vector<float>& samples, size_t begin, size_t end) {
  end = std::min(end, samples.size());
  if (begin >= end) return 0.0;
  double sum = 0.0;
  for (size_t i = begin; i < end; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return std::sqrt(sum / static_cast<double>(end - begin));
}

// A rising crossing occurs once per cycle, so n crossings enclose n - 1 whole periods. Five
// crossings spread over 400 frames at 44100 Hz give 4 x 44100 / 400 = 441 Hz.
double ZeroCrossingFrequency(const std::vector<float>& samples, size_t begin, size_t end, int sampleRate) {
  end = std::min(end, samples.size());
  int crossings = 0;
  size_t first = 0, last = 0;
  for (size_t i = begin + 1; i < end; ++i) {
    if (samples[i - 1] < 0.0f && samples[i] >= 0.0f) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  }
  // One crossing encloses no period, and the division below would be by zero.
  if (crossings < 2) return 0.0;
  return static_cast<double>(crossings - 1) * sampleRate / static_cast<double>(last - first);
}

// Runs a two-term recurrence over the range and derives the power at one frequency from its last
// two values. The result is most exact when the range holds a whole number of cycles.
double ToneAmplitude(const std::vector<float>& samples, size_t begin, size_t end, double frequency, int sampleRate) {
  end = std::min(end, samples.size());
  if (begin >= end) return 0.0;
  double omega = 2.0 * std::numbers::pi * frequency / sampleRate;
  double coefficient = 2.0 * std::cos(omega);
  double previous = 0.0, beforePrevious = 0.0;
  for (size_t i = begin; i < end; ++i) {
    double current = samples[i] + coefficient * previous - beforePrevious;
    beforePrevious = previous;
    previous = current;
  }
  double power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
  // Rounding can push a power near zero slightly below it, hence the clamp before the root. A sine
  // of amplitude A sums to about A x N / 2 over N frames, so 2 / N brings back A.
  return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(end - begin);
}

std::pair<size_t, size_t> SoundingRange(const std::vector<float>& samples, float threshold) {
  // Starts as an inverted range, so a recording with no loud sample is recognised below and
  // returned as {0, 0}. Quiet stretches between loud samples stay inside the range.
  size_t first = samples.size(), last = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (std::fabs(samples[i]) > threshold) {
      first = std::min(first, i);
      last = i + 1;
    }
  }
  if (first >= last) return {0, 0};
  return {first, last};
}

void SleepSeconds(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

}  // namespace AudioTest
