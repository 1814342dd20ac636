// The player's frame; see frame.h. A frame allocates nothing and looks up no names: every
// location comes from the engine's running pipeline.
#include "frame.h"

#include "live.h"
#include "player.h"

bool createPicture(Player &player, std::string &error) {
  return player.engine.createPicture(player.configuration.width, player.configuration.height,
                                     error);
}

void drawPicture(Player &player, double time) {
  player.engine.renderFrame(time);
  if (!player.engine.picture().ok())
    return;
  // The window's framebuffer in pixels, not screen coordinates: they differ on HiDPI screens.
  int width = 0, height = 0;
  glfwGetFramebufferSize(player.window, &width, &height);
  player.engine.picture().present(width, height);
}

void render(Player &player, double time) {
  drawPicture(player, time);
  drawLive(player);
  glfwSwapBuffers(player.window);
  glfwPollEvents();
}
