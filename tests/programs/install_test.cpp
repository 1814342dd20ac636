// The installed tree: `cmake --install` into a temporary prefix puts the four programs, their
// manual pages, the README and the examples there, the programs hold no path into the source or
// build tree, and each runs from a copy of an installed example outside the build: the exporter
// writes a short video, the pack packs it, the editor opens its window and listens, the player
// plays each example, copied alone, until Escape. `man` shows every page; the installed README
// runs the installed programs; what a run left in the source's examples is not installed.
#include "engine/configuration.h"

#include "player_process.h"
#include "private_network_environment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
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

  // The installed example `name` copied alone into `dir`, as the README says to play it.
  void copyExample(const std::string &name, const TempDir &dir) const {
    ASSERT_EQ(shell("cp -R '" + prefix.file("share/shader-system/examples/" + name) + "/.' '" +
                    dir.path() + "'"),
              0);
  }

  TempDir prefix, demo;
};

// Every file under `root`, relative to it.
std::set<std::string> filesUnder(const std::string &root) {
  std::set<std::string> files;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.is_regular_file())
      files.insert(std::filesystem::relative(entry.path(), root).string());
  return files;
}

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
  for (const char *name : PROGRAMS)
    EXPECT_TRUE(fileExists(prefix.file(std::string("share/man/man1/") + name + ".1"))) << name;
  for (const char *file : {"configuration.json", "release.json", "shaders/fragment.glsl",
                           "music/loop.ogg", "sync_flash.track"})
    EXPECT_TRUE(fileExists(demo.file(file))) << file;
}

// `man NAME` finds each program's page and shows it without a warning: its name line, and the
// README's sections about that program, their commands for the installed programs.
TEST_F(Installed, ManShowsAPageForEveryProgram) {
  const struct {
    const char *name;
    std::vector<std::string> shown; // whole lines as man shows them, without their indent
  } pages[] = {
      {"shader-system",
       {"shader-system - play a demo: one full-screen GLSL shader in sync with its soundtrack",
        "YOUR FIRST DEMO", "RUNNING A DEMO", "THE CONFIGURATION FILE", "RENDER PASSES",
        "cd tunnel", "shader-system release.json   # full screen, silent"}},
      {"shader-system-editor",
       {"shader-system-editor - the keyframe editor that drives a demo's sync tracks while it is "
        "made",
        "THE KEYFRAME EDITOR", "shader-system-editor --import .   # the example's track files "
                               "become a project"}},
      {"shader-system-export",
       {"shader-system-export - render a demo to a video file or PNG frames", "EXPORTING A VIDEO",
        "shader-system-export release.json --frames shots --from 12 --to 12.5"}},
      {"shader-system-pack",
       {"shader-system-pack - pack a demo's directory into the zip a party takes",
        "PACKING A RELEASE"}},
  };
  for (const auto &page : pages) {
    SCOPED_TRACE(page.name);
    std::string where;
    ASSERT_EQ(shell("MANPATH='" + prefix.file("share/man") + "' man -w " + page.name, &where), 0);
    EXPECT_EQ(where, prefix.file(std::string("share/man/man1/") + page.name + ".1") + "\n");
    std::string shown;
    ASSERT_EQ(shell("MANPATH='" + prefix.file("share/man") + "' MANWIDTH=200 LC_ALL=C.UTF-8 man -P cat " +
                        page.name + " 2>&1",
                    &shown),
              0);
    std::set<std::string> trimmed;
    for (const std::string &line : lines(shown)) {
      const std::size_t start = line.find_first_not_of(' ');
      if (start != std::string::npos)
        trimmed.insert(line.substr(start));
    }
    for (const std::string &line : page.shown)
      EXPECT_EQ(trimmed.count(line), 1u) << line << "\n" << shown.substr(0, 2000);
    EXPECT_EQ(shown.find("warning"), std::string::npos) << shown.substr(0, 2000);
    EXPECT_EQ(shown.find("../../build"), std::string::npos);
  }
}

// The installed README runs the installed programs on copies of the examples, never the build
// tree's; the source's README is the one that does.
TEST_F(Installed, TheInstalledReadmeRunsTheInstalledPrograms) {
  const std::string installed = player_test::readFile(prefix.file("share/doc/shader-system/README.md"));
  const std::string source = player_test::readFile(SHADER_SYSTEM_SOURCE_DIR "/README.md");
  ASSERT_NE(source.find("../../build/shader-system"), std::string::npos) << "the case to mend";
  for (const char *stale : {"../../build/", "/path/to/build/", "cd examples/"})
    EXPECT_EQ(installed.find(stale), std::string::npos) << stale;
  for (const char *command : {"cd tunnel && shader-system", "cd trails && shader-system",
                              "shader-system-export release.json -o tunnel.mp4",
                              "cp -R /usr/share/shader-system/examples/demo tunnel"})
    EXPECT_NE(installed.find(command), std::string::npos) << command;
  // Only commands changed: as many lines, the headings the same.
  EXPECT_EQ(lines(installed).size(), lines(source).size());
}

