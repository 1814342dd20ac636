// The sound device's path, end to end: SDL's disk driver stands in for a sound card and writes
// what our callback renders to a file, at the pace of real time. The file must hold the
// stream's samples from the start, then, after a pause and after a seek, from exactly where
// the position said.
#include "audio/audio.h"
#include "sound_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

constexpr uint32_t kRate = 44100;

class DiskOutput : public testing::Test {
protected:
  void SetUp() override {
    // Environment for SDL only; the layer itself reads none.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", dir.file("out.raw").c_str(), 1);
    sound = chirp(3 * kRate, 1, kRate);
    ASSERT_TRUE(writeWav(dir.file("mono.wav"), sound, 1, kRate));
    audioForceSilentOutput(false);
    ASSERT_TRUE(BASS_Init(-1, kRate, BASS_DEVICE_STEREO, nullptr, nullptr)) << audioLastError();
    stream = BASS_StreamCreateFile(0, dir.file("mono.wav").c_str(), 0, 0, BASS_STREAM_PRESCAN);
    ASSERT_NE(stream, 0u) << audioLastError();
  }
  void TearDown() override { BASS_Free(); }

  uint64_t frame() { return BASS_ChannelGetPosition(stream, BASS_POS_BYTE) / 2; }

  // Waits, reading the position, until it reaches `until` frames; it must never decrease.
  uint64_t playUntil(uint64_t until) {
    auto start = std::chrono::steady_clock::now();
    uint64_t last = frame();
    while (last < until && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      uint64_t now = frame();
      EXPECT_GE(now, last);
      last = now;
    }
    EXPECT_GE(last, until) << "the device stopped";
    return last;
  }

  // The rendered file: stereo 16-bit samples, read back as floats of the same scale as the
  // sound's. Reading it means closing the output first.
  std::vector<float> rendered() {
    BASS_Free();
    std::vector<float> out;
    std::FILE *file = std::fopen(dir.file("out.raw").c_str(), "rb");
    if (!file)
      return out;
    unsigned char bytes[2];
    while (std::fread(bytes, 1, 2, file) == 2)
      out.push_back(int16_t(uint16_t(bytes[0] | bytes[1] << 8)) / 32768.0f);
    std::fclose(file);
    return out;
  }

  // Where in `out` (in frames, searching from frame `from`) the sound from `first` on is
  // found on both channels for `count` frames; -1 if nowhere.
  long find(const std::vector<float> &out, size_t from, uint64_t first, size_t count) {
    for (size_t at = from; (at + count) * 2 <= out.size(); ++at) {
      size_t i = 0;
      while (i < count && out[(at + i) * 2] == sound[first + i] / 32768.0f &&
             out[(at + i) * 2 + 1] == sound[first + i] / 32768.0f)
        ++i;
      if (i == count)
        return long(at);
    }
    return -1;
  }

  // The frame of `out` just after the run of the sound that starts at `at` with frame `first`.
  size_t runEnd(const std::vector<float> &out, size_t at, uint64_t first) {
    while (at * 2 < out.size() && first < sound.size() && out[at * 2] == sound[first] / 32768.0f)
      ++at, ++first;
    return at;
  }

  TempDir dir;
  std::vector<int16_t> sound;
  uint32_t stream = 0;
};

TEST_F(DiskOutput, RendersFromTheStartThenResumesWhereItPausedAndSeeked) {
  ASSERT_EQ(std::string(audioOutputDescription()).rfind("disk: ", 0), 0u) << audioOutputDescription();
  BASS_ChannelPlay(stream, 0);
  playUntil(kRate / 5);
  BASS_ChannelPause(stream);
  const uint64_t paused = frame();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(frame(), paused);
  BASS_ChannelPlay(stream, 0);
  playUntil(paused + kRate / 10);
  const uint64_t target = 2 * kRate + 17;
  BASS_ChannelSetPosition(stream, target * 2, BASS_POS_BYTE);
  EXPECT_EQ(frame(), target);
  playUntil(target + kRate / 10);

  std::vector<float> out = rendered();
  // Skip the device's silence before the first play; the chirp starts with a zero.
  size_t start = 0;
  while (start * 2 < out.size() && out[start * 2] == 0.0f)
    ++start;
  ASSERT_GT(start, 0u);
  long first = find(out, start - 1, 0, 4000);
  ASSERT_EQ(first, long(start - 1)) << "the stream's first frames";
  // The device had been handed sound beyond the pause; it must be heard again after it.
  size_t pausedAt = runEnd(out, size_t(first), 0);
  long resumed = find(out, pausedAt, paused, 2000);
  ASSERT_GE(resumed, 0) << "the sound after the pause starts at " << paused;
  long seeked = find(out, runEnd(out, size_t(resumed), paused), target, 2000);
  EXPECT_GE(seeked, 0) << "the sound after the seek starts at " << target;
}

