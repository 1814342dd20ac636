// The player host's window link and what its window says of the frame; see player.h.
#include "player.h"

void attachWindow(Player &player, GLFWwindow *window) { glfwSetWindowUserPointer(window, &player); }

Player *playerOf(GLFWwindow *window) {
  return window ? static_cast<Player *>(glfwGetWindowUserPointer(window)) : nullptr;
}

bool drawsStraight(const Player &player) {
  const RenderTarget &picture = player.engine.picture();
  if (!picture.ok())
    return true;
  // The window's framebuffer in pixels, not screen coordinates: they differ on HiDPI screens.
  int width = 0, height = 0;
  glfwGetFramebufferSize(player.window, &width, &height);
  return width == picture.width() && height == picture.height();
}
