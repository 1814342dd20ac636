// The player's picture on real OpenGL: drawn at the configured size whatever the window's,
// shown whole and undistorted between black bars when the window is resized, and with
// `resolution` the picture's size. Probes read the window's back buffer.
#include "frame_fixture.h"

#include "frame.h"

#include <chrono>
#include <thread>

namespace {

using gl_test::Colour;
using gl_test::HostFrameTest;
using gl_test::pixelNear;

// Four quadrants of the picture, told apart by colour: red bottom left, green bottom right,
// blue top left, white top right, laid out by `resolution`.
const char *const quadrants = R"(#version 330 core
uniform vec2 resolution;
out vec4 colour;
void main() {
  vec2 p = gl_FragCoord.xy / resolution;
  if (p.y < 0.5)
    colour = p.x < 0.5 ? vec4(1.0, 0.0, 0.0, 1.0) : vec4(0.0, 1.0, 0.0, 1.0);
  else
    colour = p.x < 0.5 ? vec4(0.0, 0.0, 1.0, 1.0) : vec4(1.0);
}
)";

const Colour black = {0.0f, 0.0f, 0.0f};
const Colour red = {1.0f, 0.0f, 0.0f};
const Colour green = {0.0f, 1.0f, 0.0f};
const Colour blue = {0.0f, 0.0f, 1.0f};
const Colour white = {1.0f, 1.0f, 1.0f};

class PictureTest : public HostFrameTest {
protected:

  // Resizes the window and waits (bounded) until its framebuffer has the new size.
  bool resize(int width, int height) {
    glfwSetWindowSize(window, width, height);
    for (int i = 0; i < 500; ++i) {
      glfwPollEvents();
      int w = 0, h = 0;
      glfwGetFramebufferSize(window, &w, &h);
      if (w == width && h == height) {
        // Mesa resizes the drawable's buffers at the next swap.
        glfwSwapBuffers(window);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
};

TEST_F(PictureTest, TheWholePictureShowsUndistortedInAnyWindowShape) {
  shaders(quadrants);
  ASSERT_TRUE(open());
  std::string error;
  // 4:3, as the 64x48 window.
  ASSERT_TRUE(engine.createPicture(40, 30, error)) << error;

  const struct {
    int width, height;
    int x, y, w, h; // where the picture must be
  } windows[] = {
      {64, 48, 0, 0, 64, 48},   // the same proportions: no bars
      {128, 48, 32, 0, 64, 48}, // wider: bars left and right
      {64, 96, 0, 24, 64, 48},  // taller: bars above and below
      {40, 30, 0, 0, 40, 30},   // the picture's own size
  };
  for (const auto &w : windows) {
    SCOPED_TRACE(std::to_string(w.width) + "x" + std::to_string(w.height));
    ASSERT_TRUE(resize(w.width, w.height));
    drawPicture(player, 0.0);
    // Each corner of the picture holds its quadrant; the centre of each quadrant too.
    EXPECT_TRUE(pixelNear(w.x + 1, w.y + 1, red));
    EXPECT_TRUE(pixelNear(w.x + w.w - 2, w.y + 1, green));
    EXPECT_TRUE(pixelNear(w.x + 1, w.y + w.h - 2, blue));
    EXPECT_TRUE(pixelNear(w.x + w.w - 2, w.y + w.h - 2, white));
    EXPECT_TRUE(pixelNear(w.x + w.w / 4, w.y + w.h / 4, red));
    EXPECT_TRUE(pixelNear(w.x + 3 * w.w / 4, w.y + 3 * w.h / 4, white));
    // The bars are black, right up to the picture's edge.
    if (w.x > 0) {
      EXPECT_TRUE(pixelNear(0, w.height / 2, black));
      EXPECT_TRUE(pixelNear(w.x - 1, w.height / 2, black));
      EXPECT_TRUE(pixelNear(w.width - 1, w.height / 2, black));
      EXPECT_TRUE(pixelNear(w.x + w.w, w.height / 2, black));
    }
    if (w.y > 0) {
      EXPECT_TRUE(pixelNear(w.width / 2, 0, black));
      EXPECT_TRUE(pixelNear(w.width / 2, w.y - 1, black));
      EXPECT_TRUE(pixelNear(w.width / 2, w.height - 1, black));
      EXPECT_TRUE(pixelNear(w.width / 2, w.y + w.h, black));
    }
  }
}

// `resolution` is the picture's size: a shader drawing a pixel grid sees the configured
// size's pixels, scaled as a whole, not the window's.
TEST_F(PictureTest, TheShaderSeesThePictureSizeAsResolution) {
  shaders(R"(#version 330 core
uniform vec2 resolution;
out vec4 colour;
void main() { colour = vec4(resolution.x / 255.0, resolution.y / 255.0, 0.0, 1.0); }
)");
  ASSERT_TRUE(open());
  std::string error;
  ASSERT_TRUE(engine.createPicture(200, 100, error)) << error;
  ASSERT_TRUE(resize(64, 48));
  drawPicture(player, 0.0);
  EXPECT_TRUE(pixelNear(32, 24, {200.0f / 255, 100.0f / 255, 0.0f}));
  // 2:1 in 64x48: 64x32 between bars of 8 pixels.
  EXPECT_TRUE(pixelNear(32, 3, black));
  EXPECT_TRUE(pixelNear(32, 44, black));
}

TEST_F(PictureTest, APictureBeyondTheLimitIsRefusedWithTheLimit) {
  std::string error;
  EXPECT_FALSE(engine.createPicture(0, 100, error));
  EXPECT_NE(error.find("size 0x100 is outside 1x1 to "), std::string::npos) << error;
  EXPECT_FALSE(engine.createPicture(1 << 20, 100, error));
  EXPECT_NE(error.find("size 1048576x100 is outside"), std::string::npos) << error;
}

} // namespace
