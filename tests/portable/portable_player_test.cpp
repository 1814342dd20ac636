// The portable Linux player (`make portable`) as a bare desktop meets it: its ELF file needs
// only glibc (2.35 at most, Ubuntu 22.04's), libGL/libEGL and the X11 client libraries, and in
// a minimal Debian 12 tree with nothing but Mesa and X11 added it plays the example, full
// screen in release mode and with its console in authoring mode, and draws the same frames as
// the native player.
#include "player_process.h"
#include "stepped_demo.h"
#include "virtual_display.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using display_test::VirtualDisplay;

const std::string PLAYER = SHADER_SYSTEM_PORTABLE_PLAYER;
const std::string TREE = SHADER_SYSTEM_MINIMAL_DEBIAN;
const std::string IN_TREE = SHADER_SYSTEM_SOURCE_DIR "/tests/portable/in_tree";
const char *const EXAMPLE_TITLE = "shader system : tunnel of tiles";

// What a default desktop install has: glibc's libraries, OpenGL and EGL through glvnd, the
// X11 client libraries.
const std::set<std::string> ALLOWED = {
    "libc.so.6",        "libm.so.6",       "libdl.so.2",       "libpthread.so.0",
    "librt.so.1",       "ld-linux-x86-64.so.2", "libGL.so.1",  "libEGL.so.1",
    "libOpenGL.so.0",   "libGLX.so.0",     "libX11.so.6",      "libX11-xcb.so.1",
    "libxcb.so.1",      "libXau.so.6",     "libXdmcp.so.6",    "libXext.so.6",
    "libXrandr.so.2",   "libXinerama.so.1", "libXcursor.so.1", "libXi.so.6",
    "libXxf86vm.so.1",  "libXrender.so.1"};

std::vector<std::string> matches(const std::string &text, const std::regex &pattern) {
  std::vector<std::string> found;
  for (std::sregex_iterator i(text.begin(), text.end(), pattern), end; i != end; ++i)
    found.push_back((*i)[1]);
  return found;
}

class PortablePlayer : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::is_regular_file(PLAYER))
        << PLAYER << " is missing: `make portable` builds it (scripts/run-tests does too)";
  }
};

TEST_F(PortablePlayer, NeedsOnlyWhatADesktopHas) {
  std::string dynamic;
  ASSERT_EQ(player_test::shell("readelf -d --wide " + PLAYER, &dynamic), 0);
  const auto needed = matches(dynamic, std::regex(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])"));
  ASSERT_FALSE(needed.empty()) << dynamic;
  for (const std::string &library : needed)
    EXPECT_TRUE(ALLOWED.count(library)) << PLAYER << " needs " << library
                                        << ", which a default desktop install may not have";
}

TEST_F(PortablePlayer, RunsOnGlibc235) {
  std::string versions;
  ASSERT_EQ(player_test::shell("readelf -V --wide " + PLAYER, &versions), 0);
  const auto glibc = matches(versions, std::regex(R"(Name: GLIBC_([0-9]+\.[0-9]+))"));
  ASSERT_FALSE(glibc.empty()) << versions;
  std::pair<int, int> newest{0, 0};
  for (const std::string &v : glibc) {
    const auto dot = v.find('.');
    newest = std::max(newest, {std::stoi(v.substr(0, dot)), std::stoi(v.substr(dot + 1))});
  }
  std::cout << "the oldest glibc that runs " << PLAYER << ": " << newest.first << "."
            << newest.second << "\n";
  EXPECT_LE(newest, std::make_pair(2, 35))
      << "it asks for GLIBC_" << newest.first << "." << newest.second;
}

// The player run inside the minimal tree, on the virtual display, in a copy of the demo.
class InMinimalDebian : public PortablePlayer {
protected:
  void SetUp() override {
    PortablePlayer::SetUp();
    if (geteuid() != 0)
      GTEST_SKIP() << "running in a minimal Debian tree needs root (a mount namespace, chroot)";
    if (!std::filesystem::exists(TREE + "/.complete"))
      GTEST_SKIP() << "no minimal Debian tree in " << TREE
                   << " (scripts/minimal-debian makes it; debootstrap and chroot need root)";
    ASSERT_TRUE(dir.ok());
  }

  void copyExample() {
    std::error_code copied;
    std::filesystem::copy(SHADER_SYSTEM_SOURCE_DIR "/examples/demo", dir.path(),
                          std::filesystem::copy_options::recursive, copied);
    ASSERT_FALSE(copied) << copied.message();
  }

  player_test::Options inTree(const std::string &configuration) {
    player_test::Options options;
    options.executable = IN_TREE;
    options.args = {TREE, PLAYER, configuration};
    options.deadline = 30s;
    return options;
  }

  player_test::TempDir dir;
};

// A grid of pixels over the whole window.
std::vector<std::array<int, 2>> grid(int width, int height) {
  std::vector<std::array<int, 2>> at;
  for (int y = 5; y < height; y += 10)
    for (int x = 5; x < width; x += 10)
      at.push_back({x, y});
  return at;
}

