// Rebuilding on save and the failed build's panel on real OpenGL with real files: each way of
// saving rebuilds once with one message, a burst once, an unchanged save or a watch turned off
// not at all; a failed save keeps the picture and shows the log over it until a good save; Tab
// shows the overlay. Frames are driven with the test's clock, so waits do not depend on the
// machine's load.
#include "frame_fixture.h"

#include "frame.h"
#include "live.h"
#include "live_reload.h"
#include "loop.h"
#include "panel_layout.h"
#include "shader_saves.h"

#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using gl_test::Colour;
using gl_test::pixelNear;
using save_test::Save;

std::string solid(const std::string &rgb) {
  return "#version 330 core\nout vec4 colour;\nvoid main() {\n  colour = vec4(" + rgb +
         ", 1.0);\n}\n";
}

int countLines(const std::string &text, const std::string &line) {
  int count = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
    ++count;
  return count;
}

const char *const REBUILT = "[INFO]: shaders rebuilt after a save\n";

class LiveTest : public gl_test::HostFrameTest {
protected:
  void SetUp() override {
    HostFrameTest::SetUp();
    configuration.shaders.watch = true;
  }
  void TearDown() override {
    stopLive(player);
    HostFrameTest::TearDown();
  }

  // Builds `rgb` as the running picture and starts watching.
  void start(const std::string &rgb) {
    shaders(solid(rgb));
    ASSERT_TRUE(open());
    startLive(player);
  }

  // Frames every 5 ms of test time for `span`.
  void frames(std::chrono::milliseconds span) {
    for (auto end = now + span; now < end; now += 5ms)
      reloadOnSave(player, now);
  }

  // Saves the fragment file and lets frames pass; what was printed on standard output.
  std::string saveAndWatch(Save kind, const std::string &from, const std::string &to) {
    testing::internal::CaptureStdout();
    const bool saved =
        save_test::save(kind, path("fragment.glsl"), from, to, [&] { frames(10ms); });
    frames(1000ms);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(saved) << save_test::name(kind);
    return out;
  }

  // The picture plus the panels, as it would be shown.
  void drawWithPanels() {
    drawFrame();
    drawLive(player);
  }

  ShaderWatch::Clock::time_point now = ShaderWatch::Clock::now();
};

TEST_F(LiveTest, EveryWayOfSavingRebuildsOnceWithOneMessage) {
  const std::vector<std::pair<std::string, Colour>> colours = {
      {"1.0, 0.0, 0.0", {1, 0, 0}}, {"0.0, 1.0, 0.0", {0, 1, 0}}, {"0.0, 0.0, 1.0", {0, 0, 1}},
      {"1.0, 1.0, 0.0", {1, 1, 0}}, {"0.0, 1.0, 1.0", {0, 1, 1}}, {"1.0, 0.0, 1.0", {1, 0, 1}}};
  start(colours[0].first);
  for (size_t i = 0; i < 5; ++i) {
    const Save kind = save_test::allSaves[i];
    SCOPED_TRACE(save_test::name(kind));
    const unsigned builds = engine.builds();
    const std::string out = saveAndWatch(kind, colours[i].first, colours[i + 1].first);
    EXPECT_EQ(countLines(out, REBUILT), 1) << out;
    EXPECT_EQ(engine.builds(), builds + 1) << "a save compiles once";
    drawFrame();
    EXPECT_TRUE(pixelNear(centreX, centreY, colours[i + 1].second));
  }
}

