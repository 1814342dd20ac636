// The music player and the editor's transport on the silent output: a table of editor
// commands on a music player of the test's own, the callback table on a player host, the end
// of the soundtrack, and a soundtrack that is missing.
#include "audio/audio.h"
#include "demo/music.h"
#include "player.h"
#include "sound_files.h"
#include "sync_transport.h"

#include "sync/device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace {

class MusicTest : public testing::Test {
protected:
  void SetUp() override {
    audioForceSilentOutput(true);
    ASSERT_TRUE(writeWav(dir.file("tune.wav"), chirp(10 * 44100, 2, 44100), 2, 44100));
    ASSERT_TRUE(writeWav(dir.file("short.wav"), chirp(44100 / 5, 2, 44100), 2, 44100));
  }
  void TearDown() override { music.cleanUp(); }

  // Waits until the position reaches `seconds`; false if it takes far longer than real time.
  bool waitFor(double seconds) {
    auto start = std::chrono::steady_clock::now();
    while (music.position() < seconds) {
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10))
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  TempDir dir;
  DezuDozore::Music music;
};

// One editor command, and what the music must then be: playing or not, and where.
struct Step {
  const char *what;
  enum { Pause, SetRow, Play, Seek } call;
  int argument;
  bool playing;
  double at; // seconds; NaN: anywhere, but not before the previous step's position
};

void runSteps(DezuDozore::Music &music, const std::vector<Step> &steps) {
  double rowRate = 80.0 / 60.0 * 8.0; // 10.666... rows per second
  double last = 0.0;
  for (const Step &step : steps) {
    SCOPED_TRACE(step.what);
    switch (step.call) {
    case Step::Pause: pauseFromEditor(music, step.argument); break;
    case Step::SetRow: seekToRow(music, rowRate, step.argument); break;
    case Step::Play: music.play(); break;
    case Step::Seek: music.seek(step.argument); break;
    }
    EXPECT_EQ(music.isPlaying(), step.playing);
    EXPECT_EQ(playingForEditor(music), step.playing ? 1 : 0);
    double position = music.position();
    if (std::isnan(step.at))
      EXPECT_GE(position, last);
    else if (step.playing) { // it runs on from there while we look
      EXPECT_GE(position, step.at);
      EXPECT_LE(position, step.at + 0.1);
    }
    else
      EXPECT_EQ(position, step.at);
    last = position;
  }
}

const double kAnywhere = std::numeric_limits<double>::quiet_NaN();

// The same commands, with a stream and with the silent clock of a missing file.
const std::vector<Step> kEditorSession = {
    {"row 64 while stopped", Step::SetRow, 64, false, 6.0},
    {"flag 0 plays from there", Step::Pause, 0, true, 6.0},
    {"flag 2 plays on", Step::Pause, 2, true, kAnywhere},
    {"flag 1 pauses", Step::Pause, 1, false, kAnywhere},
    {"flag 1 again stays paused", Step::Pause, 1, false, kAnywhere},
    {"row 0 while paused", Step::SetRow, 0, false, 0.0},
    {"flag 255 resumes at row 0", Step::Pause, 255, true, 0.0},
    {"row 32 while playing", Step::SetRow, 32, true, 3.0},
    {"play twice", Step::Play, 0, true, kAnywhere},
    {"flag 1", Step::Pause, 1, false, kAnywhere},
};

TEST_F(MusicTest, EditorCommandsOnAStream) {
  ASSERT_TRUE(music.initialize(44000, dir.file("tune.wav")));
  EXPECT_EQ(music.lastError(), "");
  EXPECT_FALSE(music.isPlaying());
  EXPECT_EQ(playingForEditor(music), 0);
  EXPECT_EQ(music.position(), 0.0);
  runSteps(music, kEditorSession);
}

TEST_F(MusicTest, EditorCommandsOnTheSilentClockOfAMissingFile) {
  EXPECT_FALSE(music.initialize(44000, dir.file("missing.mp3")));
  EXPECT_EQ(music.lastError(), "No such file or directory");
  EXPECT_EQ(music.position(), 0.0);
  runSteps(music, kEditorSession);
  // It has no end, and refuses times that are none.
  runSteps(music, {{"seek an hour on", Step::Seek, 3600, false, 3600.0},
                   {"play", Step::Play, 0, true, 3600.0},
                   {"seek back", Step::Seek, -1, true, kAnywhere}});
  EXPECT_GE(music.position(), 3600.0);
}

