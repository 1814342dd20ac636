// The frame loop and the keyboard and framebuffer-size callbacks; see loop.h.
// The music is the one clock, so a paused or moved soundtrack pauses or moves the picture.
#include "loop.h"

#include "frame.h"
#include "live.h"
#include "live_reload.h"
#include "pacer.h"
#include "state.h"

void mainLoop() {
  FramePacer pacer(monitorRefreshRate(window));
  while (!glfwWindowShouldClose(window))
    runFrame(pacer);
}

void runFrame(FramePacer &pacer) {
  beforeFrame();
  const double time = music.position();
  prepareFrame(time);
  render(time);
  pacer.frameShown();
}

void framebufferSizeCallback(GLFWwindow *, int width, int height) {
  glViewport(0, 0, width, height);
}

void handleKeyboard(GLFWwindow *target, int key, int, int action, int mods) {
  if (action != GLFW_PRESS)
    return;
  switch (key) {
  case GLFW_KEY_R:
    // A failed reload has printed its reason and, in authoring mode, shows it on screen.
    reloadShaders();
    break;
  case GLFW_KEY_F:
    if (fullscreen)
      glfwRestoreWindow(target);
    else
      glfwMaximizeWindow(target);
    fullscreen = !fullscreen;
    break;
  case GLFW_KEY_ESCAPE:
    glfwSetWindowShouldClose(target, GLFW_TRUE);
    break;
  default:
    liveKey(key, mods);
    break;
  }
}
