// The frame loop and the keyboard and framebuffer-size callbacks; see loop.h.
// The music is the one clock, so a paused or moved soundtrack pauses or moves the picture.
#include "loop.h"

#include "frame.h"
#include "live.h"
#include "live_reload.h"
#include "mouse.h"
#include "pacer.h"
#include "state.h"

void mainLoop() {
  FramePacer pacer(monitorRefreshRate(window));
  while (!glfwWindowShouldClose(window))
    runFrame(pacer);
}

namespace {

// The music's seeks seen by the frames so far.
unsigned seeksSeen = 0;

} // namespace

void runFrame(FramePacer &pacer) {
  beforeFrame();
  const double time = music.position();
  // Feedback passes depend on the frames before: after a jump in time (a key, the editor, a
  // loop) they start afresh, as they did at the start.
  if (music.seeks() != seeksSeen) {
    seeksSeen = music.seeks();
    engine.clearPasses();
  }
  engine.setMouse(mouseForFrame());
  prepareFrame(time);
  render(time);
  mouseFrameDrawn();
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
