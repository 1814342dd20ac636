// The keyboard controls and the framebuffer-size callback, called as the windowing library
// calls them, the player's frame after a resize, and once end to end: a real Escape key sent
// by xdotool ends the main loop.
#include "frame_fixture.h"

#include "frame.h"
#include "key_codes.h"
#include "loop.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <unistd.h>

namespace {

using gl_test::Colour;
using gl_test::HostFrameTest;
using gl_test::pixelNear;

std::string solid(const char *rgb) {
  return std::string(R"(#version 330 core
out vec4 colour;
void main() { colour = vec4()") +
         rgb + ", 1.0); }\n";
}

// As the windowing library calls the callback: with the window, which leads to its player.
void press(GLFWwindow *window, int key, int action, int mods = 0) {
  handleKeyboard(window, key, glfwGetKeyScancode(key), action, mods);
}

TEST_F(HostFrameTest, RReloadsTheShaderFilesOncePerPressWhateverTheModifiers) {
  shaders(solid("1.0, 0.0, 0.0"));
  ASSERT_TRUE(open());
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
    const unsigned builds = engine.builds();
    press(window, GLFW_KEY_R, GLFW_PRESS, p.mods);
    EXPECT_EQ(engine.builds(), builds + 1) << "a press compiles once";
    drawFrame();
    EXPECT_TRUE(pixelNear(centreX, centreY, p.expected));
    // Holding the key down and letting it go reload nothing more.
    const GLuint built = engine.pipeline().program();
    shaders(solid("0.5, 0.5, 0.5"));
    press(window, GLFW_KEY_R, GLFW_REPEAT, p.mods);
    press(window, GLFW_KEY_R, GLFW_REPEAT, p.mods);
    press(window, GLFW_KEY_R, GLFW_RELEASE, p.mods);
    EXPECT_EQ(engine.pipeline().program(), built);
    EXPECT_EQ(engine.builds(), builds + 1);
    drawFrame();
    EXPECT_TRUE(pixelNear(centreX, centreY, p.expected));
  }
}

// Authoring mode keeps drawing the last good program after a failed reload (and shows why);
// release mode keeps the plain reload, which leaves no picture until the next good one.
TEST_F(HostFrameTest, AFailedReloadByKeyIsReportedAndTheNextPressRestores) {
  const struct {
    bool release;
    Colour afterFailure;
  } modes[] = {{false, {1.0f, 0.0f, 0.0f}}, {true, {0.0f, 0.0f, 0.0f}}};
  for (const auto &mode : modes) {
    SCOPED_TRACE(mode.release ? "release" : "authoring");
    configuration.demo.release = mode.release;
    shaders(solid("1.0, 0.0, 0.0"));
    ASSERT_TRUE(open());
    shaders("#version 330 core\nvoid main() { oops }\n");
    testing::internal::CaptureStderr();
    press(window, GLFW_KEY_R, GLFW_PRESS);
    const std::string err = testing::internal::GetCapturedStderr();
    if (mode.release)
      EXPECT_EQ(err, "");
    else
      EXPECT_EQ(err.rfind("[ERROR]: fragment shader compile error: ", 0), 0u) << err;
    drawFrame();
    EXPECT_TRUE(pixelNear(centreX, centreY, mode.afterFailure));
    shaders(solid("0.0, 1.0, 0.0"));
    press(window, GLFW_KEY_R, GLFW_PRESS);
    drawFrame();
    EXPECT_TRUE(pixelNear(centreX, centreY, {0.0f, 1.0f, 0.0f}));
    engine.close();
  }
}

TEST_F(HostFrameTest, FFlipsTheFullscreenRequestOnPressesOnly) {
  ASSERT_FALSE(player.fullscreen);
  press(window, GLFW_KEY_F, GLFW_PRESS);
  EXPECT_TRUE(player.fullscreen);
  press(window, GLFW_KEY_F, GLFW_REPEAT);
  press(window, GLFW_KEY_F, GLFW_RELEASE);
  EXPECT_TRUE(player.fullscreen);
  press(window, GLFW_KEY_F, GLFW_PRESS, GLFW_MOD_SHIFT);
  EXPECT_FALSE(player.fullscreen);
  press(window, GLFW_KEY_F, GLFW_PRESS);
  EXPECT_TRUE(player.fullscreen);
  EXPECT_FALSE(glfwWindowShouldClose(window));
}

TEST_F(HostFrameTest, EscapeAsksTheWindowToCloseOnAPress) {
  press(window, GLFW_KEY_ESCAPE, GLFW_RELEASE);
  press(window, GLFW_KEY_ESCAPE, GLFW_REPEAT);
  EXPECT_FALSE(glfwWindowShouldClose(window));
  press(window, GLFW_KEY_ESCAPE, GLFW_PRESS, GLFW_MOD_SHIFT);
  EXPECT_TRUE(glfwWindowShouldClose(window));
}

TEST_F(HostFrameTest, OtherKeysDoNothing) {
  shaders(solid("1.0, 0.0, 0.0"));
  ASSERT_TRUE(open());
  const GLuint built = engine.pipeline().program();
  for (int key : {GLFW_KEY_Q, GLFW_KEY_SPACE, GLFW_KEY_ENTER, GLFW_KEY_UNKNOWN})
    press(window, key, GLFW_PRESS);
  EXPECT_EQ(engine.pipeline().program(), built);
  EXPECT_FALSE(player.fullscreen);
  EXPECT_FALSE(glfwWindowShouldClose(window));
}

TEST_F(HostFrameTest, FramebufferSizeCallbackMovesTheViewport) {
  framebufferSizeCallback(window, 40, 30);
  GLint viewport[4] = {-1, -1, -1, -1};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[0], 0);
  EXPECT_EQ(viewport[1], 0);
  EXPECT_EQ(viewport[2], 40);
  EXPECT_EQ(viewport[3], 30);
}

// The player's frame: `time` and the configured `resolution` reach the shader through
// render(), whose event poll runs the framebuffer-size callback.
TEST_F(HostFrameTest, TimeAndTheConfiguredResolutionReachTheShaderAfterAResize) {
  shaders(R"(#version 330 core
uniform float time;
uniform vec2 resolution;
out vec4 colour;
void main() { colour = vec4(time, resolution.x / 1000.0, resolution.y / 1000.0, 1.0); }
)");
  ASSERT_TRUE(open());
  drawFrame(0.375);
  EXPECT_TRUE(pixelNear(centreX, centreY, {0.375f, 0.8f, 0.6f}));

  // The window grows. Frames go on: the poll that ends each one runs the registered
  // callback, which moves the viewport; "resolution" stays the configured size.
  glfwSetFramebufferSizeCallback(window, framebufferSizeCallback);
  glfwSetWindowSize(window, 96, 72);
  GLint viewport[4] = {};
  for (int frame = 0; frame < 500 && viewport[2] != 96; ++frame) {
    render(player, 0.125);
    glGetIntegerv(GL_VIEWPORT, viewport);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(viewport[2], 96);
  EXPECT_EQ(viewport[3], 72);
  // The swap of the frame that saw the new size has resized the drawable; draw once more.
  render(player, 0.125);
  drawFrame(0.125);
  EXPECT_TRUE(pixelNear(90, 70, {0.125f, 0.8f, 0.6f})) << "outside the old 64x48 framebuffer";
  EXPECT_TRUE(pixelNear(5, 5, {0.125f, 0.8f, 0.6f}));
}

class RealKeyTest : public HostFrameTest {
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
  ASSERT_TRUE(open());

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
  mainLoop(player);
  ended = true;
  keys.join();
  EXPECT_FALSE(gaveUp) << "no Escape key reached the window in ten seconds";
  EXPECT_TRUE(glfwWindowShouldClose(window));
}

TEST(KeyCodes, KeysTakeTheirJavaScriptCodes) {
  const struct {
    int key, code;
  } cases[] = {{GLFW_KEY_A, 65},     {GLFW_KEY_Z, 90},      {GLFW_KEY_0, 48},
               {GLFW_KEY_9, 57},     {GLFW_KEY_SPACE, 32},  {GLFW_KEY_LEFT, 37},
               {GLFW_KEY_UP, 38},    {GLFW_KEY_RIGHT, 39},  {GLFW_KEY_DOWN, 40},
               {GLFW_KEY_ENTER, 13}, {GLFW_KEY_ESCAPE, 27}, {GLFW_KEY_LEFT_SHIFT, 16},
               {GLFW_KEY_RIGHT_CONTROL, 17}, {GLFW_KEY_F1, 112}, {GLFW_KEY_F12, 123},
               {GLFW_KEY_KP_3, 99},  {GLFW_KEY_MINUS, 189}, {GLFW_KEY_WORLD_1, -1},
               {GLFW_KEY_UNKNOWN, -1}};
  for (const auto &c : cases)
    EXPECT_EQ(javascriptKeyCode(c.key), c.code) << c.key;
}

TEST_F(HostFrameTest, KeysReachTheKeyboardTextureWhileAuthoringOnly) {
  shaders(solid("0.0, 0.0, 0.0"));
  for (bool release : {false, true}) {
    SCOPED_TRACE(release ? "release mode" : "authoring mode");
    engine.close();
    configuration.demo.release = release;
    ASSERT_TRUE(open());
    const auto held = [&](int code) { return engine.keyboard().texels()[std::size_t(code)] == 255; };
    press(window, GLFW_KEY_LEFT, GLFW_PRESS);
    press(window, GLFW_KEY_Q, GLFW_PRESS);
    EXPECT_EQ(held(37), !release);
    EXPECT_EQ(held(81), !release);
    press(window, GLFW_KEY_Q, GLFW_REPEAT);
    press(window, GLFW_KEY_Q, GLFW_RELEASE);
    EXPECT_FALSE(held(81));
    EXPECT_EQ(held(37), !release);
    press(window, GLFW_KEY_LEFT, GLFW_RELEASE);
    EXPECT_FALSE(held(37));
  }
}

} // namespace
