// The frame loop and the keyboard and framebuffer-size callbacks; see loop.h.
// The music is the one clock, so a paused or moved soundtrack pauses or moves the picture.
#include "loop.h"

#include "demo_end.h"
#include "frame.h"
#include "key_codes.h"
#include "live.h"
#include "live_reload.h"
#include "mouse.h"
#include "pacer.h"
#include "player.h"

void mainLoop(Player &player) {
  FramePacer pacer(monitorRefreshRate(player.window));
  while (!glfwWindowShouldClose(player.window))
    runFrame(player, pacer);
}

void runFrame(Player &player, FramePacer &pacer) {
  beforeFrame(player);
  DezuDozore::Music &music = player.music;
  switch (endAction(player.configuration.demo.end, music.isPlaying(), music.position(),
                    music.length(), player.engine.sync().editorLinked())) {
  case EndAction::Quit:
    glfwSetWindowShouldClose(player.window, GLFW_TRUE);
    return;
  case EndAction::Restart:
    music.seek(0.0);
    break;
  case EndAction::None:
    break;
  }
  const double time = music.position();
  // Feedback passes depend on the frames before: after a jump in time (a key, the editor, a
  // loop) they start afresh, as they did at the start.
  if (player.music.seeks() != player.seeksSeen) {
    player.seeksSeen = player.music.seeks();
    player.engine.clearPasses();
  }
  player.engine.setMouse(mouseForFrame(player));
  prepareFrame(player, time);
  render(player, time);
  mouseFrameDrawn(player);
  // Frames slowed by a rebuild's compiles keep the refresh's pace instead of taking their
  // processor; news for the reloads (a finished build, a trial's answer, a save) ends the
  // pause early.
  pacer.hold(rebuilding(player));
  pacer.frameShown([&player](uint64_t moment) { return pauseForNews(player, moment); });
}

void framebufferSizeCallback(GLFWwindow *, int width, int height) {
  glViewport(0, 0, width, height);
}

void playerKey(Player &player, int key, int action, int mods) {
  // Every key also reaches Shadertoy's keyboard texture while authoring; in release mode it
  // stays all up, as in an export.
  if (player.authoring() && action != GLFW_REPEAT) {
    if (action == GLFW_PRESS)
      player.engine.keyboard().press(javascriptKeyCode(key));
    else if (action == GLFW_RELEASE)
      player.engine.keyboard().release(javascriptKeyCode(key));
  }
  if (action != GLFW_PRESS)
    return;
  switch (key) {
  case GLFW_KEY_R:
    // A failed reload has printed its reason and, in authoring mode, shows it on screen.
    reloadShaders(player);
    break;
  case GLFW_KEY_F:
    if (player.window != nullptr) {
      if (player.fullscreen)
        glfwRestoreWindow(player.window);
      else
        glfwMaximizeWindow(player.window);
    }
    player.fullscreen = !player.fullscreen;
    break;
  case GLFW_KEY_ESCAPE:
    if (player.window != nullptr)
      glfwSetWindowShouldClose(player.window, GLFW_TRUE);
    break;
  default:
    liveKey(player, key, mods);
    break;
  }
}

void handleKeyboard(GLFWwindow *window, int key, int, int action, int mods) {
  if (Player *player = playerOf(window))
    playerKey(*player, key, action, mods);
}
