// The real player on a private X server shows its whole picture, undistorted between black
// bars, in a window of other proportions: full screen on a 4:3 screen in release mode, and a
// window resized by xdotool in authoring mode. Corners, centre and bars are read as pixels.
#include "player_process.h"
#include "virtual_display.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using display_test::Rgb;
using display_test::VirtualDisplay;

const char *const TITLE = "e2e : picture";

std::string configuration(bool release) {
  return std::string("{\"demo\": {\"release\": ") + (release ? "true" : "false") +
         ", \"group\": \"e2e\", \"name\": \"picture\"},\n"
         " \"screen\": {\"width\": 160, \"height\": 90},\n"
         " \"music\": {\"file\": \"\"},\n"
         " \"shaders\": {\"vertex\": \"quad.vert\", \"fragment\": \"quadrants.frag\",\n"
         "               \"majorVersion\": 3, \"minorVersion\": 3}}\n";
}

// Red bottom left, green bottom right, blue top left, white top right, by `resolution`.
const char *const FRAGMENT =
    "#version 330 core\n"
    "uniform vec2 resolution;\n"
    "out vec4 colour;\n"
    "void main() {\n"
    "  vec2 p = gl_FragCoord.xy / resolution;\n"
    "  vec3 bottom = p.x < 0.5 ? vec3(1.0, 0.0, 0.0) : vec3(0.0, 1.0, 0.0);\n"
    "  vec3 top = p.x < 0.5 ? vec3(0.0, 0.0, 1.0) : vec3(1.0);\n"
    "  colour = vec4(p.y < 0.5 ? bottom : top, 1.0);\n"
    "}\n";

const Rgb black{0, 0, 0}, red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255};

struct Probe {
  int x, y;
  Rgb colour;
};

// The probes for a picture placed at (x, y) with size w x h in a window of `width` x `height`:
// its four corners (two pixels in), around its centre, and the middle of each bar.
std::vector<Probe> probes(int width, int height, int x, int y, int w, int h) {
  std::vector<Probe> list = {
      {x + 2, y + 2, red},
      {x + w - 3, y + 2, green},
      {x + 2, y + h - 3, blue},
      {x + w - 3, y + h - 3, white},
      {x + w / 2 - 3, y + h / 2 - 3, red},
      {x + w / 2 + 3, y + h / 2 + 3, white},
  };
  if (x > 0)
    list.insert(list.end(), {{x / 2, height / 2, black}, {width - x / 2 - 1, height / 2, black}});
  if (y > 0)
    list.insert(list.end(), {{width / 2, y / 2, black}, {width / 2, height - y / 2 - 1, black}});
  return list;
}

class PictureEndToEnd : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(display.ok()) << display.error();
    display.shareWithChildren();
    ASSERT_TRUE(player_test::writeQuadDemo(dir, configuration, "quadrants.frag", FRAGMENT));
  }

  unsigned long waitForWindow() { return display.waitForWindow(TITLE, 15s); }

  // Reads the probes until every one holds its colour (within 3 of 255), for at most 10 s;
  // the failure lists what the last read saw.
  testing::AssertionResult showsPicture(unsigned long window, const std::vector<Probe> &list) {
    std::vector<std::array<int, 2>> at;
    for (const Probe &p : list)
      at.push_back({p.x, p.y});
    std::vector<Rgb> seen;
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end) {
      seen = display.pixels(window, at);
      bool all = seen.size() == list.size();
      for (std::size_t i = 0; all && i < list.size(); ++i)
        for (int c = 0; c < 3; ++c)
          all = all && std::abs(seen[i][c] - list[i].colour[c]) <= 3;
      if (all)
        return testing::AssertionSuccess();
      std::this_thread::sleep_for(20ms);
    }
    std::ostringstream text;
    for (std::size_t i = 0; i < list.size() && i < seen.size(); ++i)
      text << "(" << list[i].x << ", " << list[i].y << "): expected " << list[i].colour[0] << ","
           << list[i].colour[1] << "," << list[i].colour[2] << " saw " << seen[i][0] << ","
           << seen[i][1] << "," << seen[i][2] << "\n";
    return testing::AssertionFailure() << text.str();
  }

  void quit(unsigned long window) {
    player_test::shell("xdotool key --window " + std::to_string(window) + " Escape");
  }

  // 4:3, so the 16:9 picture full screen has bars above and below.
  VirtualDisplay display{320, 240};
  player_test::TempDir dir;
};

TEST_F(PictureEndToEnd, FullScreenOfAnotherSizeShowsTheWholePictureBetweenBars) {
  player_test::Options options;
  options.args = {"release.json"};
  options.whileRunning = [&](int) {
    const unsigned long window = waitForWindow();
    ASSERT_NE(window, 0u) << "no window";
    // 160x90 scaled to the screen's width: 320x180, 30 pixels of bar above and below.
    EXPECT_TRUE(showsPicture(window, probes(320, 240, 0, 30, 320, 180)));
    quit(window);
  };
  const auto run = player_test::runPlayer(dir, options);
  EXPECT_TRUE(run.exited && run.status == 0) << run.err;
}

TEST_F(PictureEndToEnd, AResizedWindowShowsTheWholePictureBetweenBars) {
  player_test::Options options;
  options.whileRunning = [&](int) {
    const unsigned long window = waitForWindow();
    ASSERT_NE(window, 0u) << "no window";
    EXPECT_TRUE(showsPicture(window, probes(160, 90, 0, 0, 160, 90))) << "the configured size";
    const struct {
      int width, height, x, y, w, h;
    } sizes[] = {
        {300, 90, 70, 0, 160, 90},   // wider: bars left and right
        {160, 200, 0, 55, 160, 90},  // taller: bars above and below
        {320, 240, 0, 30, 320, 180}, // larger: the picture grows
    };
    for (const auto &s : sizes) {
      player_test::shell("xdotool windowsize " + std::to_string(window) + " " +
                         std::to_string(s.width) + " " + std::to_string(s.height));
      EXPECT_TRUE(showsPicture(window, probes(s.width, s.height, s.x, s.y, s.w, s.h)))
          << s.width << "x" << s.height;
    }
    quit(window);
  };
  const auto run = player_test::runPlayer(dir, options);
  EXPECT_TRUE(run.exited && run.status == 0) << run.err;
}

} // namespace
