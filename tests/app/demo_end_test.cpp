// The soundtrack's end as `demo`/`end` asks: the decision as a table, then the real player on
// a private X server with a soundtrack of 1.5 s: "quit" ends it by itself with status 0 once
// the music has played, "loop" shows the start's picture again after the end's.
#include "demo_end.h"

#include "player_process.h"
#include "private_network_environment.h"
#include "sound_files.h"
#include "virtual_display.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using namespace std::chrono_literals;
using DezuDozore::DemoEnd;

TEST(DemoEnd, OnlyAPlayingSoundtrackAtItsEndEndsOrRestarts) {
  const struct {
    const char *what;
    DemoEnd end;
    bool playing;
    double position, length;
    bool editorLinked;
    EndAction action;
  } cases[] = {
      {"quit at the end", DemoEnd::Quit, true, 24.0, 24.0, false, EndAction::Quit},
      {"loop at the end", DemoEnd::Loop, true, 24.0, 24.0, false, EndAction::Restart},
      {"no end asked for", DemoEnd::KeepGoing, true, 24.0, 24.0, false, EndAction::None},
      {"a frame before the end", DemoEnd::Quit, true, 23.99, 24.0, false, EndAction::None},
      {"paused at the end", DemoEnd::Quit, false, 24.0, 24.0, false, EndAction::None},
      {"the editor has the transport", DemoEnd::Loop, true, 24.0, 24.0, true, EndAction::None},
      {"no soundtrack: the silent clock", DemoEnd::Quit, true, 30.0, 0.0, false, EndAction::None},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(endAction(c.end, c.playing, c.position, c.length, c.editorLinked), c.action);
  }
}

const char *const TITLE = "e2e : the end";

// Green for the first half second, red after it.
const char *const FRAGMENT = "#version 330 core\n"
                             "uniform float time;\n"
                             "out vec4 colour;\n"
                             "void main() {\n"
                             "  colour = time < 0.5 ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0);\n"
                             "}\n";

class DemoEndToEnd : public testing::Test {
protected:
  void start(const char *end) {
    ASSERT_TRUE(display.ok()) << display.error();
    display.shareWithChildren();
    ASSERT_TRUE(writeWav(dir.file("tune.wav"), chirp(44100 * 3 / 2, 2, 44100), 2, 44100));
    const auto configuration = [end](bool release) {
      return std::string("{\"demo\": {\"release\": ") + (release ? "true" : "false") +
             ", \"group\": \"e2e\", \"name\": \"the end\", \"end\": \"" + end + "\"},\n"
             " \"screen\": {\"width\": 64, \"height\": 48},\n"
             " \"music\": {\"file\": \"tune.wav\", \"frequency\": 44100},\n"
             " \"sync\": {\"host\": \"127.0.0.1\"},\n"
             " \"shaders\": {\"vertex\": \"quad.vert\", \"fragment\": \"f.frag\",\n"
             "               \"majorVersion\": 3, \"minorVersion\": 3}}\n";
    };
    ASSERT_TRUE(player_test::writeQuadDemo(dir, configuration, "f.frag", FRAGMENT));
  }

  // Waits until the window's centre shows `colour` (within 3), for at most `limit`.
  bool shows(unsigned long window, display_test::Rgb colour, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      const std::vector<display_test::Rgb> seen = display.pixels(window, {{{32, 24}}});
      if (seen.size() == 1 && std::abs(seen[0][0] - colour[0]) <= 3 &&
          std::abs(seen[0][1] - colour[1]) <= 3 && std::abs(seen[0][2] - colour[2]) <= 3)
        return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  display_test::VirtualDisplay display{320, 240};
  player_test::TempDir dir;
};

TEST_F(DemoEndToEnd, QuitEndsThePlayerWithStatusZeroOnceTheSoundtrackHasPlayed) {
  start("quit");
  for (bool release : {false, true}) {
    SCOPED_TRACE(release ? "release mode" : "authoring mode");
    player_test::Options options;
    if (release)
      options.args = {"release.json"};
    options.deadline = 30s; // nothing closes the window: the player must end by itself
    const auto started = std::chrono::steady_clock::now();
    const player_test::PlayerRun run = player_test::runPlayer(dir, options);
    ASSERT_TRUE(run.exited) << "still running 30 s after a soundtrack of 1.5 s\n" << run.err;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1500ms) << "ended before the music";
    if (release) {
      EXPECT_EQ(run.out + run.err, "");
    }
  }
}

TEST_F(DemoEndToEnd, LoopShowsTheStartAgainAfterTheEnd) {
  start("loop");
  player_test::Options options;
  options.whileRunning = [&](int) {
    const unsigned long window = display.waitForWindow(TITLE, 15s);
    ASSERT_NE(window, 0u) << "no window";
    // Each wait is bounded by several rounds of the 1.5 s soundtrack.
    ASSERT_TRUE(shows(window, {255, 0, 0}, 10s)) << "never past the first half second";
    EXPECT_TRUE(shows(window, {0, 255, 0}, 10s)) << "the start never came back";
    EXPECT_TRUE(shows(window, {255, 0, 0}, 10s)) << "the second round does not play on";
    player_test::shell("xdotool key --window " + std::to_string(window) + " Escape");
  };
  const player_test::PlayerRun run = player_test::runPlayer(dir, options);
  EXPECT_TRUE(run.exited) << run.err;
  EXPECT_EQ(run.status, 0) << run.err;
}

// The player calls port 1338 in authoring mode: a private network keeps others off it.
testing::Environment *const privateNetwork = test_support::runInPrivateNetwork();

} // namespace
