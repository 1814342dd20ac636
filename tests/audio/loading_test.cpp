// Soundtracks that load in the background: a long file whose tail differs from its head (a
// chirp after a minute or more of silence) has its exact length the moment it is opened, and a
// seek into the tail right after the start finds the tail's samples, waiting for them if needed.
#include "audio/audio.h"
#include "sound_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint64_t kTailFrames = kRate; // one second of chirp at the very end

struct Long {
  const char *name;
  const char *file;
  uint32_t headSeconds; // silence before the tail
  bool lossless;
};

// FLAC long enough that its decoding takes far longer than the checks made at the start;
// the lossy formats shorter, as their encoders are slow, yet still many pieces long. Kept
// this short so that making and decoding them stays quick on a loaded machine.
const Long kLongFiles[] = {
    {"Flac2Minutes", "long.flac", 119, true},
    {"Mp3OneMinute", "long.mp3", 59, false},
    {"OggOneMinute", "long.ogg", 59, false},
};

class Loading : public testing::TestWithParam<Long> {
public:
  static void SetUpTestSuite() {
    dir = std::make_unique<TempDir>();
    const std::string tail = dir->file("tail.wav"), padded = dir->file("padded.wav");
    ok = writeWav(tail, chirp(kTailFrames, 2, kRate), 2, kRate) &&
         runQuietly("sox " + tail + " " + dir->file("long.flac") + " pad 119") &&
         runQuietly("sox " + tail + " " + padded + " pad 59") &&
         runQuietly("lame --quiet -b 128 " + padded + " " + dir->file("long.mp3")) &&
         runQuietly("oggenc -Q -q 4 -o " + dir->file("long.ogg") + " " + padded);
  }
  static void TearDownTestSuite() { dir.reset(); }

protected:
  void SetUp() override {
    ASSERT_TRUE(ok) << "could not make the test files (sox, lame, oggenc)";
    ASSERT_TRUE(openSilentOutput());
  }
  void TearDown() override { BASS_Free(); }

  static std::unique_ptr<TempDir> dir;
  static bool ok;
};

std::unique_ptr<TempDir> Loading::dir;
bool Loading::ok = false;

TEST_P(Loading, LengthIsExactAndTheTailPlaysRightAfterTheStart) {
  const Long &file = GetParam();
  const uint64_t frames = uint64_t(file.headSeconds) * kRate + kTailFrames;
  const uint32_t stream =
      BASS_StreamCreateFile(0, dir->file(file.file).c_str(), 0, 0, BASS_STREAM_PRESCAN);
  ASSERT_NE(stream, 0u) << audioLastError();

  // The length, through a move past the end, before the decoding has got there.
  ASSERT_TRUE(BASS_ChannelSetPosition(stream, uint64_t(1) << 40, BASS_POS_BYTE));
  const uint64_t length = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
  const uint64_t decodedThen = audioStreamDecodedBytes(stream);
  EXPECT_EQ(length, frames * 4);
  EXPECT_LT(decodedThen, length) << "the whole file was decoded before the stream was handed out";
  EXPECT_GE(decodedThen, uint64_t(kRate) * 4) << "the first second is there at once";

  // Into the tail, a quarter of a second into the chirp.
  const double seconds = file.headSeconds + 0.25;
  const uint64_t target = BASS_ChannelSeconds2Bytes(stream, seconds);
  ASSERT_EQ(target, (uint64_t(file.headSeconds) * kRate + kRate / 4) * 4);
  ASSERT_TRUE(BASS_ChannelSetPosition(stream, target, BASS_POS_BYTE));
  EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), target);
  std::vector<int16_t> there(4000 * 2);
  ASSERT_EQ(audioStreamPeek(stream, target, there.data(), uint32_t(there.size() * 2)),
            there.size() * 2);
  EXPECT_GE(audioStreamDecodedBytes(stream), target + there.size() * 2);

  const std::vector<int16_t> tail = chirp(kTailFrames, 2, kRate);
  const int16_t *expected = tail.data() + kRate / 4 * 2;
  if (file.lossless) {
    for (size_t i = 0; i < there.size(); ++i)
      ASSERT_EQ(there[i], expected[i]) << "sample " << i;
  } else {
    // Close to the chirp sample for sample; silence or the wrong place would differ by as
    // much as the chirp measures.
    double error = 0, signal = 0;
    for (size_t i = 0; i < there.size(); ++i) {
      error += (double(there[i]) - expected[i]) * (double(there[i]) - expected[i]);
      signal += double(expected[i]) * expected[i];
    }
    EXPECT_LT(std::sqrt(error / signal), 0.15);
  }
  // The end is the end, once everything has arrived too.
  std::vector<int16_t> last(8);
  EXPECT_EQ(audioStreamPeek(stream, length - 4, last.data(), 16), 4u);
  EXPECT_EQ(audioStreamDecodedBytes(stream), length);
}

// Playing on the silent output from a part not decoded yet: the clock holds there until the
// sound has been decoded, then runs on from it; it never runs ahead of the sound.
TEST_P(Loading, TheClockWaitsForTheTailThenPlaysOn) {
  const uint32_t stream =
      BASS_StreamCreateFile(0, dir->file(GetParam().file).c_str(), 0, 0, BASS_STREAM_PRESCAN);
  ASSERT_NE(stream, 0u) << audioLastError();
  const uint64_t target = BASS_ChannelSeconds2Bytes(stream, GetParam().headSeconds + 0.5);
  BASS_ChannelSetPosition(stream, target, BASS_POS_BYTE);
  BASS_ChannelPlay(stream, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // Read in this order: if the sound was not there after the position was read, it was not
  // there before either, and the clock must not have moved.
  const uint64_t position = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
  const uint64_t decoded = audioStreamDecodedBytes(stream);
  if (decoded <= target)
    EXPECT_EQ(position, target) << "the clock ran ahead of the sound";
  else
    EXPECT_GE(position, target);
  // A bound, not an expectation: a sanitizer build on a loaded machine decodes slowly.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (BASS_ChannelGetPosition(stream, BASS_POS_BYTE) <= target &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_GT(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), target) << "it never played on";
  EXPECT_GT(audioStreamDecodedBytes(stream), target);
}

INSTANTIATE_TEST_SUITE_P(Formats, Loading, testing::ValuesIn(kLongFiles),
                         [](const testing::TestParamInfo<Long> &info) { return info.param.name; });

} // namespace
