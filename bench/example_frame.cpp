// The player's own work per frame on the bundled example, main thread only: the live
// additions before the frame, the music's position, the engine's frame (sync rows, spectrum,
// draw) into the picture, the picture shown in the window and the panels, without the swap.
// The picture is 16x9 pixels so that the software rasteriser's shading, the shader author's
// cost, stays out of the figure. Needs a display: run under xvfb-run.
#include "player_example.h"

#include <benchmark/benchmark.h>

namespace {

struct Example : PlayerExample {
  Example()
      : PlayerExample(64, 36, "example frame benchmark", [](DezuDozore::Configuration &c) {
          c.demo.release = true; // no console lines, no editor
          c.width = 16;
          c.height = 9;
        }) {
    if (error.empty())
      player.music.play();
  }
};

void BM_ExampleFrame(benchmark::State &state) {
  static Example example;
  if (!example.error.empty()) {
    state.SkipWithError(example.error.c_str());
    return;
  }
  for (auto _ : state) {
    example.frame();
    glFinish();
  }
}
BENCHMARK(BM_ExampleFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
