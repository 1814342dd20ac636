// A window with a core-profile OpenGL context and GLEW loaded the way start-up does it,
// hidden by default, and pixel probes with a tolerance for tests that draw with real OpenGL.
#pragma once

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>

namespace gl_test {

using Colour = std::array<float, 4>;

class GlWindow {
public:
  // `visible` windows receive real input (e.g. keys sent by xdotool).
  explicit GlWindow(int width = 64, int height = 48, bool visible = false,
                    const char *title = "shader system test") {
    glfwSetErrorCallback(&GlWindow::recordError);
    // One windowing session for the whole process: closing the display would unload the
    // OpenGL driver, and the driver's own allocations would then show as leaks of no module,
    // which the sanitizer's suppressions cannot name.
    static const bool initialised = glfwInit() == GLFW_TRUE;
    if (!initialised)
      return;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_VISIBLE, visible ? GLFW_TRUE : GLFW_FALSE);
    handle = glfwCreateWindow(width, height, title, nullptr, nullptr);
    if (handle == nullptr)
      return;
    glfwMakeContextCurrent(handle);
    const GLenum glew = glewInit();
    glewReady = glew == GLEW_OK;
    if (!glewReady)
      lastError() = std::string("glewInit: ") +
                    reinterpret_cast<const char *>(glewGetErrorString(glew));
    // glewInit may leave an error behind on core contexts; tests start with none.
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  ~GlWindow() {
    if (handle != nullptr)
      glfwDestroyWindow(handle);
  }
  GlWindow(const GlWindow &) = delete;
  GlWindow &operator=(const GlWindow &) = delete;

  bool ok() const { return handle != nullptr && glewReady; }
  GLFWwindow *get() const { return handle; }
  // The windowing library's last complaint, to say why a window could not be made.
  static std::string &lastError() {
    static std::string text;
    return text;
  }

private:
  static void recordError(int code, const char *description) {
    lastError() = "GLFW error " + std::to_string(code) + ": " + (description ? description : "");
  }

  GLFWwindow *handle = nullptr;
  bool glewReady = false;
};

// The RGBA of pixel (x, y), counted from the bottom-left corner, of the buffer drawn into.
inline Colour readPixel(int x, int y) {
  glFinish();
  unsigned char rgba[4] = {0, 0, 0, 0};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  return {rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f};
}

// Passes when the RGB of pixel (x, y) lies within `tolerance` of `expected` on every channel;
// the failure names the pixel, the expected and the observed colour.
inline testing::AssertionResult pixelNear(int x, int y, const Colour &expected,
                                          float tolerance = 2.5f / 255.0f) {
  const Colour seen = readPixel(x, y);
  bool near = true;
  for (int c = 0; c < 3; ++c)
    near = near && std::fabs(seen[c] - expected[c]) <= tolerance;
  if (near)
    return testing::AssertionSuccess();
  std::ostringstream text;
  text << "pixel (" << x << ", " << y << "): expected (" << expected[0] << ", " << expected[1]
       << ", " << expected[2] << "), observed (" << seen[0] << ", " << seen[1] << ", " << seen[2]
       << "), tolerance " << tolerance;
  return testing::AssertionFailure() << text.str();
}

} // namespace gl_test
