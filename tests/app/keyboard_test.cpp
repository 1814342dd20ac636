// The keyboard controls and the framebuffer-size callback, called as the windowing library
// calls them, and once end to end: a real Escape key sent by xdotool ends the main loop.
#include "frame_fixture.h"

#include "loop.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <unistd.h>

namespace {

using gl_test::Colour;
using gl_test::FrameTest;
using gl_test::pixelNear;

std::string solid(const char *rgb) {
  return std::string(R"(#version 330 core
out vec4 colour;
void main() { colour = vec4()") +
         rgb + ", 1.0); }\n";
}

void press(int key, int action, int mods = 0) {
  handleKeyboard(window, key, glfwGetKeyScancode(key), action, mods);
}

TEST_F(FrameTest, RReloadsTheShaderFilesOncePerPressWhateverTheModifiers) {
  shaders(solid("1.0, 0.0, 0.0"));
  ASSERT_TRUE(initShaders(true));
  drawFrame();
  ASSERT_TRUE(pixelNear(centreX, centreY, {1.0f, 0.0f, 0.0f}));

  const struct {
    const char *colour;
    int mods;
    Colour expected;
  } presses[] = {{"0.0, 1.0, 0.0", 0, {0.0f, 1.0f, 0.0f}},
                 {"0.0, 0.0, 1.0", GLFW_MOD_SHIFT, {0.0f, 0.0f, 1.0f}},
                 {"1.0, 1.0, 0.0", GLFW_MOD_CONTROL, {1.0f, 1.0f, 0.0f}},
                 {"0.0, 1.0, 1.0", GLFW_MOD_ALT | GLFW_MOD_SHIFT, {0.0f, 1.0f, 1.0f}}};
  for (const auto &p : presses) {
    SCOPED_TRACE(p.colour);
    shaders(solid(p.colour));
    press(GLFW_KEY_R, GLFW_PRESS, p.mods);
    drawFrame();
    EXPECT_TRUE(pixelNear(centreX, centreY, p.expected));
    // Holding the key down and letting it go reload nothing more.
    const GLuint built = program;
    shaders(solid("0.5, 0.5, 0.5"));
    press(GLFW_KEY_R, GLFW_REPEAT, p.mods);
    press(GLFW_KEY_R, GLFW_REPEAT, p.mods);
    press(GLFW_KEY_R, GLFW_RELEASE, p.mods);
    EXPECT_EQ(program, built);
    drawFrame();
    EXPECT_TRUE(pixelNear(centreX, centreY, p.expected));
  }
}

// Authoring mode keeps drawing the last good program after a failed reload (and shows why);
// release mode keeps the plain reload, which leaves no picture until the next good one.
TEST_F(FrameTest, AFailedReloadByKeyIsReportedAndTheNextPressRestores) {
  const struct {
    bool release;
    Colour afterFailure;
  } modes[] = {{false, {1.0f, 0.0f, 0.0f}}, {true, {0.0f, 0.0f, 0.0f}}};
  for (const auto &mode : modes) {
    SCOPED_TRACE(mode.release ? "release" : "authoring");
    configurations.demo.release = mode.release;
    shaders(solid("1.0, 0.0, 0.0"));
    ASSERT_TRUE(initShaders(true));
    shaders("#version 330 core\nvoid main() { oops }\n");
    testing::internal::CaptureStderr();
    press(GLFW_KEY_R, GLFW_PRESS);
    const std::string err = testing::internal::GetCapturedStderr();
    if (mode.release)
      EXPECT_EQ(err, "");
    else
      EXPECT_EQ(err.rfind("[ERROR]: fragment shader compile error: ", 0), 0u) << err;
    drawFrame();
    EXPECT_TRUE(pixelNear(centreX, centreY, mode.afterFailure));
    shaders(solid("0.0, 1.0, 0.0"));
    press(GLFW_KEY_R, GLFW_PRESS);
    drawFrame();
    EXPECT_TRUE(pixelNear(centreX, centreY, {0.0f, 1.0f, 0.0f}));
    glDeleteProgram(program);
    program = 0;
  }
}

TEST_F(FrameTest, FFlipsTheFullscreenRequestOnPressesOnly) {
  ASSERT_FALSE(fullscreen);
  press(GLFW_KEY_F, GLFW_PRESS);
  EXPECT_TRUE(fullscreen);
  press(GLFW_KEY_F, GLFW_REPEAT);
  press(GLFW_KEY_F, GLFW_RELEASE);
  EXPECT_TRUE(fullscreen);
  press(GLFW_KEY_F, GLFW_PRESS, GLFW_MOD_SHIFT);
  EXPECT_FALSE(fullscreen);
  press(GLFW_KEY_F, GLFW_PRESS);
  EXPECT_TRUE(fullscreen);
  EXPECT_FALSE(glfwWindowShouldClose(window));
}

TEST_F(FrameTest, EscapeAsksTheWindowToCloseOnAPress) {
  press(GLFW_KEY_ESCAPE, GLFW_RELEASE);
  press(GLFW_KEY_ESCAPE, GLFW_REPEAT);
  EXPECT_FALSE(glfwWindowShouldClose(window));
  press(GLFW_KEY_ESCAPE, GLFW_PRESS, GLFW_MOD_SHIFT);
  EXPECT_TRUE(glfwWindowShouldClose(window));
}

TEST_F(FrameTest, OtherKeysDoNothing) {
  shaders(solid("1.0, 0.0, 0.0"));
  ASSERT_TRUE(initShaders(true));
  const GLuint built = program;
  for (int key : {GLFW_KEY_Q, GLFW_KEY_SPACE, GLFW_KEY_ENTER, GLFW_KEY_UNKNOWN})
    press(key, GLFW_PRESS);
  EXPECT_EQ(program, built);
  EXPECT_FALSE(fullscreen);
  EXPECT_FALSE(glfwWindowShouldClose(window));
}

TEST_F(FrameTest, FramebufferSizeCallbackMovesTheViewport) {
  framebufferSizeCallback(window, 40, 30);
  GLint viewport[4] = {-1, -1, -1, -1};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[0], 0);
  EXPECT_EQ(viewport[1], 0);
  EXPECT_EQ(viewport[2], 40);
  EXPECT_EQ(viewport[3], 30);
}

class RealKeyTest : public FrameTest {
protected:
  RealKeyTest() { visibleWindow = true; }
};

TEST_F(RealKeyTest, AnEscapeKeyFromTheDisplayEndsTheMainLoop) {
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xdotool is not installed";
  const std::string title = "shader-system-keyboard-" + std::to_string(::getpid());
  glfwSetWindowTitle(window, title.c_str());
  glfwSetKeyCallback(window, handleKeyboard);
  shaders(solid("0.0, 0.0, 1.0"));
  ASSERT_TRUE(initShaders(true));

  // The key is sent until the loop has ended, for at most ten seconds. Should every key be
  // lost, the sender asks the window to close itself, so the loop ends and the test fails in
  // seconds instead of hanging.
  std::atomic<bool> ended{false}, gaveUp{false};
  std::thread keys([&] {
    const std::string command =
        "xdotool search --name '" + title + "' key --window %1 Escape >/dev/null 2>&1";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ended && std::chrono::steady_clock::now() < end) {
      std::system(command.c_str());
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!ended) {
      gaveUp = true;
      glfwSetWindowShouldClose(window, GLFW_TRUE);
      glfwPostEmptyEvent();
    }
  });
  mainLoop();
  ended = true;
  keys.join();
  EXPECT_FALSE(gaveUp) << "no Escape key reached the window in ten seconds";
  EXPECT_TRUE(glfwWindowShouldClose(window));
}

} // namespace
