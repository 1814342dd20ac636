// A session survives a frame that never ends, end to end: the real player on a private X
// server. A shader that draws fine until a sync track moves its loop bound out of reach gets
// stuck in the driver; Escape (from xdotool) or a window manager's close still ends the player,
// which says why.
#include "player_process.h"
#include "private_network_environment.h"
#include "track_file.h"
#include "virtual_display.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <sys/stat.h>

using namespace std::chrono_literals;
using display_test::Rgb;
using display_test::VirtualDisplay;

namespace {

const char *const TITLE = "guard : stuck";

const char *const CONFIGURATION = R"({
  "demo": {"release": false, "group": "guard", "name": "stuck"},
  "screen": {"width": 160, "height": 90},
  "music": {"file": "", "BPM": 120},
  "sync": {"host": "127.0.0.1", "RPB": 8},
  "shaders": {"vertex": "shaders/quad.vert", "fragment": "shaders/picture.frag",
              "majorVersion": 3, "minorVersion": 3},
  "tracks": [{"type": "float1", "name": {"variable": "bound", "track": "bound"}}]
})";

// The track's value squared rounds; a float counter stops growing at 2^24, so a bound beyond
// that is never reached (and a loop in a loop outlasts drivers that cut a loop off after
// 65535 rounds). `acc` reaches the colour, so the loops cannot be left out.
const char *const FRAGMENT =
    "#version 330 core\n"
    "uniform float time;\n"
    "uniform float bound;\n"
    "out vec4 colour;\n"
    "void main() {\n"
    "  float acc = 0.0;\n"
    "  for (float i = 0.0; i < bound; i += 1.0)\n"
    "    for (float j = 0.0; j < bound; j += 1.0) acc += sin(acc + time);\n"
    "  colour = vec4(0.2, 0.8, 0.4 + step(1.0e30, acc), 1.0);\n"
    "}\n";

bool stderrHas(const player_test::TempDir &dir, const std::string &text,
               std::chrono::seconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (player_test::readFile(dir.file(".stderr")).find(text) != std::string::npos)
      return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

class GuardEndToEnd : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(display.ok()) << display.error();
    display.shareWithChildren();
    ASSERT_EQ(mkdir(dir.file("shaders").c_str(), 0755), 0);
    ASSERT_TRUE(dir.write("configuration.json", CONFIGURATION));
    ASSERT_TRUE(dir.write("shaders/quad.vert", player_test::QUAD_VERTEX_SHADER));
    ASSERT_TRUE(dir.write("shaders/picture.frag", FRAGMENT));
  }

  bool showsPicture(unsigned long window) const {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
      const std::vector<Rgb> px = display.pixels(window, {{{80, 45}}});
      if (px.size() == 1 && std::abs(px[0][1] - 204) <= 3)
        return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  VirtualDisplay display{320, 240};
  player_test::TempDir dir;
};

TEST_F(GuardEndToEnd, AFrameStuckByATrackStillEndsOnEscapeOrClose) {
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xdotool is not installed";
  const struct {
    const char *how;
    const char *said;
  } cases[] = {{"Escape", "Escape was pressed"}, {"close", "the window was closed"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.how);
    // Ten steps for the first second (16 rows), then out of reach.
    ASSERT_TRUE(test_support::writeTrackFile(dir.file("sync_bound.track"),
                                             {{0, 10.0f, 0}, {16, 3.0e38f, 0}}));
    std::chrono::steady_clock::time_point asked{};
    player_test::Options options;
    options.deadline = 90s;
    options.whileRunning = [&](int) {
      const unsigned long window = display.waitForWindow(TITLE, 20s);
      ASSERT_NE(window, 0u) << "no window";
      ASSERT_TRUE(showsPicture(window)) << "the picture before the track moves the bound";
      ASSERT_TRUE(stderrHas(dir, "a frame has not finished for", 30s))
          << player_test::readFile(dir.file(".stderr"));
      asked = std::chrono::steady_clock::now();
      if (std::string(c.how) == "Escape")
        player_test::pressEscape(std::to_string(window));
      else
        ASSERT_TRUE(display.requestClose(window));
    };
    const player_test::PlayerRun run = player_test::runPlayer(dir, options);
    const auto took = std::chrono::steady_clock::now() - asked;
    EXPECT_TRUE(run.exited) << "killed at the deadline";
    EXPECT_EQ(run.status, 1);
    // The goal is within a second; the bound allows a loaded machine, whose cores the stuck
    // frame keeps busy.
    EXPECT_LT(took, 15s);
    const std::string expected = "; " + std::string(c.said) + ", so the player ends";
    bool said = false;
    for (const std::string &line : player_test::lines(run.err))
      said = said || (line.rfind("[ERROR]: a frame has not finished for ", 0) == 0 &&
                      line.size() > expected.size() &&
                      line.compare(line.size() - expected.size(), expected.size(), expected) == 0);
    EXPECT_TRUE(said) << run.err;
  }
}

} // namespace

// The player looks for its editor on port 1338: a private network keeps others off it.
testing::Environment *const privateNetwork = test_support::runInPrivateNetwork();
