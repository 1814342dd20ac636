// The player's mouse as iMouse; see mouse.h. The window shows the picture scaled to fit
// between black bars, so a cursor position goes through the same fit backwards.
#include "mouse.h"

#include "player.h"
#include "shadertoy_mouse.h"

#include "engine/render_target.h"

namespace {

// The cursor's position (screen coordinates from the top left) in the picture's pixels.
void toPicture(const Player &player, double x, double y, float &px, float &py) {
  GLFWwindow *window = player.window;
  const DezuDozore::Configuration &configuration = player.configuration;
  int windowWidth = 0, windowHeight = 0, width = 0, height = 0;
  glfwGetWindowSize(window, &windowWidth, &windowHeight);
  glfwGetFramebufferSize(window, &width, &height);
  const double scaleX = windowWidth > 0 ? double(width) / windowWidth : 1.0;
  const double scaleY = windowHeight > 0 ? double(height) / windowHeight : 1.0;
  const double fx = x * scaleX;
  const double fy = height - y * scaleY;
  FitRect fit = fitRect(configuration.width, configuration.height, width, height);
  if (!player.engine.picture().ok())
    fit = {0, 0, width, height};
  px = fit.width > 0 ? float((fx - fit.x) * configuration.width / fit.width) : 0.0f;
  py = fit.height > 0 ? float((fy - fit.y) * configuration.height / fit.height) : 0.0f;
}

void onButton(GLFWwindow *window, int button, int action, int) {
  Player *player = playerOf(window);
  if (player == nullptr || button != GLFW_MOUSE_BUTTON_LEFT)
    return;
  if (action == GLFW_RELEASE) {
    player->mouse.release();
    return;
  }
  double x = 0, y = 0;
  glfwGetCursorPos(window, &x, &y);
  float px = 0, py = 0;
  toPicture(*player, x, y, px, py);
  player->mouse.press(px, py);
}

void onCursor(GLFWwindow *window, double x, double y) {
  Player *player = playerOf(window);
  if (player == nullptr)
    return;
  float px = 0, py = 0;
  toPicture(*player, x, y, px, py);
  player->mouse.move(px, py);
}

} // namespace

void followMouse(Player &player) {
  glfwSetMouseButtonCallback(player.window, onButton);
  glfwSetCursorPosCallback(player.window, onCursor);
}

std::array<float, 4> mouseForFrame(const Player &player) { return player.mouse.value(); }

void mouseFrameDrawn(Player &player) { player.mouse.frameDrawn(); }