// A run in the source's example writes log.txt beside it (and an editor its project); the
// installed examples are the source's files alone. Each example's configurations name only
// files inside it, so a copy of one folder plays.
TEST(InstalledExamples, HoldNoFileARunWroteAndNameOnlyTheirOwnFiles) {
  const std::string source = SHADER_SYSTEM_SOURCE_DIR "/examples/demo/log.txt";
  const bool stray = !fileExists(source);
  if (stray) {
    ASSERT_TRUE(test_support::writeFile(source, "[INFO]: shader system version 1.4 by DezuDozore\n"));
  }
  TempDir prefix;
  std::string out;
  const int installed = shell("'" CMAKE_COMMAND "' --install '" SHADER_SYSTEM_BINARY_DIR
                              "' --prefix '" + prefix.path() + "' 2>&1", &out);
  if (stray) {
    std::remove(source.c_str());
  }
  ASSERT_EQ(installed, 0) << out;
  const std::string examples = prefix.file("share/shader-system/examples");
  EXPECT_FALSE(fileExists(examples + "/demo/log.txt"));
  std::string tracked;
  if (shell("git -C '" SHADER_SYSTEM_SOURCE_DIR "' ls-files -- examples 2>/dev/null", &tracked) == 0 &&
      !tracked.empty()) {
    std::set<std::string> expected;
    for (const std::string &file : lines(tracked))
      if (file.substr(file.rfind('/') + 1) != ".gitignore")
        expected.insert(file.substr(std::string("examples/").size()));
    EXPECT_EQ(filesUnder(examples), expected);
  }

  for (const std::string example : {"demo", "feedback"}) {
    for (const char *name : {"configuration.json", "release.json"}) {
      SCOPED_TRACE(example + "/" + name);
      DezuDozore::Configuration c;
      ASSERT_TRUE(c.read(examples + "/" + example + "/" + name));
      EXPECT_TRUE(c.consoleLines().empty()) << testing::PrintToString(c.consoleLines());
      std::vector<std::string> named = {c.shaders.vertex, c.shaders.fragment, c.tune.file,
                                        c.demo.icon};
      for (const DezuDozore::Pass &pass : c.shaders.passes)
        named.insert(named.end(), {pass.fragment, pass.vertex});
      for (const DezuDozore::Asset &asset : c.assets)
        named.push_back(asset.file);
      for (const std::string &file : named) {
        if (file.empty())
          continue;
        const std::filesystem::path path(file);
        EXPECT_FALSE(path.is_absolute() || *path.begin() == "..") << file << " leaves the folder";
        EXPECT_TRUE(fileExists(examples + "/" + example + "/" + file)) << file;
      }
    }
  }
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

TEST_F(Installed, ThePlayerPlaysEachExampleCopiedAloneUntilEscape) {
  if (!haveDisplay())
    GTEST_SKIP() << "needs a display";
  const struct {
    const char *example;
    const char *title;
  } examples[] = {{"demo", "shader system : tunnel of tiles"}, {"feedback", "shader system : trails"}};
  for (const auto &example : examples) {
    SCOPED_TRACE(example.example);
    TempDir alone;
    ASSERT_TRUE(alone.ok());
    copyExample(example.example, alone);
    Options options;
    options.executable = program("shader-system");
    options.deadline = 60s;
    const std::string title = example.title;
    options.whileRunning = [&title](int) {
      const std::string window = player_test::waitForWindow(title, 30s);
      ASSERT_FALSE(window.empty()) << "the window never appeared";
      player_test::pressEscape(window);
    };
    const PlayerRun run = player_test::runPlayer(alone, options);
    ASSERT_TRUE(run.exited) << run.out << run.err;
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> out = lines(run.out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], std::string("[INFO]: shader system version ") + SHADER_SYSTEM_VERSION +
                          " by DezuDozore");
    // The watchdog's notice of a frame held up for seconds tells of a busy machine (seen with
    // the sanitizer build on a loaded core), not of the installation; any other error is a
    // fault (a soundtrack or an image the copy lacks among them).
    for (const std::string &line : lines(run.err))
      if (line.rfind("[ERROR]: a frame has not finished for ", 0) != 0) {
        EXPECT_EQ(line.find("[ERROR]"), std::string::npos) << run.err;
      }
  }
}

// The player calls port 1338 in authoring mode: a private network keeps others off it.
testing::Environment *const privateNetwork = test_support::runInPrivateNetwork();

} // namespace
