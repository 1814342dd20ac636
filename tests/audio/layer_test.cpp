// The layer's calls at their edges: refused arguments and handles, files that cannot become a
// stream (each with its reason), and a console left quiet even while probing for a device.
#include "audio/audio.h"
#include "sound_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// All bits set is what the calls returning bytes give back on failure. The last test of bad values
// also passes it in as a position.
constexpr uint64_t kBad = ~uint64_t(0);

// Forces the silent output but opens nothing, so each test calls BASS_Init itself and can check
// the closed state first. The BASS_Free here may find the output closed already, which only makes
// it return false.
class Layer : public testing::Test {
protected:
  void SetUp() override { audioForceSilentOutput(true); }
  void TearDown() override { BASS_Free(); }
  TempDir dir;
};

TEST_F(Layer, OutputOpensOnceAndOnlyWithSaneArguments) {
  EXPECT_EQ(BASS_GetVersion(), AUDIO_LAYER_VERSION);
  EXPECT_STREQ(audioOutputDescription(), "closed");
  EXPECT_FALSE(BASS_Free());
  EXPECT_FALSE(BASS_Init(-1, 0, 0, nullptr, nullptr));
  EXPECT_FALSE(BASS_Init(-1, 1000000, 0, nullptr, nullptr));
  // The device number is checked even with the silent output forced; -1 and 0 are accepted below.
  EXPECT_FALSE(BASS_Init(3, 44000, 0, nullptr, nullptr));
  EXPECT_STREQ(audioLastError(), "no such device: 3");
  EXPECT_EQ(BASS_StreamCreateFile(0, "x.wav", 0, 0, 0), 0u) << "no output yet";
  EXPECT_STREQ(audioLastError(), "the audio output is not open");
  ASSERT_TRUE(BASS_Init(0, 48000, BASS_DEVICE_STEREO, nullptr, nullptr));
  // A call that succeeds clears the reason left by the refused stream above.
  EXPECT_STREQ(audioLastError(), "");
  EXPECT_STREQ(audioOutputDescription(), "silent (asked for), 48000 Hz");
  EXPECT_FALSE(BASS_Init(-1, 44000, 0, nullptr, nullptr)) << "open already";
  EXPECT_TRUE(BASS_Free());
  EXPECT_STREQ(audioOutputDescription(), "closed");
}

TEST_F(Layer, FilesThatAreNoStreamSayWhy) {
  // Expected for text.txt and notes.mp3 alike: the content decides, not the file's ending.
  const std::string unknown = "not a sound file of a known format (MP3, WAV, FLAC, Ogg Vorbis)";
  std::ofstream(dir.file("empty.bin")).close();
  std::ofstream(dir.file("empty.mp3")).close();
  std::ofstream(dir.file("text.txt")) << "no sound here, only words\n";
  std::ofstream(dir.file("notes.mp3")) << "la la la, a text saved under a sound's name\n";
  // A proper WAV header with no frames after it, so the format is recognised and the reason is the
  // missing sound.
  ASSERT_TRUE(writeWav(dir.file("silent.wav"), {}, 2, 44100));
  // A FIFO with no writer: opening it to read would wait forever.
  ASSERT_EQ(mkfifo(dir.file("fifo.ogg").c_str(), 0600), 0);
  // Needed before the cases: with the output closed, a stream is refused for that reason instead
  // of the file's own.
  ASSERT_TRUE(BASS_Init(-1, 44000, 0, nullptr, nullptr));
  struct Case {
    std::string path;
    std::string reason;
  } cases[] = {
      {dir.file("missing.mp3"), "No such file or directory"},
      {dir.path(), "a directory, not a sound file"},
      {dir.file("fifo.ogg"), "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {dir.file("empty.bin"), "empty file"},
      {dir.file("empty.mp3"), "empty file"},
      {dir.file("text.txt"), unknown},
      {dir.file("notes.mp3"), unknown},
      {dir.file("silent.wav"), "no sound in the file"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(BASS_StreamCreateFile(0, c.path.c_str(), 0, 0, BASS_STREAM_PRESCAN), 0u);
    EXPECT_EQ(audioLastError(), c.reason);
  }
  EXPECT_EQ(BASS_StreamCreateFile(1, "data", 0, 4, 0), 0u) << "memory streams";
  EXPECT_EQ(BASS_StreamCreateFile(0, nullptr, 0, 0, 0), 0u);
}

TEST_F(Layer, BadHandlesAndValuesAreRefused) {
  ASSERT_TRUE(writeWav(dir.file("a.wav"), chirp(1000, 2, 8000), 2, 8000));
  ASSERT_TRUE(BASS_Init(-1, 44000, 0, nullptr, nullptr));
  uint32_t stream = BASS_StreamCreateFile(0, dir.file("a.wav").c_str(), 0, 0, 0);
  ASSERT_NE(stream, 0u);
  // A handle that was good once. It is freed while the other stream lives on, so a stale handle is
  // tested apart from zero and from one never given out.
  const uint32_t gone = BASS_StreamCreateFile(0, dir.file("a.wav").c_str(), 0, 0, 0);
  ASSERT_TRUE(BASS_StreamFree(gone));
  EXPECT_NE(gone, stream);
  for (uint32_t bad : {0u, gone, stream + 100}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(BASS_ChannelPlay(bad, 0));
    EXPECT_FALSE(BASS_ChannelPause(bad));
    EXPECT_FALSE(BASS_ChannelSetPosition(bad, 0, BASS_POS_BYTE));
    EXPECT_EQ(BASS_ChannelGetPosition(bad, BASS_POS_BYTE), kBad);
    // Seconds are a double, so failure shows as a negative number here instead of kBad.
    EXPECT_LT(BASS_ChannelBytes2Seconds(bad, 0), 0.0);
    EXPECT_EQ(BASS_ChannelSeconds2Bytes(bad, 1.0), kBad);
    EXPECT_FALSE(BASS_StreamFree(bad));
    EXPECT_STREQ(audioLastError(), "no such stream");
  }
  EXPECT_EQ(BASS_ChannelGetPosition(stream, 1), kBad) << "only byte positions";
  EXPECT_FALSE(BASS_ChannelSetPosition(stream, 0, 1));
  for (double seconds : {-0.5, double(INFINITY), -double(INFINITY), double(NAN)})
    EXPECT_EQ(BASS_ChannelSeconds2Bytes(stream, seconds), kBad) << seconds;
  // 0.05 s at 8000 Hz is frame 400, and a stereo frame of 16-bit samples takes 4 bytes: 1600
  // bytes.
  EXPECT_EQ(BASS_ChannelSeconds2Bytes(stream, 0.05), 400u * 4);
  // 0.0500624 s is frame 400.4992, just under the half, so it still rounds down to 400.
  EXPECT_EQ(BASS_ChannelSeconds2Bytes(stream, 0.0500624), 400u * 4) << "nearest frame";
  EXPECT_DOUBLE_EQ(BASS_ChannelBytes2Seconds(stream, 400 * 4), 0.05);
  // A refused move leaves the position where it was.
  BASS_ChannelSetPosition(stream, 40, BASS_POS_BYTE);
  // Refused outright, not moved to the end as a merely too large position would be.
  EXPECT_FALSE(BASS_ChannelSetPosition(stream, kBad, BASS_POS_BYTE));
  EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), 40u);
}

