// A session survives a frame that never ends, end to end: the real player on a private X
// server. A shader that draws fine until a sync track moves its loop bound out of reach gets
// stuck in the driver; Escape (from xdotool) or a window manager's close still ends the player,
// which says why.
#include "endless_frames.h"
#include "player_process.h"
#include "private_network_environment.h"
#include "track_file.h"
#include "virtual_display.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include <sys/stat.h>

using namespace std::chrono_literals;
using display_test::Rgb;
using display_test::VirtualDisplay;

namespace {

const char *const TITLE = "guard : stuck";

const char *const CONFIGURATION = R"({
  "demo": {"release": false, "group": "guard", "name": "stuck"},
  "screen": {"width": 320, "height": 180},
  "music": {"file": "", "BPM": 120},
  "sync": {"host": "127.0.0.1", "RPB": 8},
  "shaders": {"vertex": "shaders/quad.vert", "fragment": "shaders/picture.frag",
              "majorVersion": 3, "minorVersion": 3},
  "tracks": [{"type": "float1", "name": {"variable": "bound", "track": "bound"}}]
})";

// The track `bound` gives the loop's rounds.
const char *const FRAGMENT = test_support::BOUNDED_FRAGMENT;

// Waits until a line of the player's console satisfies `wanted`.
bool stderrLine(const player_test::TempDir &dir, const std::function<bool(const std::string &)> &wanted,
                std::chrono::seconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    for (const std::string &line : player_test::lines(player_test::readFile(dir.file(".stderr"))))
      if (wanted(line))
        return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

bool stderrHas(const player_test::TempDir &dir, const std::string &text,
               std::chrono::seconds timeout) {
  return stderrLine(
      dir, [&](const std::string &line) { return line.find(text) != std::string::npos; }, timeout);
}

// The console's refusal of a save whose frame never ends, naming `file`. The limit it names is
// 2 s, or more where the player's own frames are slow (a busy machine).
bool isRefusal(const std::string &line, const std::string &file) {
  const std::string head = "[ERROR]: " + file + ": a frame did not finish within ";
  const std::string tail = " s (an endless loop?)";
  return line.size() > head.size() + tail.size() && line.compare(0, head.size(), head) == 0 &&
         line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
}

// Waits until the player's console refuses a save of `file`.
bool refusalShown(const player_test::TempDir &dir, const std::string &file,
                  std::chrono::seconds timeout) {
  return stderrLine(dir, [&](const std::string &line) { return isRefusal(line, file); }, timeout);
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
      const std::vector<Rgb> px = display.pixels(window, {{{160, 90}}});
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
    // One round for the first second (16 rows), then out of reach.
    ASSERT_TRUE(test_support::writeTrackFile(dir.file("sync_bound.track"),
                                             {{0, 1.0f, 0}, {16, 3.0e38f, 0}}));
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
    EXPECT_EQ(run.status, 0) << "the author asked to quit";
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

// A picture of one colour: `rgb` as three GLSL floats.
std::string solid(const std::string &rgb) {
  return "#version 330 core\nout vec4 colour;\nvoid main() {\n  colour = vec4(" + rgb +
         ", 1.0);\n}\n";
}

const char *const NEVER_ENDS = test_support::ENDLESS_FRAGMENT;

// The player ended on Escape, and every save was tried rather than used untried.
void expectEndedAfterTrials(const player_test::PlayerRun &run) {
  EXPECT_TRUE(run.exited) << "killed at the deadline";
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("frame trial:"), std::string::npos) << "tried, not used untried\n"
                                                             << run.err;
}

TEST_F(GuardEndToEnd, ASaveThatNeverFinishesAFrameIsRefusedAndTheSessionGoesOn) {
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xdotool is not installed";
  // Wide enough that the refusal's panel leaves the bottom rows of the picture free.
  std::string configuration = CONFIGURATION;
  const std::string size = "\"width\": 320, \"height\": 180";
  configuration.replace(configuration.find(size), size.size(), "\"width\": 320, \"height\": 200");
  ASSERT_TRUE(dir.write("configuration.json", configuration));
  ASSERT_TRUE(dir.write("shaders/picture.frag", solid("0.2, 0.8, 0.4")));
  const auto pixel = [&](unsigned long window, int x, int y) {
    const std::vector<Rgb> px = display.pixels(window, {{{x, y}}});
    return px.size() == 1 ? px[0] : Rgb{-1, -1, -1};
  };
  const auto near = [](const Rgb &seen, const Rgb &expected) {
    for (int c = 0; c < 3; ++c)
      if (std::abs(seen[size_t(c)] - expected[size_t(c)]) > 3)
        return false;
    return true;
  };
  const auto waitFor = [&](const std::function<bool()> &done) {
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
      if (done())
        return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  };
  const Rgb first{51, 204, 102}, second{204, 51, 153}, third{51, 102, 204};
  const std::string refused = "shaders/picture.frag"; // the file the refusal names
  std::chrono::steady_clock::time_point escaped{}, sent{};
  player_test::Options options;
  // Counted from the Escape's sending: a player still running this long after it (a close
  // over the bound, as seen on a busy core) is killed with its threads' stacks in what it
  // printed.
  options.deadline = 15s;
  options.alsoStacksOf = display.serverProcess();
  options.whileRunning = [&](int player) {
    // Where the player and the X server stand, for a picture that did not come.
    const auto stacks = [&] {
      return player_test::stacksOf(player, "the player's threads") +
             player_test::stacksOf(display.serverProcess(), "the X server's threads");
    };
    const unsigned long window = display.waitForWindow(TITLE, 20s);
    ASSERT_NE(window, 0u) << "no window";
    ASSERT_TRUE(waitFor([&] { return near(pixel(window, 300, 5), first); }));

    // The endless save is refused: the console says so, the last good picture stays with the
    // reason over its top-left corner.
    ASSERT_TRUE(dir.write("shaders/picture.frag", NEVER_ENDS));
    ASSERT_TRUE(refusalShown(dir, refused, 60s)) << player_test::readFile(dir.file(".stderr"));
    EXPECT_TRUE(waitFor([&] {
      return near(pixel(window, 300, 5), first) && pixel(window, 2, 198)[1] < 100;
    })) << "the last good picture with the panel";

    // The next good save is shown, the panel gone.
    ASSERT_TRUE(dir.write("shaders/picture.frag", solid("0.8, 0.2, 0.6")));
    const bool secondShown = waitFor([&] {
      return near(pixel(window, 300, 5), second) && near(pixel(window, 2, 198), second);
    });
    EXPECT_TRUE(secondShown) << "the good save after it"
                             << (secondShown ? std::string() : stacks());
    // And the one after that, tried by the child that tried the last.
    ASSERT_TRUE(dir.write("shaders/picture.frag", solid("0.2, 0.4, 0.8")));
    EXPECT_TRUE(waitFor([&] { return near(pixel(window, 300, 5), third); }))
        << "a second good save in a row";
    escaped = std::chrono::steady_clock::now();
    player_test::pressEscape(std::to_string(window));
    sent = std::chrono::steady_clock::now();
  };
  const player_test::PlayerRun run = player_test::runPlayer(dir, options);
  EXPECT_TRUE(run.exited) << "killed at the deadline";
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_LT(std::chrono::steady_clock::now() - escaped, 15s)
      << "sending the Escape took "
      << std::chrono::duration_cast<std::chrono::milliseconds>(sent - escaped).count() << " ms\n"
      << run.out << run.err;
  int refusals = 0, rebuilt = 0;
  for (const std::string &line : player_test::lines(run.err))
    refusals += isRefusal(line, refused);
  for (const std::string &line : player_test::lines(run.out))
    rebuilt += line == "[INFO]: shaders rebuilt after a save";
  EXPECT_EQ(refusals, 1) << run.err;
  EXPECT_EQ(rebuilt, 2) << run.out;
}

TEST_F(GuardEndToEnd, AShadertoySaveIsTriedAsItIsBuilt) {
  // Tried as written, such a source would not compile in the trial and its frame would be used
  // untried: the endless one would hold the player.
  const std::string refused = "shaders/picture.frag"; // the file the refusal names
  ASSERT_TRUE(dir.write("shaders/picture.frag", solid("0.2, 0.8, 0.4")));
  player_test::Options options;
  options.deadline = 120s;
  options.whileRunning = [&](int) {
    const unsigned long window = display.waitForWindow(TITLE, 20s);
    ASSERT_NE(window, 0u) << "no window";
    ASSERT_TRUE(showsPicture(window));
    ASSERT_TRUE(dir.write("shaders/picture.frag", test_support::ENDLESS_MAIN_IMAGE));
    ASSERT_TRUE(refusalShown(dir, refused, 60s)) << player_test::readFile(dir.file(".stderr"));
    ASSERT_TRUE(dir.write("shaders/picture.frag",
                          "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
                          "  fragColor = vec4(0.8, 0.2, 0.6, 1.0);\n"
                          "}\n"));
    const auto end = std::chrono::steady_clock::now() + 30s;
    bool shown = false;
    while (!shown && std::chrono::steady_clock::now() < end) {
      const std::vector<Rgb> px = display.pixels(window, {{{160, 170}}});
      shown = px.size() == 1 && std::abs(px[0][0] - 204) <= 3 && std::abs(px[0][1] - 51) <= 3;
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(shown) << "the good Shadertoy save";
    player_test::pressEscape(std::to_string(window));
  };
  const player_test::PlayerRun run = player_test::runPlayer(dir, options);
  expectEndedAfterTrials(run);
}

// A demo with a render pass whose output the picture shows: a pass that never finishes its
// frame is refused naming the pass's file, the last picture stays, and the pass's next good save
// is shown.
TEST_F(GuardEndToEnd, APassThatNeverFinishesIsRefusedNamingItsFile) {
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xdotool is not installed";
  // Tall enough that the refusal's panel, which covers the window from the top, leaves the
  // bottom rows of the picture free, where it is read.
  std::string configuration = CONFIGURATION;
  const std::string size = "\"width\": 320, \"height\": 180";
  configuration.replace(configuration.find(size), size.size(), "\"width\": 320, \"height\": 240");
  const std::string shaders = "\"minorVersion\": 3";
  configuration.replace(configuration.find(shaders), shaders.size(),
                        "\"minorVersion\": 3,\n              \"passes\": [{\"name\": \"glow\", "
                        "\"fragment\": \"shaders/glow.frag\", "
                        "\"format\": \"rgba8\"}]");
  ASSERT_TRUE(dir.write("configuration.json", configuration));
  ASSERT_TRUE(dir.write("shaders/picture.frag",
                        "#version 330 core\nuniform sampler2D glow;\nout vec4 colour;\n"
                        "void main() { colour = texture(glow, vec2(0.5)); }\n"));
  ASSERT_TRUE(dir.write("shaders/glow.frag", solid("0.2, 0.8, 0.4")));
  const std::string refused = "shaders/glow.frag"; // the file the refusal names
  Rgb seen{-1, -1, -1}; // the last colour the picture showed
  const auto shows = [&](unsigned long window, int red, int green) {
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
      const std::vector<Rgb> px = display.pixels(window, {{{300, 5}}});
      if (px.size() == 1)
        seen = px[0];
      if (px.size() == 1 && std::abs(px[0][0] - red) <= 3 && std::abs(px[0][1] - green) <= 3)
        return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  };
  player_test::Options options;
  options.deadline = 120s;
  options.whileRunning = [&](int player) {
    const unsigned long window = display.waitForWindow(TITLE, 20s);
    ASSERT_NE(window, 0u) << "no window";
    ASSERT_TRUE(shows(window, 51, 204)) << "the pass's picture";
    ASSERT_TRUE(dir.write("shaders/glow.frag", NEVER_ENDS));
    ASSERT_TRUE(refusalShown(dir, refused, 60s)) << player_test::readFile(dir.file(".stderr"));
    const bool lastShown = shows(window, 51, 204);
    EXPECT_TRUE(lastShown) << "the last good picture goes on; seen " << seen[0] << " "
                           << seen[1] << " " << seen[2] << "\n"
                           << (lastShown ? std::string()
                                         : player_test::readFile(dir.file(".stderr")) +
                                               player_test::stacksOf(player, "the player's threads"));
    ASSERT_TRUE(dir.write("shaders/glow.frag", solid("0.8, 0.2, 0.6")));
    EXPECT_TRUE(shows(window, 204, 51)) << "the pass's good save";
    player_test::pressEscape(std::to_string(window));
  };
  const player_test::PlayerRun run = player_test::runPlayer(dir, options);
  expectEndedAfterTrials(run);
  EXPECT_EQ(run.err.find("shaders/picture.frag: a frame"), std::string::npos) << run.err;
}

} // namespace

// The player looks for its editor on port 1338: a private network keeps others off it.
testing::Environment *const privateNetwork = test_support::runInPrivateNetwork();
