// The player's mouse as iMouse; see mouse.h. The window shows the picture scaled to fit
// between black bars, so a cursor position goes through the same fit backwards.
#include "mouse.h"

#include "shadertoy_mouse.h"
#include "state.h"

#include "engine/render_target.h"

namespace {

ShadertoyMouse mouse;

// The cursor's position (screen coordinates from the top left) in the picture's pixels.
void toPicture(GLFWwindow *window, double x, double y, float &px, float &py) {
  int windowWidth = 0, windowHeight = 0, width = 0, height = 0;
  glfwGetWindowSize(window, &windowWidth, &windowHeight);
  glfwGetFramebufferSize(window, &width, &height);
  const double scaleX = windowWidth > 0 ? double(width) / windowWidth : 1.0;
  const double scaleY = windowHeight > 0 ? double(height) / windowHeight : 1.0;
  const double fx = x * scaleX;
  const double fy = height - y * scaleY;
  FitRect fit = fitRect(configurations.width, configurations.height, width, height);
  if (!engine.picture().ok())
    fit = {0, 0, width, height};
  px = fit.width > 0 ? float((fx - fit.x) * configurations.width / fit.width) : 0.0f;
  py = fit.height > 0 ? float((fy - fit.y) * configurations.height / fit.height) : 0.0f;
}

void onButton(GLFWwindow *window, int button, int action, int) {
  if (button != GLFW_MOUSE_BUTTON_LEFT)
    return;
  if (action == GLFW_RELEASE) {
    mouse.release();
    return;
  }
  double x = 0, y = 0;
  glfwGetCursorPos(window, &x, &y);
  float px = 0, py = 0;
  toPicture(window, x, y, px, py);
  mouse.press(px, py);
}

void onCursor(GLFWwindow *window, double x, double y) {
  float px = 0, py = 0;
  toPicture(window, x, y, px, py);
  mouse.move(px, py);
}

} // namespace

void followMouse(GLFWwindow *window) {
  glfwSetMouseButtonCallback(window, onButton);
  glfwSetCursorPosCallback(window, onCursor);
}

std::array<float, 4> mouseForFrame() { return mouse.value(); }

void mouseFrameDrawn() { mouse.frameDrawn(); }
