// The transport keys as the key callback passes them on, acting on the player's own music
// (the silent clock, paused, so every time is exact): Space, the beat and bar seeks, Home and
// the bar loop; then the same keys doing nothing while an editor is linked, and in release mode.
#include "live.h"
#include "loop.h"
#include "player.h"

#include "audio/audio.h"
#include "editor_peer.h"
#include "wait.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

class TransportTest : public testing::Test {
protected:
  void SetUp() override {
    player.configuration.demo.release = false;
    player.configuration.tune.BPM = 120.0; // a beat is 0.5 s, a bar 2 s
    // No soundtrack: the layer's silent clock, paused at 0.
    audioForceSilentOutput(true);
    player.music.initialize(44100, "no-soundtrack.ogg");
    startLive(player);
  }
  void TearDown() override {
    stopLive(player);
    player.engine.sync().cleanUp();
    player.music.cleanUp();
    audioForceSilentOutput(false);
  }

  void press(int key, int mods = 0) { playerKey(player, key, GLFW_PRESS, mods); }
  void at(double seconds) { player.music.seek(seconds); }

  Player player; // with no window: the keys as its callback passes them on
};

TEST_F(TransportTest, KeysMoveTheTimeByBeatsAndBars) {
  const struct {
    double from;
    int key, mods;
    double to;
  } cases[] = {
      {10.0, GLFW_KEY_RIGHT, 0, 10.5},
      {10.0, GLFW_KEY_LEFT, 0, 9.5},
      {10.0, GLFW_KEY_RIGHT, GLFW_MOD_SHIFT, 12.0},
      {10.0, GLFW_KEY_LEFT, GLFW_MOD_SHIFT, 8.0},
      {10.25, GLFW_KEY_RIGHT, GLFW_MOD_CONTROL, 10.75}, // only Shift makes a bar
      {0.3, GLFW_KEY_LEFT, 0, 0.0},                     // not before the start
      {1.0, GLFW_KEY_LEFT, GLFW_MOD_SHIFT, 0.0},
      {37.7, GLFW_KEY_HOME, 0, 0.0},
      {37.7, GLFW_KEY_HOME, GLFW_MOD_SHIFT, 0.0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " key " + std::to_string(c.key) + " mods " +
                 std::to_string(c.mods));
    at(c.from);
    press(c.key, c.mods);
    EXPECT_DOUBLE_EQ(player.music.position(), c.to);
    EXPECT_FALSE(player.music.isPlaying());
  }
  // Held keys repeat nothing.
  at(4.0);
  playerKey(player, GLFW_KEY_RIGHT, GLFW_REPEAT, 0);
  playerKey(player, GLFW_KEY_RIGHT, GLFW_RELEASE, 0);
  EXPECT_DOUBLE_EQ(player.music.position(), 4.0);
}

TEST_F(TransportTest, SpacePlaysAndPauses) {
  at(3.0);
  press(GLFW_KEY_SPACE);
  EXPECT_TRUE(player.music.isPlaying());
  press(GLFW_KEY_SPACE);
  EXPECT_FALSE(player.music.isPlaying());
  const double stopped = player.music.position();
  EXPECT_GE(stopped, 3.0);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(player.music.position(), stopped);
}

TEST_F(TransportTest, LMarksALoopOfWholeBarsAndAThirdLClearsIt) {
  at(10.3); // in the bar from 10 s
  press(GLFW_KEY_L);
  at(13.1); // nearest bar line: 14 s
  beforeFrame(player);
  EXPECT_DOUBLE_EQ(player.music.position(), 13.1); // no end yet: nothing loops
  press(GLFW_KEY_L);
  at(13.9);
  beforeFrame(player);
  EXPECT_DOUBLE_EQ(player.music.position(), 13.9);
  at(14.0);
  beforeFrame(player);
  EXPECT_DOUBLE_EQ(player.music.position(), 10.0);
  at(20.0); // past the end by a seek: back too
  beforeFrame(player);
  EXPECT_DOUBLE_EQ(player.music.position(), 10.0);
  press(GLFW_KEY_L);
  at(15.0);
  beforeFrame(player);
  EXPECT_DOUBLE_EQ(player.music.position(), 15.0);
}

