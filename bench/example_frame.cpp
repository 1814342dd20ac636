// The player's own work per frame on the bundled example, main thread only: the live
// additions before the frame, the music's position, the engine's frame (sync rows, spectrum,
// draw) into the picture, the picture shown in the window and the panels, without the swap.
// The picture is 16x9 pixels so that the software rasteriser's shading, the shader author's
// cost, stays out of the figure. Needs a display: run under xvfb-run.
#include "frame.h"
#include "live.h"
#include "log.h"
#include "shell.h"
#include "state.h"
#include "sync_transport.h"

#include "audio/audio.h"
#include "sync/device.h"

#include "gl_context.h"
#include "temp_dir.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

struct Example {
  std::string error;
  test_support::TempDir scratch;
  std::unique_ptr<test_support::WorkingDirectory> inScratch;
  gl_test::GlWindow context{64, 36, false, "example frame benchmark"};
  sync_cb transport = {musicPause, musicSetRow, musicPlaying};

  Example() {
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
    configurations.read("configuration.json");
    configurations.demo.release = true; // no console lines, no editor
    configurations.width = 16;
    configurations.height = 9;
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
    music.play();
  }
};

void BM_ExampleFrame(benchmark::State &state) {
  static Example example;
  if (!example.error.empty()) {
    state.SkipWithError(example.error.c_str());
    return;
  }
  for (auto _ : state) {
    beforeFrame();
    const double time = music.position();
    prepareFrame(time);
    drawPicture(time);
    drawLive();
    glFinish();
  }
}
BENCHMARK(BM_ExampleFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
