// The release runs: the example packed with the source tree's real portable Linux player,
// unzipped into an empty directory on another path, plays full screen on a private X server in
// release mode (its picture appears, Escape ends it with status 0). Skipped while
// build-portable/ holds no player (make portable builds it).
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

TEST(PackPlayers, ThePortablePlayerRunsTheExampleFromAnUnzippedPack) {
  const std::string portable = SOURCE + "/build-portable/shader-system";
  if (!fs::is_regular_file(portable))
    GTEST_SKIP() << portable << " is not built: run make portable";
  display_test::VirtualDisplay display(640, 360);
  if (!display.ok())
    GTEST_SKIP() << "no virtual display: " << display.error();
  display.shareWithChildren();

  // The real portable player; the Windows one too when built, else a stand-in, which is not
  // run here.
  TempDir tree, out, run;
  ASSERT_TRUE(tree.ok() && out.ok() && run.ok());
  fs::create_directories(tree.file("build-portable"));
  fs::create_directories(tree.file("build-windows"));
  fs::copy_file(portable, tree.file("build-portable/shader-system"));
  const std::string windows = SOURCE + "/build-windows/shader-system.exe";
  if (fs::is_regular_file(windows))
    fs::copy_file(windows, tree.file("build-windows/shader-system.exe"));
  else
    ASSERT_TRUE(write(tree.file("build-windows/shader-system.exe"), "MZ stand-in"));
  const Ran packed = runPack(out.path(), "'" + EXAMPLE + "' --source '" + tree.path() + "'");
  ASSERT_EQ(packed.status, 0) << packed.err;

  // Unzipped elsewhere, with nothing beside it.
  const std::string zip = out.file(std::string(RELEASE) + ".zip");
  ASSERT_EQ(player_test::shell("cd '" + out.path() + "' && unzip -q '" + zip + "' && cp -a '" +
                               RELEASE + "/.' '" + run.path() + "'"),
            0);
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

} // namespace
