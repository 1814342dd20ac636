// Decoding each supported format through the layer's public calls: exact length, the sound
// lined up with what was encoded, and the samples found after a seek.
#include "audio/audio.h"
#include "audio/decode.h"
#include "sound_files.h"

#include "platform/files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

constexpr uint64_t kFrames = 66151; // 1.5 s and a frame at 44.1 kHz, not a multiple of 1152

struct Format {
  const char *name;
  const char *file;
  uint32_t channels;
  uint32_t rate;
  bool lossless;
  // Frames the stream may hold beyond the original: none, except for an MP3 without the
  // header frame that records the encoder's padding.
  uint64_t extraFrames;
};

const Format kFormats[] = {
    {"WavStereo", "stereo.wav", 2, 44100, true, 0},
    {"WavMono", "mono.wav", 1, 22050, true, 0},
    {"Flac", "stereo.flac", 2, 44100, true, 0},
    {"Mp3Tagged", "tagged.mp3", 2, 44100, false, 0},
    {"Mp3VbrUntagged", "untagged.mp3", 2, 44100, false, 3 * 1152},
    {"OggVorbis", "stereo.ogg", 2, 44100, false, 0},
};

class Decoding : public testing::TestWithParam<Format> {
public:
  static void SetUpTestSuite() {
    dir = std::make_unique<TempDir>();
    ok = writeWav(dir->file("stereo.wav"), chirp(kFrames, 2, 44100), 2, 44100) &&
         writeWav(dir->file("mono.wav"), chirp(kFrames, 1, 22050), 1, 22050) &&
         runQuietly("sox " + dir->file("stereo.wav") + " " + dir->file("stereo.flac")) &&
         runQuietly("lame --quiet -b 192 " + dir->file("stereo.wav") + " " + dir->file("tagged.mp3")) &&
         runQuietly("lame --quiet -V 2 -t " + dir->file("stereo.wav") + " " + dir->file("untagged.mp3")) &&
         runQuietly("oggenc -Q -q 6 -o " + dir->file("stereo.ogg") + " " + dir->file("stereo.wav"));
  }
  static void TearDownTestSuite() { dir.reset(); }

protected:
  void SetUp() override {
    ASSERT_TRUE(ok) << "could not make the test files (sox, lame, oggenc)";
    ASSERT_TRUE(openSilentOutput());
    stream = BASS_StreamCreateFile(0, dir->file(GetParam().file).c_str(), 0, 0, BASS_STREAM_PRESCAN);
    ASSERT_NE(stream, 0u) << audioLastError();
    original = chirp(kFrames, GetParam().channels, GetParam().rate);
    frameBytes = GetParam().channels * 2;
  }
  void TearDown() override { BASS_Free(); }

  // Frames of the stream from `frame` on, as far as it goes.
  std::vector<int16_t> peek(uint64_t frame, uint64_t frames) {
    std::vector<int16_t> samples(frames * GetParam().channels);
    uint32_t got = audioStreamPeek(stream, frame * frameBytes, samples.data(),
                                   uint32_t(samples.size() * 2));
    samples.resize(got / 2);
    return samples;
  }

  static std::unique_ptr<TempDir> dir;
  static bool ok;
  uint32_t stream = 0;
  uint32_t frameBytes = 0;
  std::vector<int16_t> original;
};

std::unique_ptr<TempDir> Decoding::dir;
bool Decoding::ok = false;

TEST_P(Decoding, HoldsExactlyTheEncodedFrames) {
  // A move past the end lands on the end: the length in bytes.
  ASSERT_TRUE(BASS_ChannelSetPosition(stream, uint64_t(1) << 40, BASS_POS_BYTE));
  uint64_t length = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
  ASSERT_EQ(length % frameBytes, 0u);
  uint64_t frames = length / frameBytes;
  EXPECT_GE(frames, kFrames);
  EXPECT_LE(frames, kFrames + GetParam().extraFrames);
  EXPECT_EQ(peek(frames - 1, 4).size(), GetParam().channels);
  EXPECT_TRUE(peek(frames, 4).empty());
  EXPECT_DOUBLE_EQ(BASS_ChannelBytes2Seconds(stream, length), double(frames) / GetParam().rate);
}

TEST_P(Decoding, SoundLinesUpWithWhatWasEncoded) {
  std::vector<int16_t> decoded = peek(0, kFrames);
  ASSERT_EQ(decoded.size(), original.size());
  if (GetParam().lossless) {
    for (size_t i = 0; i < decoded.size(); ++i)
      ASSERT_EQ(decoded[i], original[i]) << "sample " << i;
    return;
  }
  if (GetParam().extraFrames)
    return; // without the padding record the start moves by the decoder's delay
  // Lossy: close to the original, sample for sample. Off by the encoder's delay (hundreds of
  // frames) the chirp would differ as much as it measures.
  double error = 0, signal = 0;
  for (size_t i = 0; i < decoded.size(); ++i) {
    double d = double(decoded[i]) - original[i];
    error += d * d;
    signal += double(original[i]) * original[i];
  }
  EXPECT_LT(std::sqrt(error / signal), 0.1);
}