// Runs `body` with the process's standard output and error sent to a file; returns the text.
template <typename Body> std::string captureConsole(const std::string &path, Body body) {
  // Text buffered before the switch would otherwise be written into the file and counted as the
  // body's.
  std::fflush(stdout);
  std::fflush(stderr);
  // The switch is made on the descriptors, so it also catches libraries and child processes that
  // write past this program's stdio. The copies are the only way back to the real console.
  int out = dup(1), err = dup(2);
  std::FILE *file = std::fopen(path.c_str(), "w+");
  dup2(fileno(file), 1);
  dup2(fileno(file), 2);
  body();
  // Flushed while the file is still in place; after the switch back, leftover text would reach the
  // console and be missed.
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(out, 1);
  dup2(err, 2);
  close(out);
  close(err);
  std::string text;
  // Both descriptors share the file's offset, which now stands after the last write.
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;)
    text += char(c);
  std::fclose(file);
  return text;
}

TEST_F(Layer, PrintsNothingWhileProbingForADeviceOrFailingToOpenAFile) {
  ASSERT_TRUE(writeWav(dir.file("a.wav"), chirp(4410, 2, 44100), 2, 44100));
  ASSERT_TRUE(runQuietly("lame --quiet " + dir.file("a.wav") + " " + dir.file("a.mp3")));
  // Damaged MP3: its second half cut away and garbage put in the middle.
  ASSERT_TRUE(runQuietly("head -c 3000 " + dir.file("a.mp3") + " > " + dir.file("cut.mp3") +
                         " && head -c 500 /dev/urandom >> " + dir.file("cut.mp3")));
  audioForceSilentOutput(false); // the real probe: on a machine without sound, ALSA's noise
  // A failing ASSERT leaves only the lambda, so the console is still restored.
  std::string text = captureConsole(dir.file("console.txt"), [&] {
    ASSERT_TRUE(BASS_Init(-1, 44000, BASS_DEVICE_STEREO, nullptr, nullptr));
    EXPECT_EQ(BASS_StreamCreateFile(0, dir.file("missing.ogg").c_str(), 0, 0, 0), 0u);
    uint32_t cut = BASS_StreamCreateFile(0, dir.file("cut.mp3").c_str(), 0, 0, 0);
    // Whether the damaged file opens is left open: if it was refused, this frees handle 0, which
    // just returns false.
    BASS_StreamFree(cut);
    // Closed inside the capture so that noise from closing the device counts too.
    BASS_Free();
  });
  EXPECT_EQ(text, "");
}

} // namespace