// A stream of another rate and layout (mono at half the device's rate), five minutes of silence
// and a chirp: right after it is opened, before its background decoding has got there, a seek
// into the chirp and play. The device must wait for the chirp, then play it whole from its
// start, converted to its own rate: the chirp sampled at 44.1 kHz, on both channels.
TEST_F(DiskOutput, WaitsForASeekIntoTheTailAndPlaysItConverted) {
  const uint32_t halfRate = kRate / 2;
  const uint64_t head = 300 * uint64_t(halfRate), tail = halfRate;
  std::vector<int16_t> samples(head, 0);
  const std::vector<int16_t> chirpHalf = chirp(tail, 1, halfRate);
  samples.insert(samples.end(), chirpHalf.begin(), chirpHalf.end());
  ASSERT_TRUE(writeWav(dir.file("long.wav"), samples, 1, halfRate));
  const uint32_t long_ = BASS_StreamCreateFile(0, dir.file("long.wav").c_str(), 0, 0, 0);
  ASSERT_NE(long_, 0u) << audioLastError();
  ASSERT_TRUE(BASS_ChannelSetPosition(long_, head * 2, BASS_POS_BYTE));
  EXPECT_LT(audioStreamDecodedBytes(long_), head * 2) << "decoded there already: nothing waited";
  BASS_ChannelPlay(long_, 0);
  // A bound, not an expectation: a sanitizer build on a loaded machine decodes slowly (under
  // ThreadSanitizer on one busy core the five minutes took over a minute).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
  while (BASS_ChannelGetPosition(long_, BASS_POS_BYTE) < (head + tail / 2) * 2 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_GE(BASS_ChannelGetPosition(long_, BASS_POS_BYTE), (head + tail / 2) * 2);

  const std::vector<float> out = rendered();
  size_t start = 0;
  while (start * 2 < out.size() && out[start * 2] == 0.0f)
    ++start;
  ASSERT_GT(start, 1u);
  const std::vector<int16_t> ideal = chirp(kRate / 2, 1, kRate); // half a second at 44.1 kHz
  ASSERT_LE((start - 1 + ideal.size()) * 2, out.size()) << "half a second of chirp rendered";
  // Compared where the rendered sound began (the chirp starts at zero, so one frame earlier),
  // allowing the resampler's filter a frame or two either way.
  double best = 1e9;
  for (long shift = -3; shift <= 3; ++shift) {
    double error = 0, signal = 0;
    for (size_t i = 10; i < ideal.size(); ++i) {
      const size_t at = size_t(long(start) - 1 + long(i) + shift);
      const double want = ideal[i] / 32768.0;
      error += (out[at * 2] - want) * (out[at * 2] - want) +
               (out[at * 2 + 1] - want) * (out[at * 2 + 1] - want);
      signal += 2 * want * want;
    }
    best = std::min(best, std::sqrt(error / signal));
  }
  EXPECT_LT(best, 0.05) << "the chirp from its start, at the device's rate";
}

// A device that cannot be opened leaves the silent output, and SDL, shut down behind it, never
// takes SIGTERM or SIGINT from the process (a SIGTERM at start-up once went to SDL's event
// queue and the player did not end); a device opened next, after that shutdown, works.
TEST(SoundDevice, SignalsStayTheProcessesWhetherTheDeviceOpensOrNot) {
  TempDir dir;
  const struct {
    const char *name;
    std::string file;
    bool opens;
  } devices[] = {
      {"cannot be opened", dir.file("missing/out.raw"), false},
      {"opens", dir.file("out.raw"), true},
      {"cannot be opened again", dir.file("missing/out.raw"), false},
  };
  audioForceSilentOutput(false);
  for (const auto &device : devices) {
    SCOPED_TRACE(device.name);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", device.file.c_str(), 1);
    ASSERT_TRUE(BASS_Init(-1, kRate, BASS_DEVICE_STEREO, nullptr, nullptr)) << audioLastError();
    const std::string description = audioOutputDescription();
    EXPECT_EQ(description.rfind("silent", 0) != 0, device.opens) << description;
    for (int signal : {SIGTERM, SIGINT}) {
      struct sigaction action {};
      ASSERT_EQ(sigaction(signal, nullptr, &action), 0);
      EXPECT_EQ(action.sa_handler, SIG_DFL) << "signal " << signal;
    }
    BASS_Free();
  }
}

} // namespace
