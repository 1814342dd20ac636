// Start to first frame for the example demo: the real player, started in examples/demo on
// a private X server, timed from the fork until its window shows the first picture (the
// soundtrack's decoding, the textures and the shader build included). Release mode (full
// screen, no console) and authoring mode (a window, diagnostics, no editor listening).
#include "virtual_display.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char *const TITLE = "shader system : tunnel of tiles";

pid_t startPlayer(const std::string &display, const char *configuration) {
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string dir = std::string(SHADER_SYSTEM_SOURCE_DIR) + "/examples/demo";
    if (chdir(dir.c_str()) != 0)
      _exit(126);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    setenv("DISPLAY", display.c_str(), 1);
    execl(SHADER_SYSTEM_EXECUTABLE, SHADER_SYSTEM_EXECUTABLE, configuration,
          static_cast<char *>(nullptr));
    _exit(127);
  }
  return pid;
}

// True once any pixel of a line across the title (a third of the way up the configured
// picture) is lit: the first frame has been shown.
bool framePainted(const display_test::VirtualDisplay &display, unsigned long window, int width,
                  int lineY) {
  std::vector<std::array<int, 2>> line;
  for (int x = 0; x < width; x += 4)
    line.push_back({x, lineY});
  for (const auto &rgb : display.pixels(window, line))
    if (rgb[0] > 24 || rgb[1] > 24 || rgb[2] > 24)
      return true;
  return false;
}

void startToFirstFrame(benchmark::State &state) {
  const bool release = state.range(0) == 1;
  const int width = release ? 1280 : 960, height = release ? 720 : 540;
  display_test::VirtualDisplay display(1280, 720);
  if (!display.ok()) {
    state.SkipWithError(display.error().c_str());
    return;
  }
  for (auto _ : state) {
    const auto start = Clock::now();
    const pid_t pid = startPlayer(display.name(), release ? "release.json" : "configuration.json");
    const auto deadline = start + std::chrono::seconds(20);
    bool shown = false;
    unsigned long window = 0;
    while (!shown && Clock::now() < deadline) {
      if (window == 0)
        window = display.findWindow(TITLE);
      shown = window != 0 && framePainted(display, window, width, height / 5);
      if (!shown)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const auto seen = Clock::now();
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    if (!shown) {
      state.SkipWithError("the example never showed a frame");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(seen - start).count());
  }
}

} // namespace

BENCHMARK(startToFirstFrame)
    ->ArgName("release")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
