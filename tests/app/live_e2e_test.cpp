// Live authoring end to end: the real player on a private X server, in authoring mode on the
// silent clock. Its shader file is saved by renaming a new file over it, broken and mended,
// and keys are sent by xdotool; the window's pixels tell what each frame showed: the red of
// the saved text, and the frame time as green (a tenth of a second per step).
#include "player_process.h"
#include "private_network_environment.h"
#include "virtual_display.h"

#include "shader_saves.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include <sys/stat.h>

using namespace std::chrono_literals;
using display_test::Rgb;
using display_test::VirtualDisplay;
using save_test::Save;

namespace {

const char *const TITLE = "live : authoring";
const int TOLERANCE = 3;

const char *const CONFIGURATION = R"({
  "demo": {"release": false, "group": "live", "name": "authoring"},
  "screen": {"width": 320, "height": 200},
  "music": {"file": "no-such-music.ogg", "BPM": 120},
  "sync": {"host": "127.0.0.1"},
  "shaders": {"vertex": "shaders/quad.vert", "fragment": "shaders/picture.frag",
              "majorVersion": 3, "minorVersion": 3}
})";

const char *const FRAGMENT = "#version 330 core\n"
                             "uniform float time;\n"
                             "out vec4 colour;\n"
                             "void main() {\n"
                             "  colour = vec4(0.2, floor(time * 10.0) / 255.0, 1.0, 1.0);\n"
                             "}\n";

bool near(int seen, double expected) { return std::abs(seen - int(std::lround(expected * 255))) <= TOLERANCE; }

class LiveEndToEnd : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(display.ok()) << display.error();
    display.shareWithChildren();
    ASSERT_EQ(mkdir(dir.file("shaders").c_str(), 0755), 0);
    dir.write("configuration.json", CONFIGURATION);
    dir.write("shaders/quad.vert", player_test::QUAD_VERTEX_SHADER);
    dir.write("shaders/picture.frag", FRAGMENT);
  }

  // A pixel in the bottom-right corner, away from both panels (the error panel wraps its
  // lines down from the top, the overlay is off), and one in the top-left corner.
  bool read(Rgb &middle, Rgb &corner) const {
    const auto px = display.pixels(window, {{{316, 3}}, {{3, 196}}});
    if (px.size() != 2)
      return false;
    middle = px[0];
    corner = px[1];
    return true;
  }

  bool waitFor(const std::function<bool(const Rgb &, const Rgb &)> &done,
               std::chrono::seconds timeout = 10s) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    Rgb middle{}, corner{};
    while (std::chrono::steady_clock::now() < end) {
      if (read(middle, corner) && done(middle, corner))
        return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  void key(const std::string &keys) const {
    // The window may be gone by the key's release (Escape): xdotool's complaint is no news.
    player_test::shell("xdotool key --window " + std::to_string(window) + " " + keys +
                       " >/dev/null 2>&1");
  }

  // The frame time in tenths of a second once it stands still (paused) at `tenths`.
  bool timeIs(int tenths) const {
    return waitFor([&](const Rgb &m, const Rgb &) { return std::abs(m[1] - tenths) <= 1; });
  }

  bool save(const std::string &from, const std::string &to) const {
    return save_test::save(Save::TempRename, dir.file("shaders/picture.frag"), from, to);
  }

  VirtualDisplay display{480, 320};
  player_test::TempDir dir;
  unsigned long window = 0;
};

TEST_F(LiveEndToEnd, SavesRebuildAFailedSaveShowsWhyAndKeysMoveTheTime) {
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xdotool is not installed";
  player_test::Options options;
  options.deadline = 90s;
  options.alsoStacksOf = display.serverProcess();
  options.whileRunning = [&](int pid) {
    window = display.waitForWindow(TITLE, 15s);
    ASSERT_NE(window, 0u) << "no window";
    ASSERT_TRUE(waitFor([](const Rgb &m, const Rgb &) { return near(m[0], 0.2) && m[2] > 250; }));

    // A save shows in the picture.
    ASSERT_TRUE(save("vec4(0.2,", "vec4(0.8,"));
    EXPECT_TRUE(waitFor([](const Rgb &m, const Rgb &) { return near(m[0], 0.8); }))
        << "the save did not show";

    // A broken save: the console says why, the picture stays, the panel covers the corner.
    ASSERT_TRUE(save("vec4(0.8,", "vec4(0.8;"));
    const auto told = std::chrono::steady_clock::now() + 10s;
    while (player_test::readFile(dir.file(".stderr")).find("compile error") == std::string::npos &&
           std::chrono::steady_clock::now() < told)
      std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(waitFor([](const Rgb &m, const Rgb &c) {
      return near(m[0], 0.8) && m[2] > 250 && c[2] < 100;
    })) << "no panel over the last good picture";

    // Mended: the new picture, no panel. It is tried in a child first, which on one busy core
    // took over 10 s (the player's stacks showed it waiting on the trial).
    ASSERT_TRUE(save("vec4(0.8;", "vec4(0.4,"));
    EXPECT_TRUE(waitFor([](const Rgb &m, const Rgb &c) {
      return near(m[0], 0.4) && near(c[0], 0.4) && c[2] > 250;
    }, 30s)) << "the mended save did not clear the panel"
        << player_test::stacksOf(pid, "the player's threads")
        << player_test::stacksOf(display.serverProcess(), "the X server's threads");

    // The transport: pause, back to the start, a beat (0.5 s) on, a bar (2 s) on, a beat back.
    key("space");
    key("Home");
    EXPECT_TRUE(timeIs(0)) << "Home";
    key("Right");
    EXPECT_TRUE(timeIs(5)) << "Right";
    key("shift+Right");
    EXPECT_TRUE(timeIs(25)) << "Shift+Right";
    key("Left");
    EXPECT_TRUE(timeIs(20)) << "Left";
    // Paused: the time stands still.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(timeIs(20)) << "paused";
    key("space");
    EXPECT_TRUE(waitFor([](const Rgb &m, const Rgb &) { return m[1] >= 25; })) << "playing";
    key("Escape");
  };
  const player_test::PlayerRun run = player_test::runPlayer(dir, options);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 0);
  int rebuilt = 0;
  for (const std::string &line : player_test::lines(run.out))
    rebuilt += line == "[INFO]: shaders rebuilt after a save";
  EXPECT_EQ(rebuilt, 2) << run.out;
  EXPECT_NE(run.err.find("[ERROR]: fragment shader compile error: "), std::string::npos) << run.err;
}

} // namespace

// The player looks for its editor on port 1338: a private network keeps others off it.
testing::Environment *const privateNetwork = test_support::runInPrivateNetwork();