TEST_F(LiveTest, ABurstOfWritesRebuildsOnce) {
  start("0.0, 0.0, 0.0");
  testing::internal::CaptureStdout();
  // One writer, the file open while frames pass between its writes: nothing is built from the
  // half-written text, and its close builds the whole of it once, at the next frame.
  const unsigned builds = engine.builds();
  const int fd = ::open(path("fragment.glsl").c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  const std::string text = solid("0.6, 0.0, 0.0");
  for (std::size_t at = 0; at < text.size(); at += 16) {
    ASSERT_TRUE(save_test::writeAll(fd, text.substr(at, 16)));
    frames(20ms);
  }
  EXPECT_EQ(engine.builds(), builds) << "built before the writer closed the file";
  ASSERT_EQ(close(fd), 0);
  frames(5ms);
  EXPECT_EQ(engine.builds(), builds + 1) << "built at the first frame after the close";
  frames(1000ms);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(countLines(out, REBUILT), 1) << out;
  EXPECT_EQ(engine.builds(), builds + 1);
  drawFrame();
  EXPECT_TRUE(pixelNear(centreX, centreY, {0.6f, 0, 0}));
}

TEST_F(LiveTest, ASaveWithoutChangesBuildsNothing) {
  start("0.0, 1.0, 0.0");
  const GLuint running = engine.pipeline().program();
  const unsigned builds = engine.builds();
  for (Save kind : {Save::InPlace, Save::TempRename}) {
    const std::string out = saveAndWatch(kind, "1.0", "1.0");
    EXPECT_EQ(out, "");
  }
  EXPECT_EQ(engine.builds(), builds);
  EXPECT_EQ(engine.pipeline().program(), running);
}

TEST_F(LiveTest, NothingIsWatchedWithWatchOffOrInReleaseMode) {
  const struct {
    bool watch, release;
  } cases[] = {{false, false}, {true, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string("watch ") + (c.watch ? "on" : "off") +
                 (c.release ? ", release" : ", authoring"));
    configuration.shaders.watch = c.watch;
    configuration.demo.release = c.release;
    start("1.0, 0.0, 0.0");
    const std::string out = saveAndWatch(Save::InPlace, "1.0, 0.0, 0.0", "0.0, 0.0, 1.0");
    EXPECT_EQ(out, "");
    drawFrame();
    EXPECT_TRUE(pixelNear(centreX, centreY, {1, 0, 0}));
    stopLive(player);
    engine.close();
  }
}

// A window big enough to show the panels beside the picture.
class PanelTest : public LiveTest {
protected:
  static constexpr int WIDTH = 400, HEIGHT = 240;

  void SetUp() override {
    LiveTest::SetUp();
    if (HasFatalFailure())
      return;
    resize(WIDTH, HEIGHT);
  }

  void resize(int width, int height) {
    glfwSetWindowSize(window, width, height);
    int w = 0, h = 0;
    for (int i = 0; i < 500 && (w != width || h != height); ++i) {
      glfwWaitEventsTimeout(0.01);
      glfwGetFramebufferSize(window, &w, &h);
    }
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    // The driver takes the window's new size for its buffers at a swap.
    glfwSwapBuffers(window);
    glViewport(0, 0, width, height);
  }

  // Pixels of the rectangle from (x, y), bottom-left counted, of the buffer drawn into.
  static std::vector<Colour> region(int x, int y, int width, int height) {
    glFinish();
    std::vector<unsigned char> rgba(size_t(width) * size_t(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<Colour> out;
    for (size_t i = 0; i < rgba.size(); i += 4)
      out.push_back({rgba[i] / 255.0f, rgba[i + 1] / 255.0f, rgba[i + 2] / 255.0f, 1.0f});
    return out;
  }

  // How many pixels of the rectangle are the colour `rgb` within a small tolerance.
  static int countOf(const std::vector<Colour> &pixels, const Colour &rgb) {
    int count = 0;
    for (const Colour &p : pixels)
      count += std::fabs(p[0] - rgb[0]) < 0.02f && std::fabs(p[1] - rgb[1]) < 0.02f &&
               std::fabs(p[2] - rgb[2]) < 0.02f;
    return count;
  }
};

TEST_F(PanelTest, AFailedSaveKeepsThePictureAndShowsWhyUntilAGoodSave) {
  const Colour white = {1, 1, 1};
  start("1.0, 1.0, 1.0");
  drawWithPanels();
  const std::vector<Colour> before = region(0, HEIGHT - 40, 200, 40);
  ASSERT_EQ(countOf(before, white), int(before.size()));

  testing::internal::CaptureStderr();
  const std::string out = saveAndWatch(Save::TempRename, "colour = vec4(", "colour = vec5(");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "");
  EXPECT_EQ(err.rfind("[ERROR]: fragment shader compile error: ", 0), 0u) << err;

  // The panel names the file and line (the broken line is line 4).
  const std::vector<std::string> &problem = buildProblem(player);
  ASSERT_GE(problem.size(), 2u);
  EXPECT_EQ(problem[1].rfind(path("fragment.glsl") + ":4:", 0), 0u) << problem[1];

  // On a white picture: the panel is dark at its edge and carries light letters; the rest of
  // the picture is still the last good one.
  drawWithPanels();
  const std::vector<Colour> covered = region(0, HEIGHT - 40, 200, 40);
  const int dark = int(covered.size()) - countOf(covered, white);
  EXPECT_GT(dark, int(covered.size()) / 2);
  EXPECT_GT(countOf(covered, white) + countOf(covered, {1, 170 / 255.0f, 150 / 255.0f}), 0);
  const Colour edge = gl_test::readPixel(1, HEIGHT - 2);
  EXPECT_LT(edge[0], 0.35f) << "the panel's edge is not dark";
  EXPECT_TRUE(pixelNear(WIDTH - 5, 5, white));
  EXPECT_TRUE(pixelNear(WIDTH / 2, HEIGHT / 3, white));

  // The next good save takes the panel away.
  const std::string fixed = saveAndWatch(Save::InPlace, "vec5(1.0, 1.0, 1.0", "vec4(0.0, 0.0, 1.0");
  EXPECT_EQ(countLines(fixed, REBUILT), 1) << fixed;
  EXPECT_TRUE(buildProblem(player).empty());
  drawWithPanels();
  const std::vector<Colour> cleared = region(0, HEIGHT - 40, 200, 40);
  EXPECT_EQ(countOf(cleared, {0, 0, 1}), int(cleared.size()));
}

TEST_F(PanelTest, TabShowsAndHidesTheOverlayInAuthoringModeOnly) {
  start("1.0, 1.0, 1.0");
  const auto bottomLeftWhite = [&] {
    drawWithPanels();
    const std::vector<Colour> corner = region(0, 0, 120, 30);
    return countOf(corner, {1, 1, 1}) == int(corner.size());
  };
  EXPECT_TRUE(bottomLeftWhite());
  handleKeyboard(window, GLFW_KEY_TAB, 0, GLFW_PRESS, 0);
  EXPECT_FALSE(bottomLeftWhite());
  handleKeyboard(window, GLFW_KEY_TAB, 0, GLFW_PRESS, 0);
  EXPECT_TRUE(bottomLeftWhite());

  configuration.demo.release = true;
  handleKeyboard(window, GLFW_KEY_TAB, 0, GLFW_PRESS, 0);
  EXPECT_TRUE(bottomLeftWhite());
}

TEST_F(PanelTest, ALongMessageWrapsAndItsLastCharactersAreDrawn) {
  start("1.0, 1.0, 1.0");
  // Mesa names the identifier in its message: longer than a row of a 400-pixel panel.
  const std::string name = "an_identifier_far_too_long_for_one_row_of_a_narrow_window_beside_the_editor";
  testing::internal::CaptureStderr();
  saveAndWatch(Save::InPlace, "colour = vec4(1.0,", "colour = vec4(" + name + ",");
  testing::internal::GetCapturedStderr();
  ASSERT_FALSE(buildProblem(player).empty());
  drawWithPanels();
  const std::vector<std::string> &rows = errorPanelRows(player);
  // The panel stands in the top third of the picture, here the whole window.
  const PanelPlace place = errorPanelPlace(player);
  EXPECT_EQ(place.x, 0);
  EXPECT_EQ(place.y, 0);
  EXPECT_EQ(place.width, WIDTH);
  EXPECT_LE(place.height, HEIGHT / 3);
  const int scale = place.scale;
  const panel_layout::Room room = panel_layout::room(place.width, place.height, scale);
  for (const std::string &row : rows)
    EXPECT_LE(panel_layout::textWidth(row), room.columns) << row;

  // The row where the message about the identifier ends: "...' undeclared".
  size_t last = rows.size();
  for (size_t i = 0; i < rows.size() && last == rows.size(); ++i)
    if (rows[i].size() >= 12 && rows[i].compare(rows[i].size() - 12, 12, "' undeclared") == 0)
      last = i;
  ASSERT_LT(last, rows.size()) << testing::PrintToString(rows);
  std::string joined; // the rows without their indents
  for (size_t i = 0; i <= last; ++i)
    joined += rows[i].substr(rows[i].find_first_not_of(' '));
  EXPECT_NE(joined.find(name.substr(name.size() - 20)), std::string::npos)
      << "the identifier's end is on the panel: " << testing::PrintToString(rows);

  // Letters in the cell of the row's last two characters ("ed"), in the panel's own colour.
  const std::string &row = rows[last];
  const int right = place.x + (panel_layout::MARGIN + panel_layout::textWidth(row)) * scale;
  const int left = right - panel_layout::textWidth(row.substr(row.size() - 2)) * scale;
  const int top = (panel_layout::MARGIN + int(last) * panel_layout::LINE_HEIGHT) * scale;
  const int rowHeight = panel_layout::LINE_HEIGHT * scale;
  ASSERT_LE(top + rowHeight, place.height);
  const std::vector<Colour> cell = region(left, HEIGHT - top - rowHeight, right - left, rowHeight);
  EXPECT_GT(countOf(cell, {1, 170 / 255.0f, 150 / 255.0f}), 4)
      << "no letters where the row ends, at x " << left << " to " << right << ", y " << top;
}

// A log longer than a small window: the panel keeps to the top third of a 320x240 window,
// its rows as many as fit there, the last saying how many lines are on the console; the lower
// two thirds show the last good picture, untouched.
TEST_F(PanelTest, InA320x240WindowThePanelCoversAThirdAtMostAndNamesTheRest) {
  resize(320, 240);
  start("1.0, 1.0, 1.0");
  // Twenty undeclared names: a log of twenty errors at least.
  std::string body;
  for (int i = 0; i < 20; ++i)
    body += "  colour.r += missing" + std::to_string(i) + ";\n";
  testing::internal::CaptureStderr();
  saveAndWatch(Save::InPlace, "  colour = vec4(1.0, 1.0, 1.0, 1.0);\n",
               "  colour = vec4(1.0, 1.0, 1.0, 1.0);\n" + body);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::vector<std::string> &problem = buildProblem(player);
  ASSERT_GE(problem.size(), 21u) << err;
  drawWithPanels();

  const PanelPlace place = errorPanelPlace(player);
  EXPECT_EQ(place.y, 0);
  EXPECT_LE(place.height, 240 / 3);
  const std::vector<std::string> &rows = errorPanelRows(player);
  const panel_layout::Room room = panel_layout::room(place.width, place.height, place.scale);
  ASSERT_GE(rows.size(), 4u) << "a heading and the first lines, at a size that gives them";
  EXPECT_EQ(int(rows.size()), room.rows);
  EXPECT_EQ(rows.front(), problem.front());
  const std::string &note = rows.back();
  EXPECT_EQ(note.rfind("... ", 0), 0u) << note;
  EXPECT_NE(note.find(" more lines on the console"), std::string::npos) << note;

  // Dark panel pixels in the top third, the white picture below it.
  const std::vector<Colour> top = region(0, 240 - 80, 320, 80);
  EXPECT_GT(int(top.size()) - countOf(top, {1, 1, 1}), int(top.size()) / 4);
  const std::vector<Colour> below = region(0, 0, 320, 240 - 80);
  EXPECT_EQ(countOf(below, {1, 1, 1}), int(below.size()));
}

TEST_F(PanelTest, TheOverlayStaysInsideAShortPictureWithTheTimeLine) {
  // A 512x64 picture between bars in a 512x200 window: the bars are 68 pixels high.
  resize(512, 200);
  configuration.width = 512;
  configuration.height = 64;
  std::string error;
  ASSERT_TRUE(createPicture(player, error)) << error;
  start("0.0, 0.0, 1.0");
  handleKeyboard(window, GLFW_KEY_TAB, 0, GLFW_PRESS, 0);
  drawPicture(player, 0.0);
  drawLive(player);

  const std::vector<std::string> &rows = overlayRows(player);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].rfind("time ", 0), 0u) << testing::PrintToString(rows);

  const std::vector<Colour> below = region(0, 0, 512, 68);
  const std::vector<Colour> above = region(0, 132, 512, 68);
  EXPECT_EQ(countOf(below, {0, 0, 0}), int(below.size())) << "the overlay is on the lower bar";
  EXPECT_EQ(countOf(above, {0, 0, 0}), int(above.size())) << "the overlay is on the upper bar";
  // The time is the top row: letters in the picture's upper half, the picture beside them.
  const std::vector<Colour> upper = region(0, 100, 512, 32);
  EXPECT_GT(countOf(upper, {1, 1, 1}), 20) << "no letters in the picture's upper half";
  EXPECT_TRUE(pixelNear(505, 128, {0, 0, 1}));
}

} // namespace
