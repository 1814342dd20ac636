// The transport keys as the key callback passes them on, acting on the player's own music
// (the silent clock, paused, so every time is exact): Space, the beat and bar seeks, Home and
// the bar loop; then the same keys doing nothing while an editor is linked, and in release mode.
#include "live.h"
#include "loop.h"
#include "state.h"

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
    configurations.demo.release = false;
    configurations.tune.BPM = 120.0; // a beat is 0.5 s, a bar 2 s
    // No soundtrack: the layer's silent clock, paused at 0.
    audioForceSilentOutput(true);
    music = DezuDozore::Music();
    music.initialize(44100, "no-soundtrack.ogg");
    startLive();
  }
  void TearDown() override {
    stopLive();
    engine.sync().cleanUp();
    music.cleanUp();
    audioForceSilentOutput(false);
  }

  static void press(int key, int mods = 0) { handleKeyboard(nullptr, key, 0, GLFW_PRESS, mods); }
  static void at(double seconds) { music.seek(seconds); }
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
    EXPECT_DOUBLE_EQ(music.position(), c.to);
    EXPECT_FALSE(music.isPlaying());
  }
  // Held keys repeat nothing.
  at(4.0);
  handleKeyboard(nullptr, GLFW_KEY_RIGHT, 0, GLFW_REPEAT, 0);
  handleKeyboard(nullptr, GLFW_KEY_RIGHT, 0, GLFW_RELEASE, 0);
  EXPECT_DOUBLE_EQ(music.position(), 4.0);
}

TEST_F(TransportTest, SpacePlaysAndPauses) {
  at(3.0);
  press(GLFW_KEY_SPACE);
  EXPECT_TRUE(music.isPlaying());
  press(GLFW_KEY_SPACE);
  EXPECT_FALSE(music.isPlaying());
  const double stopped = music.position();
  EXPECT_GE(stopped, 3.0);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(music.position(), stopped);
}

TEST_F(TransportTest, LMarksALoopOfWholeBarsAndAThirdLClearsIt) {
  at(10.3); // in the bar from 10 s
  press(GLFW_KEY_L);
  at(13.1); // nearest bar line: 14 s
  beforeFrame();
  EXPECT_DOUBLE_EQ(music.position(), 13.1); // no end yet: nothing loops
  press(GLFW_KEY_L);
  at(13.9);
  beforeFrame();
  EXPECT_DOUBLE_EQ(music.position(), 13.9);
  at(14.0);
  beforeFrame();
  EXPECT_DOUBLE_EQ(music.position(), 10.0);
  at(20.0); // past the end by a seek: back too
  beforeFrame();
  EXPECT_DOUBLE_EQ(music.position(), 10.0);
  press(GLFW_KEY_L);
  at(15.0);
  beforeFrame();
  EXPECT_DOUBLE_EQ(music.position(), 15.0);
}

TEST_F(TransportTest, ASecondLEarlyInTheFirstBarStillLoopsOneBar) {
  at(6.0);
  press(GLFW_KEY_L);
  at(6.4);
  press(GLFW_KEY_L);
  at(8.0);
  beforeFrame();
  EXPECT_DOUBLE_EQ(music.position(), 6.0);
}

TEST_F(TransportTest, ALoopComesBackToItsFirstBarNotToTheEndOfTheOneBefore) {
  // At 130 BPM a bar is 1.846... s, and the sample frame nearest to the first bar line lies
  // just before it, in the bar before.
  stopLive();
  configurations.tune.BPM = 130.0;
  startLive();
  const double bar = 4 * 60.0 / 130.0;
  at(bar);
  ASSERT_LT(music.position(), bar) << "the case needs a bar line between two frames";
  uint32_t rate = 0;
  ASSERT_TRUE(audioStreamFormat(music.handle(), &rate, nullptr));
  at(bar + 0.1);
  press(GLFW_KEY_L);
  at(2 * bar + 0.1);
  press(GLFW_KEY_L);
  at(2 * bar + 0.2);
  beforeFrame();
  EXPECT_GE(music.position(), bar);
  EXPECT_LT(music.position() - bar, 1.0 / rate);
}

TEST_F(TransportTest, ReleaseModeHasNoTransportKeys) {
  configurations.demo.release = true;
  at(10.0);
  for (int key : {GLFW_KEY_SPACE, GLFW_KEY_RIGHT, GLFW_KEY_LEFT, GLFW_KEY_HOME, GLFW_KEY_L,
                  GLFW_KEY_L, GLFW_KEY_TAB}) {
    press(key);
    EXPECT_FALSE(liveKey(key, 0));
  }
  at(14.0);
  beforeFrame();
  EXPECT_DOUBLE_EQ(music.position(), 14.0);
  EXPECT_FALSE(music.isPlaying());
}

TEST_F(TransportTest, WhileAnEditorIsLinkedTheKeysDoNothing) {
  auto editor = std::make_unique<test_support::EditorPeer>();
  ASSERT_TRUE(editor->ok()) << editor->error();
  engine.sync().initialize(configurations.tune.BPM, 8);
  engine.sync().connectPlayer("127.0.0.1", editor->port());
  // The link comes up during the following updates.
  ASSERT_TRUE(test_support::waitUntil([&] {
    engine.sync().update(0.0);
    return engine.sync().editorLinked();
  }));
  ASSERT_TRUE(editor->waitLinked());

  at(10.3);
  press(GLFW_KEY_L); // refused: no loop is started
  for (int key : {GLFW_KEY_SPACE, GLFW_KEY_RIGHT, GLFW_KEY_LEFT, GLFW_KEY_HOME}) {
    SCOPED_TRACE(key);
    press(key);
    press(key, GLFW_MOD_SHIFT);
    EXPECT_DOUBLE_EQ(music.position(), 10.3);
    EXPECT_FALSE(music.isPlaying());
  }
  EXPECT_TRUE(liveKey(GLFW_KEY_TAB, 0)); // the overlay is no transport key

  // Once the editor is gone the keys work again; the refused L started nothing.
  editor.reset();
  engine.sync().update(0.0);
  ASSERT_FALSE(engine.sync().editorLinked());
  press(GLFW_KEY_RIGHT);
  EXPECT_DOUBLE_EQ(music.position(), 10.8);
  press(GLFW_KEY_L);
  press(GLFW_KEY_L);
  at(100.0);
  beforeFrame();
  EXPECT_DOUBLE_EQ(music.position(), 10.0);
}

} // namespace
