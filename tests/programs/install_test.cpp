// The installed tree: `cmake --install` into a temporary prefix puts the four programs, the
// manual and the example there, the programs hold no path into the source or build tree, and
// each runs from a copy of the installed example outside the build: the exporter writes a
// short video, the pack packs it, the editor opens its window and listens, the player plays
// until Escape.
#include "player_process.h"
#include "private_network_environment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

using player_test::fileExists;
using player_test::lines;
using player_test::Options;
using player_test::PlayerRun;
using player_test::shell;
using player_test::TempDir;

const char *const PROGRAMS[] = {"shader-system", "shader-system-editor", "shader-system-export",
                                "shader-system-pack"};

bool haveDisplay() {
  const char *display = std::getenv("DISPLAY");
  return display && *display;
}

class Installed : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(prefix.ok() && demo.ok());
    std::string out;
    ASSERT_EQ(shell("'" CMAKE_COMMAND "' --install '" SHADER_SYSTEM_BINARY_DIR "' --prefix '" +
                        prefix.path() + "' 2>&1",
                    &out),
              0)
        << out;
    ASSERT_EQ(shell("cp -R '" + prefix.file("share/shader-system/examples/demo") + "/.' '" +
                    demo.path() + "'"),
              0);
  }

  std::string program(const char *name) const { return prefix.file(std::string("bin/") + name); }

  TempDir prefix, demo;
};

TEST_F(Installed, TheProgramsManualAndExampleAreInPlaceWithNoPathIntoTheBuild) {
  for (const char *name : PROGRAMS) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fileExists(program(name)));
    std::string out;
    EXPECT_EQ(shell("'" + program(name) + "' --version", &out), 0);
    EXPECT_EQ(out, std::string("shader-system ") + SHADER_SYSTEM_VERSION + "\n");
    // No run path, and no source or build directory among the program's strings (debug
    // information, which names the sources, is not loaded and not looked at).
    EXPECT_EQ(shell("readelf -d '" + program(name) + "' | grep -E 'RPATH|RUNPATH'", &out), 1) << out;
    // Debug and sanitizer builds name their sources in assertions and in the sanitizers'
    // reports by design, so only an optimised build is held to this.
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
    for (const char *tree : {SHADER_SYSTEM_SOURCE_DIR, SHADER_SYSTEM_BINARY_DIR}) {
      EXPECT_EQ(shell("readelf -p .rodata -p .data '" + program(name) + "' 2>/dev/null | grep -F '" +
                          tree + "'",
                      &out),
                1)
          << out;
    }
#endif
  }
  EXPECT_TRUE(fileExists(prefix.file("share/doc/shader-system/README.md")));
  for (const char *file : {"configuration.json", "release.json", "shaders/fragment.glsl",
                           "music/loop.ogg", "sync_flash.track"})
    EXPECT_TRUE(fileExists(demo.file(file))) << file;
}

TEST_F(Installed, TheExporterRendersTheExampleWithoutADisplay) {
  Options options;
  options.executable = program("shader-system-export");
  options.args = {"release.json", "-o", "clip.mkv", "--to", "1", "--fps", "10", "--size", "160x90"};
  options.withoutDisplay = true;
  options.deadline = 120s;
  const PlayerRun run = player_test::runPlayer(demo, options);
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("export: clip.mkv: 10 frames 160x90", 0), 0u) << run.out;
  std::string frames;
  shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
        "-of default=nw=1:nk=1 '" + demo.file("clip.mkv") + "'",
        &frames);
  EXPECT_EQ(frames, "10\n");
}