TEST_P(Decoding, SeekFindsTheSamplesOfAStraightDecode) {
  const std::vector<int16_t> straight = peek(0, kFrames + GetParam().extraFrames);
  const uint32_t channels = GetParam().channels;
  const uint64_t frames = straight.size() / channels;
  for (double seconds : {0.0, 0.25, 1.0 / 3.0, 0.7071, 1.4}) {
    SCOPED_TRACE(seconds);
    uint64_t bytes = BASS_ChannelSeconds2Bytes(stream, seconds);
    ASSERT_EQ(bytes % frameBytes, 0u);
    uint64_t frame = bytes / frameBytes;
    EXPECT_EQ(frame, uint64_t(std::llround(seconds * GetParam().rate)));
    ASSERT_TRUE(BASS_ChannelSetPosition(stream, bytes, BASS_POS_BYTE));
    uint64_t at = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
    ASSERT_EQ(at, bytes);
    std::vector<int16_t> there = peek(at / frameBytes, 2000);
    ASSERT_EQ(there.size(), std::min<uint64_t>(2000, frames - frame) * channels);
    for (size_t i = 0; i < there.size(); ++i) {
      ASSERT_EQ(there[i], straight[frame * channels + i]) << "sample " << i;
      if (GetParam().lossless) {
        ASSERT_EQ(there[i], original[frame * channels + i]) << "sample " << i;
      }
    }
  }
  // A position inside a frame counts from that frame's start.
  ASSERT_TRUE(BASS_ChannelSetPosition(stream, 1000 * frameBytes + 1, BASS_POS_BYTE));
  EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), 1000u * frameBytes);
}

INSTANTIATE_TEST_SUITE_P(Formats, Decoding, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<Format> &info) { return info.param.name; });

// A file libsndfile does not take leaves the descriptor open, for the MPEG decoder that reads
// it next: given the descriptor itself, libsndfile closed it on such a file.
TEST(DecodeSndfile, LeavesTheDescriptorOfAFileItDoesNotTake) {
  TempDir dir;
  ASSERT_TRUE(dir.write("notes.txt", "not a sound file of any kind, only a few words of text\n"));
  const int fd = platform::openForReading(dir.file("notes.txt"));
  ASSERT_GE(fd, 0);
  std::string error;
  bool isMpeg = true;
  EXPECT_EQ(audio::openSndfile(fd, error, isMpeg), nullptr);
  EXPECT_FALSE(isMpeg);
  EXPECT_EQ(error, audio::kUnknownFormat);
  char first[4] = {};
  EXPECT_EQ(platform::readAt(fd, first, sizeof first, 0), 4) << "the descriptor was closed";
  EXPECT_EQ(std::string(first, sizeof first), "not ");
  platform::closeFile(fd);
}

// The whole file as mono floats, without any output open: what a waveform view reads.
TEST(DecodeMono, AveragesTheChannelsAtTheFilesOwnRate) {
  TempDir dir;
  const std::vector<int16_t> stereo = chirp(5000, 2, 32000), mono = chirp(3000, 1, 11025);
  ASSERT_TRUE(writeWav(dir.file("stereo.wav"), stereo, 2, 32000));
  ASSERT_TRUE(writeWav(dir.file("mono.wav"), mono, 1, 11025));
  struct Case {
    const char *file;
    const std::vector<int16_t> &samples;
    uint32_t channels, rate;
  } cases[] = {{"stereo.wav", stereo, 2, 32000}, {"mono.wav", mono, 1, 11025}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<float> decoded;
    uint32_t rate = 0;
    std::string error;
    ASSERT_TRUE(audio::decodeFileMono(dir.file(c.file).c_str(), decoded, rate, error)) << error;
    EXPECT_EQ(rate, c.rate);
    ASSERT_EQ(decoded.size(), c.samples.size() / c.channels);
    for (size_t i = 0; i < decoded.size(); ++i) {
      float sum = 0;
      for (uint32_t ch = 0; ch < c.channels; ++ch)
        sum += c.samples[i * c.channels + ch];
      ASSERT_FLOAT_EQ(decoded[i], sum / (32768.0f * float(c.channels))) << "frame " << i;
    }
  }
  std::vector<float> none = {1.0f};
  uint32_t rate = 7;
  std::string error;
  EXPECT_FALSE(audio::decodeFileMono(dir.file("missing.wav").c_str(), none, rate, error));
  EXPECT_EQ(error, "No such file or directory");
}

} // namespace
