// Frame pacing on a display whose swap returns at once (Xvfb's): a window of the example's
// size cleared and swapped with a swap interval of 1, for 3 s per mode. Modes: 0 unpaced (the
// swap alone), 1 the frame pacer, 2 a loop that sleeps exactly to 60 Hz boundaries, the
// reference for CPU. Counters: frames per second, the refresh rate the pacer was given, and
// the process's CPU (all its threads, the GL driver's included) as a share of one core.
// Goals: paced fps within 5 % of the refresh rate, CPU within 1.3 x the reference.
// Needs a display: run under xvfb-run.
#include "pacer.h"

#include "gl_context.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <sys/resource.h>
#include <thread>

namespace {

double cpuSeconds() {
  rusage usage = {};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

void pacedFrames(benchmark::State &state) {
  const int mode = int(state.range(0));
  const gl_test::GlWindow shown(960, 540, true, "pacing");
  if (!shown.ok()) {
    state.SkipWithError(("no window: " + gl_test::GlWindow::lastError()).c_str());
    return;
  }
  GLFWwindow *window = shown.get();
  glfwSwapInterval(1);
  const double refresh = monitorRefreshRate(window);
  double fps = 0, cpu = 0;
  for (auto _ : state) {
    FramePacer pacer(refresh);
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::seconds(3);
    const double cpuStart = cpuSeconds();
    long frames = 0;
    auto next = start;
    while (std::chrono::steady_clock::now() < end) {
      glClearColor(float(frames % 60) / 60.0f, 0.3f, 0.4f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      glfwSwapBuffers(window);
      glfwPollEvents();
      ++frames;
      if (mode == 1) {
        pacer.frameShown();
      } else if (mode == 2) {
        next += std::chrono::nanoseconds(1000000000 / 60);
        std::this_thread::sleep_until(next);
      }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fps = double(frames) / wall;
    cpu = (cpuSeconds() - cpuStart) / wall * 100.0;
  }
  state.counters["fps"] = fps;
  state.counters["refresh_hz"] = refresh;
  state.counters["cpu_percent"] = cpu;
  state.SetLabel(mode == 0 ? "unpaced" : mode == 1 ? "paced" : "sleeping to 60 Hz");
}

} // namespace

BENCHMARK(pacedFrames)->ArgName("mode")->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
