// The position clock. First the device's case with the renderer played by the test at chosen
// moments, so jitter, late callbacks and stale publications are exact; then the silent output
// through the public calls, in real time, with generous bounds.
#include "audio/audio.h"
#include "audio/channel.h"
#include "sound_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

constexpr uint64_t kMs = 1000000; // nanoseconds

audio::Pcm silence(uint64_t frames) {
  audio::Pcm pcm;
  pcm.rate = 44100;
  pcm.channels = 2;
  pcm.frames = frames;
  return pcm;
}

// A channel as the device's output takes it on: buffers of 1024 frames.
struct DeviceClock : testing::Test {
  audio::Channel channel{silence(441000)};
  DeviceClock() { channel.leadFrames = 1024; }
  uint32_t generation() { return audio::Command::unpack(channel.command.load()).generation; }
};

TEST_F(DeviceClock, HoldsTheStartUntilTheSoundDoes) {
  audio::channelCommand(channel, 5000, true, 0);
  EXPECT_EQ(audio::channelPosition(channel, 20 * kMs), 5000u);
  audio::channelPublish(channel, generation(), 5000, 25 * kMs);
  EXPECT_EQ(audio::channelPosition(channel, 25 * kMs), 5000u);
  EXPECT_EQ(audio::channelPosition(channel, 35 * kMs), 5000u + 441u);
  // A callback that is late: the position waits one buffer ahead of the last one, no more.
  EXPECT_EQ(audio::channelPosition(channel, 500 * kMs), 5000u + 1024u);
}

TEST_F(DeviceClock, NeverStepsBackThroughJitteryCallbacks) {
  audio::channelCommand(channel, 0, true, 0);
  const uint32_t playing = generation();
  // Callbacks every 1024 frames (23.2 ms), each early or late by up to 9 ms.
  const int jitter[] = {0, 9, -7, 3, -9, 8, 1, -4, 6, -2};
  uint64_t lastShown = 0, lastPosition = 0;
  size_t next = 0;
  for (uint64_t now = 0; now < 2000 * kMs; now += kMs / 2) {
    uint64_t due = uint64_t(int64_t(next * 23220 * 1000) + jitter[next % 10] * int64_t(kMs));
    if (next == 0 || now >= due) {
      lastShown = next * 1024;
      audio::channelPublish(channel, playing, lastShown, now);
      ++next;
    }
    uint64_t position = audio::channelPosition(channel, now);
    ASSERT_GE(position, lastPosition) << "at " << now / kMs << " ms";
    ASSERT_GE(position, lastShown);
    ASSERT_LE(position, lastShown + 1024);
    lastPosition = position;
  }
  EXPECT_GT(lastPosition, 80000u);
}

TEST_F(DeviceClock, StandsStillWhilePausedAndResumesThere) {
  audio::channelCommand(channel, 0, true, 0);
  audio::channelPublish(channel, generation(), 0, 0);
  uint64_t heard = audio::channelPosition(channel, 10 * kMs);
  audio::channelCommand(channel, heard, false, 10 * kMs);
  // The renderer had not seen the pause yet and published the old command once more.
  audio::channelPublish(channel, generation() - 1, 1024, 12 * kMs);
  for (uint64_t now : {10 * kMs, 11 * kMs, 900 * kMs})
    EXPECT_EQ(audio::channelPosition(channel, now), heard);
  audio::channelCommand(channel, heard, true, 1000 * kMs);
  EXPECT_EQ(audio::channelPosition(channel, 1010 * kMs), heard);
  audio::channelPublish(channel, generation(), heard, 1010 * kMs);
  EXPECT_GT(audio::channelPosition(channel, 1020 * kMs), heard);
}

TEST_F(DeviceClock, LandsExactlyOnASeekEvenBackwards) {
  audio::channelCommand(channel, 200000, true, 0);
  audio::channelPublish(channel, generation(), 200000, 0);
  ASSERT_GT(audio::channelPosition(channel, 20 * kMs), 200000u);
  for (uint64_t target : {100u, 300000u, 440999u}) {
    SCOPED_TRACE(target);
    audio::channelCommand(channel, target, true, 30 * kMs);
    // A stale publication of the command before must not move it.
    audio::channelPublish(channel, generation() - 1, 250000, 31 * kMs);
    EXPECT_EQ(audio::channelPosition(channel, 31 * kMs), target);
    EXPECT_EQ(audio::channelPosition(channel, 60 * kMs), target);
  }
  audio::channelCommand(channel, 999999999, false, 70 * kMs);
  EXPECT_EQ(audio::channelPosition(channel, 70 * kMs), 441000u) << "a move past the end";
}