TEST_F(TransportTest, ASecondLEarlyInTheFirstBarStillLoopsOneBar) {
  at(6.0);
  press(GLFW_KEY_L);
  at(6.4);
  press(GLFW_KEY_L);
  at(8.0);
  beforeFrame(player);
  EXPECT_DOUBLE_EQ(player.music.position(), 6.0);
}

TEST_F(TransportTest, ALoopComesBackToItsFirstBarNotToTheEndOfTheOneBefore) {
  // At 130 BPM a bar is 1.846... s, and the sample frame nearest to the first bar line lies
  // just before it, in the bar before.
  stopLive(player);
  player.configuration.tune.BPM = 130.0;
  startLive(player);
  const double bar = 4 * 60.0 / 130.0;
  at(bar);
  ASSERT_LT(player.music.position(), bar) << "the case needs a bar line between two frames";
  uint32_t rate = 0;
  ASSERT_TRUE(audioStreamFormat(player.music.handle(), &rate, nullptr));
  at(bar + 0.1);
  press(GLFW_KEY_L);
  at(2 * bar + 0.1);
  press(GLFW_KEY_L);
  at(2 * bar + 0.2);
  beforeFrame(player);
  EXPECT_GE(player.music.position(), bar);
  EXPECT_LT(player.music.position() - bar, 1.0 / rate);
}

TEST_F(TransportTest, ReleaseModeHasNoTransportKeys) {
  player.configuration.demo.release = true;
  at(10.0);
  for (int key : {GLFW_KEY_SPACE, GLFW_KEY_RIGHT, GLFW_KEY_LEFT, GLFW_KEY_HOME, GLFW_KEY_L,
                  GLFW_KEY_L, GLFW_KEY_TAB}) {
    press(key);
    EXPECT_FALSE(liveKey(player, key, 0));
  }
  at(14.0);
  beforeFrame(player);
  EXPECT_DOUBLE_EQ(player.music.position(), 14.0);
  EXPECT_FALSE(player.music.isPlaying());
}

TEST_F(TransportTest, WhileAnEditorIsLinkedTheKeysDoNothing) {
  auto editor = std::make_unique<test_support::EditorPeer>();
  ASSERT_TRUE(editor->ok()) << editor->error();
  player.engine.sync().initialize(player.configuration.tune.BPM, 8);
  player.engine.sync().connectPlayer("127.0.0.1", editor->port());
  // The link comes up during the following updates.
  ASSERT_TRUE(test_support::waitUntil([&] {
    player.engine.sync().update(0.0);
    return player.engine.sync().editorLinked();
  }));
  ASSERT_TRUE(editor->waitLinked());

  at(10.3);
  press(GLFW_KEY_L); // refused: no loop is started
  for (int key : {GLFW_KEY_SPACE, GLFW_KEY_RIGHT, GLFW_KEY_LEFT, GLFW_KEY_HOME}) {
    SCOPED_TRACE(key);
    press(key);
    press(key, GLFW_MOD_SHIFT);
    EXPECT_DOUBLE_EQ(player.music.position(), 10.3);
    EXPECT_FALSE(player.music.isPlaying());
  }
  EXPECT_TRUE(liveKey(player, GLFW_KEY_TAB, 0)); // the overlay is no transport key

  // Once the editor is gone the keys work again; the refused L started nothing.
  editor.reset();
  player.engine.sync().update(0.0);
  ASSERT_FALSE(player.engine.sync().editorLinked());
  press(GLFW_KEY_RIGHT);
  EXPECT_DOUBLE_EQ(player.music.position(), 10.8);
  press(GLFW_KEY_L);
  press(GLFW_KEY_L);
  at(100.0);
  beforeFrame(player);
  EXPECT_DOUBLE_EQ(player.music.position(), 10.0);
}

} // namespace
