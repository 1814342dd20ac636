// The release runs: the example packed with the source tree's real players, unzipped into an
// empty directory on another path, plays full screen on a private X server in release mode in
// each player (the portable Linux one, and the Windows one under Wine in a prefix of the
// test's own): its picture appears and Escape ends it with status 0; and a packed demo that
// sets no end of its own ends by itself when its soundtrack does. A player that is not built
// (make portable, make windows) is skipped, and so is the Windows one without Wine.
#include "pack_support.h"
#include "virtual_display.h"
#include "wait.h"
#include "wine_prefix.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;
using namespace pack_test;
using player_test::TempDir;
using test_support::WinePrefix;

const std::string SOURCE = SHADER_SYSTEM_SOURCE_DIR;
const std::string PORTABLE = SOURCE + "/build-portable/shader-system";
const std::string WINDOWS = SOURCE + "/build-windows/shader-system.exe";

// One player of the release: where the source tree builds it, and how it is started from the
// unzipped folder (`program` is the players' name there, "tunnel-of-tiles").
struct Player {
  const char *what;
  const std::string &built;
  bool windows;
};

const Player PLAYERS[] = {{"the portable Linux player", PORTABLE, false},
                          {"the Windows player", WINDOWS, true}};

class PackPlayers : public testing::TestWithParam<Player> {
protected:
  void SetUp() override {
    const Player &player = GetParam();
    if (!fs::is_regular_file(player.built))
      GTEST_SKIP() << player.built << " is not built: run make "
                   << (player.windows ? "windows" : "portable");
    if (player.windows && WinePrefix::wine().empty())
      GTEST_SKIP() << "wine is not installed (scripts/install-deps installs it)";
    // The tree holds both players; the other one, when it is not built, is a stand-in that is
    // not run here.
    ASSERT_TRUE(tree.ok() && run.ok());
    for (const std::string &file : {PORTABLE, WINDOWS}) {
      const std::string place = tree.file(fs::relative(file, SOURCE).string());
      fs::create_directories(fs::path(place).parent_path());
      if (fs::is_regular_file(file))
        fs::copy_file(file, place);
      else
        ASSERT_TRUE(write(place, "stand-in"));
    }
  }

  void TearDown() override {
    if (prefix)
      WinePrefix::soundDevices(true);
  }

  // A private X server of this size for the players; for the Windows one, the Wine prefix
  // made on it: its server and desktop belong to the display that is there when it is made.
  void useDisplay(int width, int height) {
    display = std::make_unique<display_test::VirtualDisplay>(width, height);
    ASSERT_TRUE(display->ok()) << display->error();
    display->shareWithChildren();
    if (!GetParam().windows)
      return;
    prefix = std::make_unique<WinePrefix>();
    ASSERT_TRUE(prefix->ok()) << prefix->error();
    prefix->shareWithChildren();
    // No sound device: the players play on the silent clock.
    WinePrefix::soundDevices(false);
  }

  // Packs `demo` and unzips the release's folder into `run`.
  void packAndUnzip(const std::string &demo, const std::string &release) {
    TempDir out;
    const Ran packed = runPack(out.path(), "'" + demo + "' --source '" + tree.path() + "'");
    ASSERT_EQ(packed.status, 0) << packed.err;
    ASSERT_EQ(player_test::shell("cd '" + out.path() + "' && unzip -q '" + release +
                                 ".zip' && cp -a '" + release + "/.' '" + run.path() + "'"),
              0);
  }

  // The player named `program` in the unzipped folder, started there.
  player_test::Options start(const std::string &program) const {
    player_test::Options options;
    if (GetParam().windows) {
      options.executable = WinePrefix::wine();
      options.args = {program + ".exe"};
    } else {
      options.executable = run.file(program);
    }
    options.deadline = 60s;
    return options;
  }

  // The prefix ends (its programs and server) before the display it was made on.
  std::unique_ptr<display_test::VirtualDisplay> display;
  std::unique_ptr<WinePrefix> prefix;
  TempDir tree, run;
};

