// The release runs: the example packed with the source tree's real portable Linux player,
// unzipped into an empty directory on another path, plays full screen on a private X server in
// release mode (its picture appears, Escape ends it with status 0), and a packed demo ends by
// itself when its soundtrack does. Skipped while build-portable/ holds no player (make
// portable builds it).
#include "pack_support.h"
#include "virtual_display.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;
using namespace pack_test;
using player_test::TempDir;

const std::string SOURCE = SHADER_SYSTEM_SOURCE_DIR;

// A source tree holding the real portable player, and the Windows one when it is built (else
// a stand-in, which is not run here).
void treeWithPlayers(const TempDir &tree, const std::string &portable) {
  fs::create_directories(tree.file("build-portable"));
  fs::create_directories(tree.file("build-windows"));
  fs::copy_file(portable, tree.file("build-portable/shader-system"));
  const std::string windows = SOURCE + "/build-windows/shader-system.exe";
  if (fs::is_regular_file(windows))
    fs::copy_file(windows, tree.file("build-windows/shader-system.exe"));
  else
    ASSERT_TRUE(write(tree.file("build-windows/shader-system.exe"), "MZ stand-in"));
}

// Packs `demo` with the players of `tree` and unzips the release's folder into `run`.
void packAndUnzip(const std::string &demo, const TempDir &tree, const std::string &release,
                  const TempDir &run) {
  TempDir out;
  const Ran packed = runPack(out.path(), "'" + demo + "' --source '" + tree.path() + "'");
  ASSERT_EQ(packed.status, 0) << packed.err;
  ASSERT_EQ(player_test::shell("cd '" + out.path() + "' && unzip -q '" + release +
                               ".zip' && cp -a '" + release + "/.' '" + run.path() + "'"),
            0);
}

const std::string PORTABLE = SOURCE + "/build-portable/shader-system";

TEST(PackPlayers, ThePortablePlayerRunsTheExampleFromAnUnzippedPack) {
  if (!fs::is_regular_file(PORTABLE))
    GTEST_SKIP() << PORTABLE << " is not built: run make portable";
  display_test::VirtualDisplay display(640, 360);
  if (!display.ok())
    GTEST_SKIP() << "no virtual display: " << display.error();
  display.shareWithChildren();

  TempDir tree, run;
  ASSERT_TRUE(tree.ok() && run.ok());
  ASSERT_NO_FATAL_FAILURE(treeWithPlayers(tree, PORTABLE));
  // Unzipped elsewhere, with nothing beside it.
  ASSERT_NO_FATAL_FAILURE(packAndUnzip(EXAMPLE, tree, RELEASE, run));
  player_test::Options options;
  options.executable = run.file("tunnel-of-tiles");
  options.deadline = 60s;
  bool drawn = false;
  options.whileRunning = [&](int) {
    const unsigned long window = display.waitForWindow("shader system : tunnel of tiles", 30s);
    ASSERT_NE(window, 0ul) << "the window never appeared";
    // Full screen: the window takes the screen's size once its mode is set (it first maps at
    // the configured size), and the 960x540 picture fills it.
    EXPECT_TRUE(test_support::waitUntil(
        [&] { return display.describeWindow(window) == "640 x 360 at (0, 0), shown"; }, 20s))
        << display.describeWindow(window);
    // Its middle is the tunnel's far end, lit, never the black of an empty frame.
    drawn = test_support::waitUntil(
        [&] {
          const std::vector<display_test::Rgb> pixels = display.pixels(window, {{{320, 180}}});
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
  EXPECT_EQ(ran.out, "");
  EXPECT_EQ(ran.err, "");
}

TEST(PackPlayers, APackedDemoEndsWithItsSoundtrack) {
  if (!fs::is_regular_file(PORTABLE))
    GTEST_SKIP() << PORTABLE << " is not built: run make portable";
  display_test::VirtualDisplay display(320, 180);
  if (!display.ok())
    GTEST_SKIP() << "no virtual display: " << display.error();
  display.shareWithChildren();

  // A demo of one second that sets no end of its own.
  TempDir demo, tree, run;
  ASSERT_TRUE(demo.ok() && tree.ok() && run.ok());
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
  ASSERT_NO_FATAL_FAILURE(treeWithPlayers(tree, PORTABLE));
  ASSERT_NO_FATAL_FAILURE(packAndUnzip(demo.path(), tree, "g-short", run));

  player_test::Options options;
  options.executable = run.file("short");
  options.deadline = 60s;
  bool shown = false;
  options.whileRunning = [&](int) {
    shown = display.waitForWindow("g : short", 30s) != 0;
  };
  // Nothing ends it but the end of its soundtrack.
  const player_test::PlayerRun ran = player_test::runPlayer(run, options);
  EXPECT_TRUE(shown) << "the window never appeared";
  ASSERT_TRUE(ran.exited) << "still running at the deadline\n" << ran.err;
  EXPECT_EQ(ran.status, 0) << ran.err;
}

} // namespace
