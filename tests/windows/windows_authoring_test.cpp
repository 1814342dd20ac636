// Live authoring in the Windows player under Wine, as on Linux: a save of the fragment shader
// is rebuilt and shown, a broken save shows the error panel over the last picture and the
// compile error on the console, a save whose frame never ends is refused by the frame trial
// (its child under Wine too) while the last picture goes on, and a frame that gets stuck later
// (a track moves a loop's bound out of reach) is ended by the watchdog on Escape.
#include "wine_player.h"

#include "endless_frames.h"
#include "track_file.h"
#include "virtual_display.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using display_test::Rgb;
using display_test::VirtualDisplay;
using wine_test::consoleLines;
using wine_test::WindowsPlayer;

const char *const AUTHORING_TITLE = "live : windows";
const int WIDTH = 320, HEIGHT = 200;

// `tracks`: the configuration's track list.
std::string authoringConfiguration(const std::string &tracks) {
  return "{\"demo\": {\"release\": false, \"group\": \"live\", \"name\": \"windows\"},\n"
         " \"screen\": {\"width\": " + std::to_string(WIDTH) + ", \"height\": " +
         std::to_string(HEIGHT) + "},\n"
         " \"music\": {\"file\": \"\", \"BPM\": 120},\n"
         " \"sync\": {\"host\": \"127.0.0.1\", \"RPB\": 8},\n"
         " \"shaders\": {\"vertex\": \"shaders/quad.vert\", \"fragment\": \"shaders/picture.frag\",\n"
         "              \"majorVersion\": 3, \"minorVersion\": 3},\n"
         " \"tracks\": [" + tracks + "]}\n";
}

// A picture of one colour: `rgb` as three GLSL floats. Blue is full in each, so the error
// panel (dark, over the top-left corner) shows as a corner with little blue.
std::string solid(const std::string &rgb) {
  return "#version 330 core\nout vec4 colour;\nvoid main() {\n  colour = vec4(" + rgb +
         ", 1.0, 1.0);\n}\n";
}

// Saved as editors that keep a file whole do: a new file renamed over the shader.
bool save(const player_test::TempDir &dir, const std::string &text) {
  const std::string path = dir.file("shaders/picture.frag");
  return test_support::writeFile(path + ".new", text) &&
         std::rename((path + ".new").c_str(), path.c_str()) == 0;
}

bool near(const Rgb &seen, const Rgb &expected) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(seen[size_t(c)] - expected[size_t(c)]) > 3)
      return false;
  return true;
}

// Until `done` holds, looking every 20 ms (each look reads the X server or a file); false
// when it still does not after `timeout`.
bool waitFor(const std::function<bool()> &done, std::chrono::seconds timeout) {
  return test_support::waitUntil(
      [&] {
        if (done())
          return true;
        std::this_thread::sleep_for(20ms);
        return false;
      },
      timeout);
}

// The console's refusal of a save whose frame never ends, naming `file`: the Linux player's
// line. The limit it names is 2 s, or more where the player's own frames are slow.
bool isRefusal(const std::string &line, const std::string &file) {
  const std::string head = "[ERROR]: " + file + ": a frame did not finish within ";
  const std::string tail = " s (an endless loop?)";
  return line.size() > head.size() + tail.size() && line.compare(0, head.size(), head) == 0 &&
         line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
}

class WindowsAuthoring : public WindowsPlayer {
protected:
  void SetUp() override {
    WindowsPlayer::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    ASSERT_TRUE(display.ok()) << display.error();
    display.shareWithChildren();
    std::filesystem::create_directory(dir.file("shaders"));
    ASSERT_TRUE(dir.write("shaders/quad.vert", player_test::QUAD_VERTEX_SHADER));
  }

  Rgb pixel(unsigned long window, int x, int y) const {
    const std::vector<Rgb> px = display.pixels(window, {{{x, y}}});
    return px.size() == 1 ? px[0] : Rgb{-1, -1, -1};
  }
  // The bottom-right corner, which the panel leaves free, and the top-left one it covers.
  Rgb picture(unsigned long window) const { return pixel(window, WIDTH - 20, 5); }
  Rgb corner(unsigned long window) const { return pixel(window, 2, HEIGHT - 2); }

  // The console so far: its lines, CR LF ended, in the files runPlayer writes.
  std::vector<std::string> console(const char *stream) const {
    return consoleLines(player_test::readFile(dir.file(stream)));
  }
  bool consoleShows(const char *stream, const std::function<bool(const std::string &)> &wanted,
                    std::chrono::seconds timeout) const {
    return waitFor(
        [&] {
          for (const std::string &line : console(stream))
            if (wanted(line))
              return true;
          return false;
        },
        timeout);
  }

  // Twice the picture's size: the window's frame and title must fit on the screen.
  VirtualDisplay display{2 * WIDTH, 2 * HEIGHT};
};

