// Starting the bundled example in-process as the player does; see player_example.h.
#include "player_example.h"

#include "frame.h"
#include "live.h"
#include "log.h"
#include "shell.h"
#include "state.h"
#include "sync_transport.h"

#include "audio/audio.h"

#include <filesystem>
#include <system_error>

// Performs the player's start-up steps in order and stops at the first failure, leaving its reason
// in error. The steps fill state outside this class, such as configurations, music and engine,
// which frame() then relies on. Call frame() only while error is empty.
PlayerExample::PlayerExample(int windowWidth, int windowHeight, const char *title,
                             const std::function<void(DezuDozore::Configuration &)> &adjust)
    : context(windowWidth, windowHeight, false, title),
      transport{musicPause, musicSetRow, musicPlaying} {
  std::error_code copied;
  std::filesystem::copy(SHADER_SYSTEM_SOURCE_DIR "/examples/demo", scratch.path(),
                        std::filesystem::copy_options::recursive, copied);
  inScratch = std::make_unique<test_support::WorkingDirectory>(scratch.path());
  if (copied || !inScratch->ok() || !context.ok()) {
    error = "no copy of the example or no OpenGL 3.3 context (run under xvfb-run)";
    return;
  }
  window = context.get();
  glfwSwapInterval(0);
  // The relative path resolves inside the scratch copy, because inScratch was created first.
  configurations.read("configuration.json");
  adjust(configurations);
  // Must precede startMusic(), so that the output is already forced silent when the music starts.
  audioForceSilentOutput(true);
  startMusic();
  if (!engine.open(configurations, playerReporter(), &transport, false)) {
    error = "the example's shaders did not build";
    return;
  }
  std::string pictureError;
  if (!createPicture(pictureError)) {
    error = "picture: " + pictureError;
    return;
  }
  startLive();
}

void PlayerExample::frame() {
  beforeFrame();
  // Read once, so that prepareFrame and drawPicture work on the same moment.
  const double time = music.position();
  prepareFrame(time);
  drawPicture(time);
  drawLive();
}
