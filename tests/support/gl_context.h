// A window with a core-profile OpenGL 3.3 context and GLEW loaded the way start-up does it,
// hidden by default, for tests and benchmarks that draw with real OpenGL. Needs a display
// (Xvfb); ok() says whether the context came up and lastError() why not.
#pragma once

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <string>

namespace gl_test {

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

} // namespace gl_test
