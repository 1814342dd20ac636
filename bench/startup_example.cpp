// Start to first frame for the example demo: the real player, started in examples/demo on
// a private X server, timed from the fork until its window shows the first picture (the
// soundtrack's opening, the textures and the shader build included). Release mode (full
// screen, no console) and authoring mode (a window, diagnostics, no editor listening); then
// authoring mode with soundtracks of each format from 30 s to an hour, against none at all.
#include "audio_sound_files.h"
#include "virtual_display.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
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

// Times the player's first frame with `configuration`, whose window is width × height.
void timeFirstFrames(benchmark::State &state, const std::string &configuration, int width,
                     int height) {
  display_test::VirtualDisplay display(1280, 720);
  if (!display.ok()) {
    state.SkipWithError(display.error().c_str());
    return;
  }
  for (auto _ : state) {
    const auto start = Clock::now();
    const pid_t pid = startPlayer(display.name(), configuration.c_str());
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

void startToFirstFrame(benchmark::State &state) {
  const bool release = state.range(0) == 1;
  timeFirstFrames(state, release ? "release.json" : "configuration.json", release ? 1280 : 960,
                  release ? 720 : 540);
}

const char *const kFormats[] = {"none", "mp3", "ogg", "flac", "wav"};
const int kSeconds[] = {30, 240, 1200, 3600};

// The example's authoring configuration with its soundtrack replaced: "none" names a file
// that does not exist, so the demo runs on the silent clock.
void startWithSoundtrack(benchmark::State &state) {
  const std::string format = kFormats[state.range(0)];
  const int seconds = kSeconds[state.range(1)];
  std::string soundtrack = "/nonexistent/soundtrack.ogg";
  if (format != "none") {
    soundtrack = benchSoundtrack(format, seconds);
    if (soundtrack.empty()) {
      state.SkipWithError("could not make the soundtrack (sox, lame, oggenc)");
      return;
    }
  }
  std::stringstream text;
  text << std::ifstream(std::string(SHADER_SYSTEM_SOURCE_DIR) + "/examples/demo/configuration.json").rdbuf();
  std::string json = text.str();
  const std::string original = "music/loop.ogg";
  const size_t at = json.find(original);
  if (at == std::string::npos) {
    state.SkipWithError("the example's configuration names no music/loop.ogg");
    return;
  }
  json.replace(at, original.size(), soundtrack);
  char pattern[] = "/tmp/startup-bench-XXXXXX";
  const char *dir = mkdtemp(pattern);
  const std::string configuration = std::string(dir ? dir : "/tmp") + "/configuration.json";
  std::ofstream(configuration) << json;
  timeFirstFrames(state, configuration, 960, 540);
  std::remove(configuration.c_str());
  if (dir)
    rmdir(dir);
  state.SetLabel(format == "none" ? "no soundtrack"
                                  : format + " " + std::to_string(seconds / 60.0).substr(0, 4) + " min");
}

} // namespace

BENCHMARK(startToFirstFrame)
    ->ArgName("release")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(startWithSoundtrack)
    ->ArgNames({"format", "length"})
    ->Args({0, 0})
    ->ArgsProduct({{1, 2, 3, 4}, {0, 1, 2, 3}})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
