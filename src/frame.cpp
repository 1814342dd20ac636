// The player's frame; see frame.h. A frame allocates nothing and looks up no names: every
// location comes from the engine's running pipeline.
#include "frame.h"

#include "live.h"
#include "state.h"

bool createPicture(std::string &error) {
  return engine.createPicture(configurations.width, configurations.height, error);
}

void drawPicture(double time) {
  engine.renderFrame(time);
  if (!engine.picture().ok())
    return;
  // The window's framebuffer in pixels, not screen coordinates: they differ on HiDPI screens.
  int width = 0, height = 0;
  glfwGetFramebufferSize(window, &width, &height);
  engine.picture().present(width, height);
}

void render(double time) {
  drawPicture(time);
  drawLive();
  glfwSwapBuffers(window);
  glfwPollEvents();
}
