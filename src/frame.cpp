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
  Engine &engine = player.engine;
  const RenderTarget &picture = engine.picture();
  int width = 0, height = 0;
  glfwGetFramebufferSize(player.window, &width, &height);
  if (!drawsStraight(player)) {
    if (player.straightRepairs > 0) {
      // Mesa (22.3) does not update a program's window orientation when it goes from a window
      // that was resized to the picture unless one of its uniforms changed too: a paused
      // demo's frames came out upside down. A draw into the window at its new size, every
      // primitive discarded, leaves `resolution` changed for the next draw; it is made on the
      // first frames through the picture, as the window's buffers take the new size at a swap.
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glViewport(0, 0, width, height);
      engine.prepareToDraw(engine.pipeline(), true);
      --player.straightRepairs;
    }
    engine.renderFrame(time);
    picture.present(width, height);
    return;
  }
  // A window of the picture's size takes the frame itself: a copy would change no pixel and
  // cost a full-screen pass. Without a picture, the configured size in whatever window.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (picture.ok())
    glViewport(0, 0, width, height);
  engine.advanceTo(time);
  engine.draw(time, picture.ok() ? width : player.configuration.width,
              picture.ok() ? height : player.configuration.height);
  // The first frames through the picture after this one set its orientation right.
  if (picture.ok())
    player.straightRepairs = 3;
}

void render(Player &player, double time) {
  drawPicture(player, time);
  drawLive(player);
  glfwSwapBuffers(player.window);
  glfwPollEvents();
}