// "W x H at (X, Y), shown": the window's size.
bool sizeOf(const std::string &description, int &width, int &height) {
  return std::sscanf(description.c_str(), "%d x %d", &width, &height) == 2;
}

TEST_P(PackPlayers, TheExamplePlaysFromTheUnzippedPackUntilEscape) {
  ASSERT_NO_FATAL_FAILURE(useDisplay(640, 360));
  const display_test::VirtualDisplay &display = *this->display;
  ASSERT_NO_FATAL_FAILURE(packAndUnzip(EXAMPLE, RELEASE));

  player_test::Options options = start("tunnel-of-tiles");
  bool drawn = false;
  options.whileRunning = [&](int) {
    const unsigned long window = display.waitForWindow("shader system : tunnel of tiles", 40s);
    ASSERT_NE(window, 0ul) << "the window never appeared";
    // Full screen: the window takes the whole screen once its mode is set (it first maps at
    // the configured size), and the 960x540 picture fills it.
    int width = 0, height = 0;
    EXPECT_TRUE(test_support::waitUntil(
        [&] {
          return sizeOf(display.describeWindow(window), width, height) && width >= 640 &&
                 height >= 360;
        },
        20s))
        << display.describeWindow(window);
    // Its middle is the tunnel's far end, lit, never the black of an empty frame.
    drawn = test_support::waitUntil(
        [&] {
          const std::vector<display_test::Rgb> pixels =
              display.pixels(window, {{{width / 2, height / 2}}});
          return !pixels.empty() && pixels[0][0] + pixels[0][1] + pixels[0][2] > 30;
        },
        30s);
    player_test::pressEscape(std::to_string(window));
  };
  const player_test::PlayerRun ran = player_test::runPlayer(run, options);
  ASSERT_TRUE(ran.exited) << ran.err;
  EXPECT_TRUE(drawn) << "the release never drew its picture";
  EXPECT_EQ(ran.status, 0) << ran.err;
  // Release mode prints nothing, ever.
  EXPECT_EQ(ran.out + ran.err, "");
}

TEST_P(PackPlayers, APackedDemoEndsWithItsSoundtrack) {
  ASSERT_NO_FATAL_FAILURE(useDisplay(320, 180));
  const display_test::VirtualDisplay &display = *this->display;
  // A demo of one second that sets no end of its own.
  TempDir demo;
  ASSERT_TRUE(demo.write("configuration.json", R"({
    "demo": {"group": "g", "name": "short"},
    "screen": {"width": 320, "height": 180},
    "music": {"file": "tone.wav"},
    "shaders": {"vertex": "v.glsl", "fragment": "f.glsl", "majorVersion": 3, "minorVersion": 3}
  })"));
  ASSERT_TRUE(demo.write("v.glsl", player_test::QUAD_VERTEX_SHADER));
  ASSERT_TRUE(demo.write("f.glsl", "#version 330 core\nout vec4 color;\n"
                                   "void main() { color = vec4(0.2, 0.6, 0.9, 1.0); }\n"));
  ASSERT_EQ(player_test::shell("sox -n -r 44100 -c 2 '" + demo.file("tone.wav") +
                               "' synth 1 sine 440 2>&1"),
            0);
  ASSERT_NO_FATAL_FAILURE(packAndUnzip(demo.path(), "g-short"));

  player_test::Options options = start("short");
  bool shown = false;
  options.whileRunning = [&](int) { shown = display.waitForWindow("g : short", 40s) != 0; };
  // Nothing ends it but the end of its soundtrack.
  const player_test::PlayerRun ran = player_test::runPlayer(run, options);
  EXPECT_TRUE(shown) << "the window never appeared";
  ASSERT_TRUE(ran.exited) << "still running at the deadline\n" << ran.err;
  EXPECT_EQ(ran.status, 0) << ran.err;
}

INSTANTIATE_TEST_SUITE_P(, PackPlayers, testing::ValuesIn(PLAYERS),
                         [](const testing::TestParamInfo<Player> &info) {
                           return std::string(info.param.windows ? "Windows" : "PortableLinux");
                         });

} // namespace
