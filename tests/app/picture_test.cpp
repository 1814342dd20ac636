// The player's picture on real OpenGL: drawn at the configured size whatever the window's,
// shown whole and undistorted between black bars when the window is resized, and with
// `resolution` the picture's size, drawn straight into a window of the picture's own size with
// the same bytes. Probes read the window's back buffer.
#include "frame_fixture.h"

#include "frame.h"

#include <chrono>
#include <thread>
#include <vector>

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
      {40, 30, 0, 0, 40, 30},   // the picture's own size: drawn straight into the window
      {64, 48, 0, 0, 64, 48},   // the same proportions: no bars
      {128, 48, 32, 0, 64, 48}, // wider: bars left and right
      {64, 96, 0, 24, 64, 48},  // taller: bars above and below
      {40, 30, 0, 0, 40, 30},   // the picture's own size again
      {128, 48, 32, 0, 64, 48}, // and through the picture once more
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

// A window of the picture's size is drawn into straight, without the copy through the
// picture: every byte of the window must be what the copy gave, for a picture whose every
// pixel differs (fractions that round either way, in every channel), at a few times.
TEST_F(PictureTest, AWindowOfThePicturesSizeShowsTheSameBytesDrawnStraight) {
  shaders(R"(#version 330 core
uniform float time;
uniform vec2 resolution;
out vec4 colour;
void main() {
  vec2 p = gl_FragCoord.xy / resolution;
  float n = fract(sin(dot(gl_FragCoord.xy, vec2(12.9898, 78.233)) + time) * 43758.5453);
  colour = vec4(n, p.x * 0.731 + 0.0013 * time, fract(p.y * 3.3 + n * 0.1), 0.5 + 0.5 * n);
}
)");
  ASSERT_TRUE(open());
  std::string error;
  ASSERT_TRUE(engine.createPicture(64, 48, error)) << error;
  ASSERT_TRUE(resize(64, 48));
  ASSERT_TRUE(drawsStraight(player));
  const auto windowBytes = [] {
    std::vector<unsigned char> bytes(64 * 48 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 64, 48, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    return bytes;
  };
  for (double time : {0.0, 1.25, 7.5}) {
    SCOPED_TRACE(time);
    // Through the picture, as every window size was drawn before.
    engine.renderFrame(time);
    engine.picture().present(64, 48);
    const std::vector<unsigned char> copied = windowBytes();
    glClearColor(0.3f, 0.6f, 0.9f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    drawPicture(player, time);
    const std::vector<unsigned char> straight = windowBytes();
    std::size_t differing = 0, first = 0;
    for (std::size_t i = 0; i < copied.size(); ++i)
      if (copied[i] != straight[i] && differing++ == 0)
        first = i;
    EXPECT_EQ(differing, 0u) << "first at pixel (" << first / 4 % 64 << ", " << first / 4 / 64
                             << ") channel " << first % 4 << ": " << int(straight[first])
                             << " drawn straight, " << int(copied[first]) << " copied";
  }
}

TEST_F(PictureTest, APictureBeyondTheLimitIsRefusedWithTheLimit) {
  std::string error;
  EXPECT_FALSE(engine.createPicture(0, 100, error));
  EXPECT_NE(error.find("size 0x100 is outside 1x1 to "), std::string::npos) << error;
  EXPECT_FALSE(engine.createPicture(1 << 20, 100, error));
  EXPECT_NE(error.find("size 1048576x100 is outside"), std::string::npos) << error;
}

} // namespace