// The editor's row lands on the row's first sample frame: the nearest frame to its time may
// lie just before it (row 1 at 16 rows a second is frame 2756.25 at 44100 Hz), where the
// frame would show the row before. On a frame boundary it is the boundary itself.
TEST_F(MusicTest, AnEditorsRowLandsInThatRow) {
  for (const char *file : {"tune.wav", "missing.mp3"}) {
    SCOPED_TRACE(file);
    music.initialize(44000, dir.file(file));
    uint32_t rate = 0;
    ASSERT_TRUE(audioStreamFormat(music.handle(), &rate, nullptr));
    for (double rowRate : {16.0, 80.0 / 60.0 * 8.0, 130.0 / 60.0 * 8.0}) {
      for (int row = 0; row < 100; ++row) {
        seekToRow(music, rowRate, row);
        const double position = music.position();
        ASSERT_GE(position * rowRate, double(row) - 1e-7) << "rate " << rowRate << " row " << row;
        ASSERT_LT(position - double(row) / rowRate, 1.0 / rate)
            << "rate " << rowRate << " row " << row;
      }
    }
    music.cleanUp();
  }
}

// The table the sync bridge calls gets the player host as its data: the commands act on that
// player's music, a row at its sync bridge's row rate.
TEST_F(MusicTest, TheCallbackTableActsOnThePlayerItIsGiven) {
  Player player;
  ASSERT_TRUE(player.music.initialize(44000, dir.file("tune.wav")));
  player.engine.sync().initialize(80.0, 8); // 10.666... rows per second
  const sync_cb &table = playerTransport();
  table.set_row(&player, 64);
  EXPECT_EQ(player.music.position(), 6.0);
  EXPECT_EQ(table.is_playing(&player), 0);
  table.pause(&player, 0);
  EXPECT_TRUE(player.music.isPlaying());
  EXPECT_EQ(table.is_playing(&player), 1);
  table.pause(&player, 1);
  EXPECT_FALSE(player.music.isPlaying());
  player.engine.sync().cleanUp();
  player.music.cleanUp();
}

TEST_F(MusicTest, RowRatesWithoutMeaningDoNotSeek) {
  ASSERT_TRUE(music.initialize(44000, dir.file("tune.wav")));
  music.seek(2.0);
  for (double rowRate : {0.0, -0.0, std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()}) {
    for (int row : {0, 64}) {
      seekToRow(music, rowRate, row);
      EXPECT_EQ(music.position(), 2.0) << "rate " << rowRate << " row " << row;
    }
  }
}

TEST_F(MusicTest, PlayingToTheEndStillCountsAsPlaying) {
  ASSERT_TRUE(music.initialize(44000, dir.file("short.wav")));
  // The length is known before a sample plays, and the end is reached at exactly it.
  EXPECT_EQ(music.length(), 0.2);
  music.play();
  ASSERT_TRUE(waitFor(0.2));
  EXPECT_EQ(music.position(), 0.2);
  EXPECT_EQ(music.length(), 0.2);
  EXPECT_TRUE(music.isPlaying());
  EXPECT_EQ(playingForEditor(music), 1);
  // The editor moves back: the music plays on from there without a new play.
  double rowRate = 10.0;
  seekToRow(music, rowRate, 1);
  EXPECT_GE(music.position(), 0.1);
  EXPECT_TRUE(waitFor(0.15));
}

TEST_F(MusicTest, AFileThatIsNoSoundSaysWhy) {
  std::string path = dir.file("notes.txt");
  ASSERT_TRUE(runQuietly("echo 'la la la' > " + path));
  EXPECT_FALSE(music.initialize(44000, path));
  EXPECT_NE(music.lastError(), "");
  EXPECT_EQ(music.length(), 0.0) << "the silent clock has no end";
  music.play();
  EXPECT_TRUE(waitFor(0.05)) << "the silent clock runs";
}

} // namespace
