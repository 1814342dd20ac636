// The bundled example started in-process as the player starts it (configuration, music on the
// silent output, the engine, the picture, live authoring) in a scratch copy and a window of the
// benchmark's own, and the player's own work for one frame, for benchmarks of the player.
// Needs a display: run under xvfb-run.
#pragma once

#include "player.h"

#include "gl_context.h"
#include "temp_dir.h"

#include <functional>
#include <memory>
#include <string>

struct PlayerExample {
  std::string error; // why the example did not start; empty when it did

  // `adjust` changes the example's configuration before the player starts on it.
  PlayerExample(int windowWidth, int windowHeight, const char *title,
                const std::function<void(DezuDozore::Configuration &)> &adjust);

  // The live additions, the music's position, the engine's frame into the picture and the
  // picture shown in the window with the panels, without the swap.
  void frame();

  Player player;

private:
  test_support::TempDir scratch;
  std::unique_ptr<test_support::WorkingDirectory> inScratch;
  gl_test::GlWindow context;
};
