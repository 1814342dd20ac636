// The player host's window link; see player.h.
#include "player.h"

void attachWindow(Player &player, GLFWwindow *window) { glfwSetWindowUserPointer(window, &player); }

Player *playerOf(GLFWwindow *window) {
  return window ? static_cast<Player *>(glfwGetWindowUserPointer(window)) : nullptr;
}
