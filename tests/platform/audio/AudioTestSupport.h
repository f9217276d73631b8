#pragma once
// Helpers for audio tests: per-process OpenAL Soft configuration, generated clips on disk,
// and measurements of the recorded mix.

#include <filesystem>
#include <string>
#include <vector>

namespace AudioTest {

// A fresh temporary directory, removed when the object dies.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& Path() const { return path; }

 private:
  std::filesystem::path path;
};

// Points OpenAL Soft at a config whose [general] section holds `generalLines` (plus a
// [wave] file in this process's own directory). Must run before the first device opens;
// later calls return the same setup. Returns the path of the recorded WAV file.
std::filesystem::path ConfigureOpenAl(const std::string& generalLines);

// Writes a mono 16-bit WAV sine of `seconds` at `frequency` and `amplitude` (0..1).
void WriteSine(const std::filesystem::path& file, double frequency, double seconds, double amplitude = 0.5,
               int sampleRate = 44100, int channels = 1);

// The recording mixed down to mono floats.
struct Recording {
  std::vector<float> samples;
  int sampleRate = 0;
};
Recording ReadRecording(const std::filesystem::path& file);

double Rms(const std::vector<float>& samples, size_t begin, size_t end);
// Frequency from rising zero crossings over [begin, end).
double ZeroCrossingFrequency(const std::vector<float>& samples, size_t begin, size_t end, int sampleRate);
// Amplitude of the `frequency` component over [begin, end) (Goertzel); a full-scale sine
// gives about 1.
double ToneAmplitude(const std::vector<float>& samples, size_t begin, size_t end, double frequency, int sampleRate);
// Index range where the signal exceeds `threshold` (first and one past the last sample).
std::pair<size_t, size_t> SoundingRange(const std::vector<float>& samples, float threshold);

// Sleeps real time until `done()` or `limitSeconds` pass. Only for waiting on the mixer of
// the wave-file device, which runs at real speed.
template <typename Done>
void WaitForMixer(Done done, double limitSeconds);
void SleepSeconds(double seconds);

}  // namespace AudioTest

#include <chrono>
#include <thread>
template <typename Done>
void AudioTest::WaitForMixer(Done done, double limitSeconds) {
  auto start = std::chrono::steady_clock::now();
  while (!done() && std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < limitSeconds)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}