TEST_F(WindowsAuthoring, SavesRebuildABrokenOneShowsThePanelAnEndlessOneIsRefused) {
  ASSERT_TRUE(dir.write("configuration.json", authoringConfiguration("")));
  ASSERT_TRUE(dir.write("shaders/picture.frag", solid("0.2, 0.8")));
  const Rgb first{51, 204, 255}, second{204, 51, 255}, third{102, 153, 255};
  const std::string refused = "shaders/picture.frag";
  auto options = underWine("configuration.json");
  options.whileRunning = [&](int) {
    const unsigned long window = display.waitForWindow(AUTHORING_TITLE, 40s);
    ASSERT_NE(window, 0u) << "no window";
    ASSERT_TRUE(waitFor([&] { return near(picture(window), first); }, 30s))
        << "the first picture";

    // A save is rebuilt and shown.
    ASSERT_TRUE(save(dir, solid("0.8, 0.2")));
    EXPECT_TRUE(waitFor([&] { return near(picture(window), second); }, 30s))
        << "the save did not show";
    EXPECT_TRUE(consoleShows(
        ".stdout", [](const std::string &l) { return l == "[INFO]: shaders rebuilt after a save"; },
        20s));

    // A broken save: the compile error on the console, the panel over the last picture.
    ASSERT_TRUE(save(dir, "#version 330 core\nout vec4 colour;\n"
                          "void main() { colour = vec4(0.8, 0.2, 1.0, 1.0) }\n"));
    EXPECT_TRUE(consoleShows(
        ".stderr",
        [](const std::string &l) {
          return l.rfind("[ERROR]: fragment shader compile error: ", 0) == 0;
        },
        30s))
        << player_test::readFile(dir.file(".stderr"));
    EXPECT_TRUE(waitFor(
        [&] { return near(picture(window), second) && corner(window)[2] < 100; }, 30s))
        << "no panel over the last good picture";

    // A save whose frame never ends: refused by the trial, the last picture goes on.
    ASSERT_TRUE(save(dir, test_support::ENDLESS_FRAGMENT));
    EXPECT_TRUE(consoleShows(
        ".stderr", [&](const std::string &l) { return isRefusal(l, refused); }, 60s))
        << player_test::readFile(dir.file(".stderr"));
    EXPECT_TRUE(waitFor(
        [&] { return near(picture(window), second) && corner(window)[2] < 100; }, 30s))
        << "the last good picture with the panel";

    // Mended: the new picture, the panel gone.
    ASSERT_TRUE(save(dir, solid("0.4, 0.6")));
    EXPECT_TRUE(waitFor(
        [&] { return near(picture(window), third) && near(corner(window), third); }, 30s))
        << "the mended save did not clear the panel";
    player_test::pressEscape(std::to_string(window));
  };
  const auto run = player_test::runPlayer(dir, options);
  EXPECT_TRUE(run.exited) << "killed at the deadline";
  EXPECT_EQ(run.status, 0) << run.err;
  int rebuilt = 0, refusals = 0;
  for (const std::string &line : consoleLines(run.out))
    rebuilt += line == "[INFO]: shaders rebuilt after a save";
  for (const std::string &line : consoleLines(run.err))
    refusals += isRefusal(line, refused);
  EXPECT_EQ(rebuilt, 2) << run.out;
  EXPECT_EQ(refusals, 1) << run.err;
  EXPECT_EQ(run.err.find("frame trial:"), std::string::npos) << "tried, not used untried\n"
                                                             << run.err;
}

TEST_F(WindowsAuthoring, AFrameStuckLaterEndsOnEscape) {
  ASSERT_TRUE(dir.write("configuration.json",
                        authoringConfiguration("{\"type\": \"float1\", \"name\": "
                                               "{\"variable\": \"bound\", \"track\": \"bound\"}}")));
  ASSERT_TRUE(dir.write("shaders/picture.frag", test_support::BOUNDED_FRAGMENT));
  // One round for the first second (16 rows), then out of reach.
  ASSERT_TRUE(test_support::writeTrackFile(dir.file("sync_bound.track"),
                                           {{0, 1.0f, 0}, {16, 3.0e38f, 0}}));
  std::chrono::steady_clock::time_point asked{};
  auto options = underWine("configuration.json");
  options.whileRunning = [&](int) {
    const unsigned long window = display.waitForWindow(AUTHORING_TITLE, 40s);
    ASSERT_NE(window, 0u) << "no window";
    ASSERT_TRUE(waitFor(
        [&] { return std::abs(picture(window)[1] - 204) <= 3; }, 30s))
        << "the picture before the track moves the bound";
    ASSERT_TRUE(consoleShows(
        ".stderr",
        [](const std::string &l) { return l.rfind("[ERROR]: a frame has not finished for ", 0) == 0; },
        40s))
        << player_test::readFile(dir.file(".stderr"));
    asked = std::chrono::steady_clock::now();
    ASSERT_EQ(player_test::shell("'" + test_support::WinePrefix::wine() + "' '" +
                                 SHADER_SYSTEM_PRESS_ESCAPE + "' >/dev/null 2>&1"),
              0)
        << SHADER_SYSTEM_PRESS_ESCAPE << " did not run (x86_64-w64-mingw32-gcc builds it)";
  };
  options.deadline = 30s;
  const auto run = player_test::runPlayer(dir, options);
  EXPECT_TRUE(run.exited) << "killed at the deadline\n" << run.err;
  EXPECT_EQ(run.status, 0) << "the author asked to quit";
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 15s);
  const std::string head = "[ERROR]: a frame has not finished for ";
  const std::string tail = "; Escape was pressed, so the player ends";
  bool said = false;
  for (const std::string &line : consoleLines(run.err))
    said = said || (line.rfind(head, 0) == 0 && line.size() > head.size() + tail.size() &&
                    line.compare(line.size() - tail.size(), tail.size(), tail) == 0);
  EXPECT_TRUE(said) << run.err;
}

} // namespace
