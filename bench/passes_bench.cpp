// What render passes cost: a frame of the engine with 0, 1 and 4 `rgba16f` buffer passes at
// 1280x720, each with a trivial shader, side by side in one run. The counter "pass_ms" is a
// frame's time less the frame without passes, per pass: four passes should cost at most 1.2 x
// four times one. The picture's own shader samples no pass, so that it costs the same in each. The engine's frame does no read-back, glFinish or copy; the benchmark finishes each
// frame itself so that the figures hold the drawing. Needs a display: run under xvfb-run.
#include "scratch_engine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>

namespace {

constexpr int width = 1280;
constexpr int height = 720;

struct Demo : ScratchEngine {
  explicit Demo(int passes) : ScratchEngine(width, height, "passes benchmark") {
    if (!error.empty())
      return;
    // The picture samples no pass, so that its own cost stays the same in every case.
    for (int i = 0; i < passes; ++i) {
      const std::string name = "buffer" + std::to_string(i);
      DezuDozore::Pass pass;
      pass.name = name;
      pass.fragment = name + ".glsl";
      pass.format = DezuDozore::PassFormat::RGBA16F;
      configuration.shaders.passes.push_back(pass);
      std::ofstream(pass.fragment) << "#version 330 core\nuniform float time;\nout vec4 colour;\n"
                                      "void main() { colour = vec4(gl_FragCoord.xy * 0.001, time, 1.0); }\n";
    }
    std::ofstream("fragment.glsl") << "#version 330 core\nuniform vec2 resolution;\n"
                                      "out vec4 colour;\nvoid main() {\n"
                                      "  colour = vec4(gl_FragCoord.xy / resolution, 0.0, 1.0);\n}\n";
    if (!open())
      return;
    std::string pictureError;
    if (!engine.createPicture(width, height, pictureError)) {
      error = "no picture: " + pictureError;
      return;
    }
    // llvmpipe compiles the shaders' machine code at their first draw: not a frame's work.
    engine.renderFrame(0.0);
    glFinish();
  }
};

// Milliseconds per frame without passes, for the "pass_ms" counter of the others.
double &baseline() {
  static double milliseconds = 0.0;
  return milliseconds;
}

void passes(benchmark::State &state) {
  const int count = static_cast<int>(state.range(0));
  Demo demo(count);
  if (!demo.error.empty()) {
    state.SkipWithError(demo.error.c_str());
    return;
  }
  double time = 0.0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    demo.engine.renderFrame(time);
    time += 1.0 / 60.0;
    glFinish();
  }
  const double milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
      double(state.iterations());
  if (count == 0)
    baseline() = milliseconds;
  else
    state.counters["pass_ms"] = (milliseconds - baseline()) / count;
  demo.engine.close();
}

} // namespace

// Run in this order: the frame without passes first, for the baseline.
BENCHMARK(passes)->Arg(0)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
