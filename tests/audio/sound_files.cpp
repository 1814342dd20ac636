// Test sound files: the chirp and the WAV writer.
#include "sound_files.h"

#include "bytes.h"
#include "audio/audio.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

// The phase is zero at frame 0, so every channel starts with a zero sample. Frames are
// interleaved: sample i * channels + c belongs to channel c.
std::vector<int16_t> chirp(uint64_t frames, uint32_t channels, uint32_t rate) {
  std::vector<int16_t> samples(frames * channels);
  const double pi = 3.14159265358979323846;
  for (uint64_t i = 0; i < frames; ++i) {
    double t = double(i) / rate;
    for (uint32_t c = 0; c < channels; ++c) {
      double base = 200.0 + 150.0 * c;
      // The frequency is the phase's slope, base + 240 * t: channel 0 climbs from 200 Hz and
      // channel 1 from 350 Hz, by 240 Hz each second.
      double phase = 2.0 * pi * (base * t + 120.0 * t * t);
      samples[i * channels + c] = int16_t(std::lround(12000.0 * std::sin(phase)));
    }
  }
  return samples;
}

namespace {
using test_support::put32le;
void put16le(std::vector<unsigned char> &out, uint32_t value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}
// Copies exactly four characters and no terminator, so a shorter name needs its padding, as in
// "fmt ".
void putTag(std::vector<unsigned char> &out, const char *tag) { out.insert(out.end(), tag, tag + 4); }
} // namespace

bool writeWav(const std::string &path, const std::vector<int16_t> &samples, uint32_t channels,
              uint32_t rate) {
  const uint32_t dataBytes = uint32_t(samples.size() * 2);
  std::vector<unsigned char> bytes;
  putTag(bytes, "RIFF");
  // The size counts what follows this field: 4 bytes of "WAVE", 24 of the format chunk and 8 of
  // the data chunk's header make 36, then the samples.
  put32le(bytes, 36 + dataBytes);
  putTag(bytes, "WAVE");
  putTag(bytes, "fmt ");
  put32le(bytes, 16);
  put16le(bytes, 1); // PCM
  put16le(bytes, channels);
  put32le(bytes, rate);
  put32le(bytes, rate * channels * 2);
  put16le(bytes, channels * 2);
  put16le(bytes, 16);
  putTag(bytes, "data");
  put32le(bytes, dataBytes);
  for (int16_t sample : samples)
    put16le(bytes, uint16_t(sample));
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (!file)
    return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // The file is closed even after a short write, and a failing close counts as failure because
  // buffered bytes may only reach the disk then.
  return std::fclose(file) == 0 && ok;
}

testing::AssertionResult openSilentOutput() {
  audioForceSilentOutput(true);
  if (BASS_Init(-1, 44000, BASS_DEVICE_STEREO, nullptr, nullptr))
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the silent output: " << audioLastError();
}

bool runQuietly(const std::string &command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}