TEST_F(InMinimalDebian, PlaysTheExampleFullScreenInReleaseModeAndEndsOnEscape) {
  copyExample();
  VirtualDisplay display{320, 180};
  ASSERT_TRUE(display.ok()) << display.error();
  display.shareWithChildren();
  auto options = inTree("release.json");
  options.alsoStacksOf = display.serverProcess();
  options.whileRunning = [&](int) {
    const unsigned long window = display.waitForWindow(EXAMPLE_TITLE, 20s);
    ASSERT_NE(window, 0u) << "no window";
    // Full screen: the window takes the screen's size once its mode is set.
    const std::string fullScreen = "320 x 180 at (0, 0), shown";
    EXPECT_TRUE(test_support::waitUntil(
        [&] { return display.describeWindow(window) == fullScreen; }, 10s))
        << display.describeWindow(window);
    // The tunnel moves: wait for a picture of many colours, then for it to change.
    const auto at = grid(320, 180);
    std::vector<display_test::Rgb> first, now;
    const auto end = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < end) {
      now = display.pixels(window, at);
      const std::set<display_test::Rgb> colours(now.begin(), now.end());
      if (first.empty() && colours.size() >= 20)
        first = now;
      else if (!first.empty() && now != first)
        break;
      std::this_thread::sleep_for(50ms);
    }
    EXPECT_FALSE(first.empty()) << "the picture never showed the tunnel";
    EXPECT_NE(now, first) << "the picture never moved";
    player_test::pressEscape(std::to_string(window));
  };
  const auto run = player_test::runPlayer(dir, options);
  EXPECT_TRUE(run.exited) << run.err;
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out + run.err, "") << "release mode prints nothing";
}

TEST_F(InMinimalDebian, StartsTheExampleInAuthoringModeWithoutAnError) {
  copyExample();
  VirtualDisplay display{960, 540};
  ASSERT_TRUE(display.ok()) << display.error();
  display.shareWithChildren();
  auto options = inTree("configuration.json");
  options.whileRunning = [&](int) {
    const unsigned long window = display.waitForWindow(EXAMPLE_TITLE, 20s);
    ASSERT_NE(window, 0u) << "no window";
    player_test::pressEscape(std::to_string(window));
  };
  const auto run = player_test::runPlayer(dir, options);
  EXPECT_TRUE(run.exited && run.status == 0) << run.err;
  const auto out = player_test::lines(run.out);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0], "[INFO]: shader system version 1.4 by DezuDozore");
  const auto has = [&](const std::string &start) {
    return std::any_of(out.begin(), out.end(),
                       [&](const std::string &l) { return l.rfind(start, 0) == 0; });
  };
  EXPECT_TRUE(has("[INFO]: opengl renderer: ")) << run.out;
  // No sound server in the tree: the soundtrack (Ogg Vorbis, decoded by the static codecs)
  // plays on the silent clock; a soundtrack that failed to decode would be an error line.
  EXPECT_TRUE(has("[INFO]: audio output: silent")) << run.out;
  EXPECT_EQ(run.err, "") << "no error at all: every texture, track file and the soundtrack load";
}

TEST_F(InMinimalDebian, DrawsTheFramesOfTheNativePlayer) {
  ASSERT_TRUE(stepped_demo::write(dir));
  VirtualDisplay display{stepped_demo::WIDTH, stepped_demo::HEIGHT};
  ASSERT_TRUE(display.ok()) << display.error();
  display.shareWithChildren();
  std::map<int, stepped_demo::Frame> frames[2];
  for (int portable = 0; portable < 2; ++portable) {
    player_test::Options options = portable ? inTree("release.json") : player_test::Options{};
    if (!portable)
      options.args = {"release.json"};
    options.whileRunning = [&](int) {
      const unsigned long window = display.waitForWindow(stepped_demo::TITLE, 20s);
      ASSERT_NE(window, 0u) << "no window";
      frames[portable] = stepped_demo::capturePhases(display, window, 15s);
      player_test::pressEscape(std::to_string(window));
    };
    const auto run = player_test::runPlayer(dir, options);
    EXPECT_TRUE(run.exited && run.status == 0) << run.err;
    ASSERT_EQ(frames[portable].size(), std::size_t(stepped_demo::PHASES))
        << (portable ? "the portable player" : "the native player") << " did not show every phase";
  }
  for (int phase = 0; phase < stepped_demo::PHASES; ++phase) {
    EXPECT_EQ(stepped_demo::compare(frames[0][phase], frames[1][phase], 2), "")
        << "phase " << phase;
    // Each phase is a picture of its own, so a player stuck on one would not pass.
    EXPECT_NE(stepped_demo::compare(frames[0][phase], frames[0][(phase + 1) % 4], 2), "");
  }
}

} // namespace