// Installed, the pack is outside any source tree: it names the command that builds the players
// and takes them from a tree named with --source (stand-ins here; only the packing is tested).
// Leaks are not looked for, as in the player's runs (a sanitizer build blames the unloaded
// OpenGL driver).
TEST_F(Installed, ThePackNamesTheMissingPlayersAndTakesThemFromAGivenTree) {
  TempDir tree, out;
  ASSERT_TRUE(tree.ok() && out.ok());
  const std::string pack = "env -u DISPLAY ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" '" +
                           program("shader-system-pack") + "'";
  std::string ran;
  EXPECT_EQ(shell("cd '" + demo.path() + "' && " + pack + " 2>&1",
                  &ran),
            1);
  EXPECT_NE(ran.find("[ERROR]: pack: the Windows player is missing: this program runs outside a "
                     "source tree of the shader system; run \"make windows\" in one and name it "
                     "with --source DIR"),
            std::string::npos)
      << ran;
  EXPECT_NE(ran.find("run \"make portable\""), std::string::npos) << ran;
  EXPECT_FALSE(fileExists(demo.file("shader-system-tunnel-of-tiles.zip")));

  ASSERT_EQ(shell("mkdir -p '" + tree.file("build-windows") + "' '" + tree.file("build-portable") +
                  "' && echo MZ > '" + tree.file("build-windows/shader-system.exe") +
                  "' && echo ELF > '" + tree.file("build-portable/shader-system") + "'"),
            0);
  EXPECT_EQ(shell("cd '" + out.path() + "' && " + pack + " '" + demo.path() + "' --source '" +
                      tree.path() + "' 2>&1",
                  &ran),
            0)
      << ran;
  EXPECT_EQ(ran.rfind("pack: shader-system-tunnel-of-tiles.zip: shader-system-tunnel-of-tiles/ "
                      "with 16 files, ",
                      0),
            0u)
      << ran;
  EXPECT_EQ(shell("unzip -l '" + out.file("shader-system-tunnel-of-tiles.zip") +
                      "' | grep -c 'shader-system-tunnel-of-tiles/tunnel-of-tiles'",
                  &ran),
            0);
  EXPECT_EQ(ran, "2\n");
}

TEST_F(Installed, TheEditorOpensItsWindowAndListens) {
  if (!haveDisplay())
    GTEST_SKIP() << "needs a display";
  Options options;
  options.executable = program("shader-system-editor");
  options.args = {"--import", ".", "--port", "0"};
  options.deadline = 60s;
  bool shown = false;
  options.whileRunning = [&](int pid) {
    shown = !player_test::waitForWindow("shader system editor : sync-project.json", 30s).empty();
    kill(pid, SIGTERM);
  };
  const PlayerRun run = player_test::runPlayer(demo, options);
  EXPECT_TRUE(shown) << run.out << run.err;
  EXPECT_NE(run.out.find("listening for players on 127.0.0.1:"), std::string::npos) << run.out;
}

TEST_F(Installed, ThePlayerPlaysTheExampleUntilEscape) {
  if (!haveDisplay())
    GTEST_SKIP() << "needs a display";
  Options options;
  options.executable = program("shader-system");
  options.deadline = 60s;
  options.whileRunning = [](int) {
    const std::string window = player_test::waitForWindow("shader system : tunnel of tiles", 30s);
    ASSERT_FALSE(window.empty()) << "the window never appeared";
    player_test::pressEscape(window);
  };
  const PlayerRun run = player_test::runPlayer(demo, options);
  ASSERT_TRUE(run.exited) << run.out << run.err;
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> out = lines(run.out);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0], std::string("[INFO]: shader system version ") + SHADER_SYSTEM_VERSION +
                        " by DezuDozore");
  // The watchdog's notice of a frame held up for seconds tells of a busy machine (seen with the
  // sanitizer build on a loaded core), not of the installation; any other error is a fault.
  for (const std::string &line : lines(run.err))
    if (line.rfind("[ERROR]: a frame has not finished for ", 0) != 0) {
      EXPECT_EQ(line.find("[ERROR]"), std::string::npos) << run.err;
    }
}

// The player calls port 1338 in authoring mode: a private network keeps others off it.
testing::Environment *const privateNetwork = test_support::runInPrivateNetwork();

} // namespace
