// Start to first frame for the example demo: the real player, started in examples/demo on
// a private X server, timed from the fork until its window shows the first picture (the
// soundtrack's opening, the textures and the shader build included). Release mode (full
// screen, no console) and authoring mode (a window, diagnostics, no editor listening); then
// authoring mode with soundtracks of each format from 30 s to an hour, against none at all.
// Last, the player against the bare program (bare_player.cpp), run by turns in the same way:
// windowed at 960x540, and full screen at 1920x1080 on a screen of that size. Goal: the
// player's first frame within 1.3 x the bare program's.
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

// Runs `program` with `arguments` in examples/demo on `display`, its output discarded.
pid_t startProgram(const std::string &display, const char *program,
                   const std::vector<std::string> &arguments) {
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string dir = std::string(SHADER_SYSTEM_SOURCE_DIR) + "/examples/demo";
    if (chdir(dir.c_str()) != 0)
      _exit(126);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    setenv("DISPLAY", display.c_str(), 1);
    std::vector<char *> argv = {const_cast<char *>(program)};
    for (const std::string &argument : arguments)
      argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program, argv.data());
    _exit(127);
  }
  return pid;
}

pid_t startPlayer(const std::string &display, const char *configuration) {
  return startProgram(display, SHADER_SYSTEM_EXECUTABLE, {configuration});
}

// Ends the process: SIGTERM, and SIGKILL when it has not ended 10 s later.
void stop(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 1000; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::fprintf(stderr, "process %d did not end on SIGTERM\n", int(pid));
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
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

// Seconds from the start of the process `start` makes until its window shows the first
// frame (width x height), or a negative number when none showed within 20 s.
template <typename Start>
double firstFrame(const display_test::VirtualDisplay &display, Start start, int width,
                  int height) {
  const auto began = Clock::now();
  const pid_t pid = start();
  const auto deadline = began + std::chrono::seconds(20);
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
  stop(pid);
  return shown ? std::chrono::duration<double>(seen - began).count() : -1.0;
}

// The player and the bare program by turns, each iteration one start of each; the time is
// the player's, the bare program's is the counter "bare_ms", their ratio "ratio".
void startAgainstBare(benchmark::State &state) {
  const bool fullScreen = state.range(0) == 1;
  const int width = fullScreen ? 1920 : 960, height = fullScreen ? 1080 : 540;
  display_test::VirtualDisplay display(1920, 1080);
  if (!display.ok()) {
    state.SkipWithError(display.error().c_str());
    return;
  }
  // The example's release configuration at the screen's size, or its authoring one.
  std::string configuration = "configuration.json";
  char pattern[] = "/tmp/startup-bench-XXXXXX";
  const char *dir = fullScreen ? mkdtemp(pattern) : nullptr;
  if (fullScreen) {
    std::stringstream text;
    text << std::ifstream(std::string(SHADER_SYSTEM_SOURCE_DIR) + "/examples/demo/release.json")
                .rdbuf();
    std::string json = text.str();
    const std::string size = "\"width\": 1280, \"height\": 720";
    const size_t at = json.find(size);
    if (dir == nullptr || at == std::string::npos) {
      state.SkipWithError("the example's release.json has no 1280x720 screen");
      return;
    }
    json.replace(at, size.size(), "\"width\": 1920, \"height\": 1080");
    configuration = std::string(dir) + "/release.json";
    std::ofstream(configuration) << json;
  }
  std::vector<std::string> bareArguments = {"--size", std::to_string(width) + "x" +
                                                          std::to_string(height)};
  if (fullScreen)
    bareArguments.push_back("--fullscreen");
  double player = 0.0, bare = 0.0;
  for (auto _ : state) {
    const double ours = firstFrame(
        display, [&] { return startPlayer(display.name(), configuration.c_str()); }, width,
        height);
    const double theirs = firstFrame(
        display, [&] { return startProgram(display.name(), BARE_PLAYER, bareArguments); },
        width, height);
    if (ours < 0 || theirs < 0) {
      state.SkipWithError(ours < 0 ? "the player never showed a frame"
                                   : "the bare program never showed a frame");
      break;
    }
    player += ours;
    bare += theirs;
    state.SetIterationTime(ours);
  }
  if (bare > 0) {
    state.counters["bare_ms"] = 1000.0 * bare / double(state.iterations());
    state.counters["ratio"] = player / bare;
  }
  if (dir) {
    std::remove(configuration.c_str());
    rmdir(dir);
  }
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
    stop(pid);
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

BENCHMARK(startAgainstBare)
    ->ArgName("fullscreen")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
