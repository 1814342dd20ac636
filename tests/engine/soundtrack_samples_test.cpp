// The two sources of the soundtrack's samples for the spectrum texture, on a real decoded file
// of three channels at 22.05 kHz: the player's (the audio layer's stream) and the exporter's
// (the frames decoded in memory) give the same mono samples, at the file's own rate, in the
// middle, across the start and across the end.
#include "audio/audio.h"
#include "audio/decode.h"
#include "engine/soundtrack_samples.h"
#include "sound_files.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const uint32_t RATE = 22050;
const uint32_t CHANNELS = 3;
const int64_t LENGTH = RATE; // one second

std::vector<float> readAll(const spectrum::SampleSource &source, int64_t first, size_t count) {
  // Filled with a value no read gives, so a sample left unwritten shows.
  std::vector<float> mono(count, 7.0f);
  source.read(first, count, mono.data());
  return mono;
}

TEST(SoundtrackSamples, TheStreamAndTheDecodedFramesGiveTheSameMonoSamples) {
  test_support::TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::vector<int16_t> frames = chirp(uint64_t(LENGTH), CHANNELS, RATE);
  ASSERT_TRUE(writeWav(dir.file("three.wav"), frames, CHANNELS, RATE));

  ASSERT_TRUE(openSilentOutput());
  const uint32_t stream =
      BASS_StreamCreateFile(0, dir.file("three.wav").c_str(), 0, 0, BASS_STREAM_PRESCAN);
  ASSERT_NE(stream, 0u) << audioLastError();
  DezuDozore::SoundtrackSamples played;
  played.follow(stream);

  audio::Pcm pcm;
  std::string error;
  ASSERT_TRUE(audio::decodeFile(dir.file("three.wav").c_str(), pcm, error)) << error;
  DezuDozore::DecodedSamples decoded;
  decoded.follow(pcm);

  EXPECT_EQ(played.rate(), RATE);
  EXPECT_EQ(decoded.rate(), RATE);

  const struct {
    const char *what;
    int64_t first;
    size_t count;
  } ranges[] = {
      {"the middle", 5000, 2048},
      {"across the start", -300, 2048},
      {"wholly before the start", -5000, 512},
      {"across the end", LENGTH - 100, 2048},
      {"wholly past the end", LENGTH + 10, 512},
      {"nothing", 100, 0},
  };
  for (const auto &r : ranges) {
    SCOPED_TRACE(r.what);
    const std::vector<float> fromStream = readAll(played, r.first, r.count);
    const std::vector<float> fromMemory = readAll(decoded, r.first, r.count);
    EXPECT_EQ(fromStream, fromMemory);
    // The mix is the channels' average, 0 outside the sound.
    for (size_t i = 0; i < r.count; ++i) {
      const int64_t f = r.first + int64_t(i);
      float want = 0.0f;
      if (f >= 0 && f < LENGTH) {
        int sum = 0;
        for (uint32_t c = 0; c < CHANNELS; ++c)
          sum += frames[size_t(f) * CHANNELS + c];
        want = float(sum) / (32768.0f * CHANNELS);
      }
      ASSERT_FLOAT_EQ(fromMemory[i], want) << "frame " << f;
    }
  }
  BASS_Free();
}

TEST(SoundtrackSamples, NoSoundIsSilenceAtRateZero) {
  audio::Pcm empty;
  DezuDozore::DecodedSamples decoded;
  decoded.follow(empty);
  DezuDozore::SoundtrackSamples played;
  played.follow(0);
  for (const spectrum::SampleSource *source :
       std::initializer_list<const spectrum::SampleSource *>{&decoded, &played}) {
    EXPECT_EQ(source->rate(), 0u);
    EXPECT_EQ(readAll(*source, -10, 64), std::vector<float>(64, 0.0f));
  }
}

} // namespace
