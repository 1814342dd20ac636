// CPU per frame of the Windows player under Wine against the Linux player, on the example demo
// in release mode (1280x720, full screen on a private X server of that size) and the same
// frames: each player runs the example with one change, the frame count (`frame`) painted into
// its bottom-left pixels, so frames are counted from the picture itself. Over 8 s after a
// second of warm-up, CPU is the time of every process the player needs: the player (its
// threads, the GL driver's included), and under Wine also the prefix's wineserver and its
// helper processes. Counters: frames per second, CPU milliseconds per frame, and for Windows
// its ratio to Linux. Goal: a ratio within 1.1. Needs build-windows/shader-system.exe
// (`make windows`) and wine.
#include "player_process.h"
#include "virtual_display.h"
#include "wine_prefix.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const char *const TITLE = "shader system : tunnel of tiles";
const int WIDTH = 1280, HEIGHT = 720;

// The example's picture with the frame count in the 4 x 4 pixels at the bottom left: red the
// count modulo 256, green the next 8 bits.
bool writeCountingExample(const player_test::TempDir &dir, std::string &why) {
  std::error_code copied;
  std::filesystem::copy(SHADER_SYSTEM_SOURCE_DIR "/examples/demo", dir.path(),
                        std::filesystem::copy_options::recursive, copied);
  if (copied) {
    why = "cannot copy the example: " + copied.message();
    return false;
  }
  std::string fragment = player_test::readFile(dir.file("shaders/fragment.glsl"));
  const std::string entry = "void main()";
  const auto at = fragment.find(entry);
  if (at == std::string::npos) {
    why = "the example's fragment shader has no main";
    return false;
  }
  fragment.replace(at, entry.size(), "void exampleMain()");
  fragment += "\nuniform int frame;\n"
              "void main() {\n"
              "  exampleMain();\n"
              "  if (gl_FragCoord.x < 4.0 && gl_FragCoord.y < 4.0)\n"
              "    colour = vec4(float(frame % 256) / 255.0, float((frame / 256) % 256) / 255.0,"
              " 1.0, 1.0);\n"
              "}\n";
  return test_support::writeFile(dir.file("shaders/fragment.glsl"), fragment);
}

int frameShown(const display_test::VirtualDisplay &display, unsigned long window) {
  const auto p = display.pixels(window, {{1, 1}});
  return p.size() == 1 ? p[0][0] + 256 * p[0][1] : -1;
}

// User and system CPU seconds of a process, all its threads.
double cpuOf(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  if (close == std::string::npos)
    return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14)
      user = std::stoull(field);
    if (i == 15)
      system = std::stoull(field);
  }
  return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

// The processes whose environment names this Wine prefix: the player, wineserver and the
// helpers Wine starts for it.
std::vector<int> processesOfPrefix(const std::string &prefix) {
  std::vector<int> pids;
  const std::string mark = "WINEPREFIX=" + prefix;
  DIR *proc = opendir("/proc");
  if (proc == nullptr)
    return pids;
  while (dirent *entry = readdir(proc)) {
    const int pid = std::atoi(entry->d_name);
    if (pid <= 0)
      continue;
    std::ifstream in(std::string("/proc/") + entry->d_name + "/environ");
    std::string environment((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream vars(environment);
    for (std::string var; std::getline(vars, var, '\0');)
      if (var == mark) {
        pids.push_back(pid);
        break;
      }
  }
  closedir(proc);
  return pids;
}

double linuxCpuPerFrame = 0;

void playerCpuPerFrame(benchmark::State &state) {
  const bool windows = state.range(0) == 1;
  std::unique_ptr<test_support::WinePrefix> prefix;
  if (windows) {
    if (!std::filesystem::is_regular_file(SHADER_SYSTEM_WINDOWS_PLAYER)) {
      state.SkipWithError("no build-windows/shader-system.exe: run make windows");
      return;
    }
    prefix = std::make_unique<test_support::WinePrefix>();
    if (!prefix->ok()) {
      state.SkipWithError(prefix->error().c_str());
      return;
    }
  }
  player_test::TempDir dir;
  std::string why;
  if (!writeCountingExample(dir, why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  display_test::VirtualDisplay display(WIDTH, HEIGHT);
  if (!display.ok()) {
    state.SkipWithError(display.error().c_str());
    return;
  }
  display.shareWithChildren();
  player_test::Options options;
  options.args = {"release.json"};
  if (windows) {
    options.executable = test_support::WinePrefix::wine();
    options.args.insert(options.args.begin(), SHADER_SYSTEM_WINDOWS_PLAYER);
    options.deadline = 60s;
  }
  double fps = 0, cpuPerFrame = 0;
  std::string problem;
  for (auto _ : state) {
    options.whileRunning = [&](int pid) {
      const unsigned long window = display.waitForWindow(TITLE, 60s);
      if (window == 0) {
        problem = "no window";
        return;
      }
      const auto cpu = [&] {
        double sum = 0;
        for (int p : windows ? processesOfPrefix(prefix->path()) : std::vector<int>{pid})
          sum += cpuOf(p);
        return sum;
      };
      std::this_thread::sleep_for(1s); // warm-up: the shader built, the first frames drawn
      const int f0 = frameShown(display, window);
      const double c0 = cpu();
      const auto t0 = Clock::now();
      std::this_thread::sleep_for(8s);
      const int f1 = frameShown(display, window);
      const double c1 = cpu();
      const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
      player_test::pressEscape(std::to_string(window));
      const int frames = (f1 - f0 + 65536) % 65536;
      if (f0 < 0 || f1 < 0 || frames == 0) {
        problem = "the frame count in the picture did not advance";
        return;
      }
      fps = frames / wall;
      cpuPerFrame = (c1 - c0) * 1000.0 / frames;
    };
    const auto run = player_test::runPlayer(dir, options);
    if (!run.exited || run.status != 0)
      problem += " (the player ended with status " + std::to_string(run.status) + ": " + run.err + ")";
  }
  if (!problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  state.counters["fps"] = fps;
  state.counters["cpu_ms_per_frame"] = cpuPerFrame;
  if (!windows)
    linuxCpuPerFrame = cpuPerFrame;
  else if (linuxCpuPerFrame > 0)
    state.counters["to_linux"] = cpuPerFrame / linuxCpuPerFrame;
  state.SetLabel(windows ? "Windows player under Wine" : "Linux player");
}

} // namespace

BENCHMARK(playerCpuPerFrame)->ArgName("windows")->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