TEST_F(DeviceClock, StopsAtTheEnd) {
  audio::channelCommand(channel, 440000, true, 0);
  audio::channelPublish(channel, generation(), 440500, 0);
  EXPECT_EQ(audio::channelPosition(channel, 1000 * kMs), 441000u);
}

// The silent output through the public calls, on a 3-second stream.
class SilentClock : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(writeWav(dir.file("a.wav"), chirp(3 * 44100, 2, 44100), 2, 44100));
    audioForceSilentOutput(true);
    ASSERT_TRUE(BASS_Init(-1, 44000, BASS_DEVICE_STEREO, nullptr, nullptr));
    stream = BASS_StreamCreateFile(0, dir.file("a.wav").c_str(), 0, 0, BASS_STREAM_PRESCAN);
    ASSERT_NE(stream, 0u) << audioLastError();
  }
  void TearDown() override { BASS_Free(); }

  double seconds() { return BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetPosition(stream, BASS_POS_BYTE)); }

  // Reads the position until it reaches `until`, failing if it ever decreases or if that
  // takes far longer than real time would.
  double playUntil(double until) {
    auto start = std::chrono::steady_clock::now();
    double last = seconds();
    while (last < until) {
      double now = seconds();
      EXPECT_GE(now, last);
      if (now < last)
        break;
      last = now;
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10)) {
        ADD_FAILURE() << "the clock stopped at " << last;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return last;
  }

  TempDir dir;
  uint32_t stream = 0;
};

TEST_F(SilentClock, RunsInRealTime) {
  EXPECT_STREQ(audioOutputDescription(), "silent (asked for), 44000 Hz");
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(BASS_ChannelPlay(stream, 0));
  double reached = playUntil(0.3);
  std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  EXPECT_GE(reached, 0.3);
  EXPECT_LE(reached, wall.count() + 0.001);
  EXPECT_GE(reached, wall.count() - 0.1);
}

TEST_F(SilentClock, PauseHoldsAndPlayResumes) {
  BASS_ChannelPlay(stream, 0);
  playUntil(0.1);
  ASSERT_TRUE(BASS_ChannelPause(stream));
  double held = seconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(seconds(), held);
  EXPECT_FALSE(BASS_ChannelPause(stream)) << "pausing twice";
  BASS_ChannelPlay(stream, 0);
  double resumed = seconds();
  EXPECT_GE(resumed, held);
  EXPECT_LT(resumed, held + 0.1);
}

TEST_F(SilentClock, SeekLandsOnItsTarget) {
  const uint64_t target = BASS_ChannelSeconds2Bytes(stream, 2.0);
  BASS_ChannelSetPosition(stream, target, BASS_POS_BYTE);
  EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), target) << "paused";
  BASS_ChannelPlay(stream, 0);
  playUntil(2.1);
  BASS_ChannelSetPosition(stream, BASS_ChannelSeconds2Bytes(stream, 0.5), BASS_POS_BYTE);
  double after = seconds();
  EXPECT_GE(after, 0.5) << "playing";
  EXPECT_LT(after, 0.6);
}

TEST_F(SilentClock, PlayingToTheEndHoldsThereAndASeekGoesOn) {
  BASS_ChannelSetPosition(stream, BASS_ChannelSeconds2Bytes(stream, 2.8), BASS_POS_BYTE);
  BASS_ChannelPlay(stream, 0);
  EXPECT_EQ(playUntil(3.0), 3.0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(seconds(), 3.0);
  BASS_ChannelSetPosition(stream, BASS_ChannelSeconds2Bytes(stream, 1.0), BASS_POS_BYTE);
  EXPECT_GE(playUntil(1.05), 1.05);
  BASS_ChannelPlay(stream, 1);
  EXPECT_LT(seconds(), 0.1) << "restart";
}

} // namespace
