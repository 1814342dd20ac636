// Starting the bundled example in-process as the player does; see player_example.h.
#include "player_example.h"

#include "frame.h"
#include "live.h"
#include "log.h"
#include "shell.h"
#include "sync_transport.h"

#include "audio/audio.h"

#include <filesystem>
#include <system_error>

// A step that is checked and fails sets `error` and returns with the later steps undone, so
// callers test `error` before they call frame().
PlayerExample::PlayerExample(int windowWidth, int windowHeight, const char *title,
                             const std::function<void(DezuDozore::Configuration &)> &adjust)
    : context(windowWidth, windowHeight, false, title) {
  std::error_code copied;
  std::filesystem::copy(SHADER_SYSTEM_SOURCE_DIR "/examples/demo", scratch.path(),
                        std::filesystem::copy_options::recursive, copied);
  inScratch = std::make_unique<test_support::WorkingDirectory>(scratch.path());
  // `copied` holds the copy's error code, so it is true when the copy failed.
  if (copied || !inScratch->ok() || !context.ok()) {
    error = "no copy of the example or no OpenGL 3.3 context (run under xvfb-run)";
    return;
  }
  player.window = context.get();
  attachWindow(player, player.window);
  // A swap that waited for the display's refresh would add that wait to the frames a benchmark
  // times.
  glfwSwapInterval(0);
  player.configuration.read("configuration.json");
  // After the read, so that `adjust` overrides the file's values, and before the music and the
  // engine start on them.
  adjust(player.configuration);
  audioForceSilentOutput(true);
  startMusic(player);
  if (!player.engine.open(player.configuration, player.reporter(), &playerTransport(), false,
                          &player)) {
    error = "the example's shaders did not build";
    return;
  }
  std::string pictureError;
  if (!createPicture(player, pictureError)) {
    error = "picture: " + pictureError;
    return;
  }
  startLive(player);
}

void PlayerExample::frame() {
  beforeFrame(player);
  // Read once, so that both calls below work from the same moment even while the music plays on.
  const double time = player.music.position();
  prepareFrame(player, time);
  drawPicture(player, time);
  drawLive(player);
}
