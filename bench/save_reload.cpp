// Save to new picture on the bundled example in authoring mode, against one compile and one
// frame. The first case saves the fragment shader (its last line alternating between two
// colourings) and runs the player's frames (the live additions, the engine's frame into the
// 960x540 picture, the picture shown) until the window's centre pixel changes; the second
// builds the same text once, puts it in use and draws one frame. Both in wall time, the music
// paused so that only the shader changes the picture. The save is taken at the file's close,
// at the next frame. Goal: save <= 1.1 x (compile + frame). Needs a display: run under
// xvfb-run.
#include "player_example.h"

#include "live_reload.h"
#include "pacer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const char *const LAST_LINE = "  colour = vec4(c, 1.0);";
const char *const OTHER_LINE = "  colour = vec4(c.bgr * 0.5, 1.0);";

struct Example : PlayerExample {
  std::string original;
  bool other = false;

  Example()
      : PlayerExample(480, 270, "save reload benchmark", [](DezuDozore::Configuration &c) {
          c.demo.release = false; // authoring: the shader files are watched
        }) {
    if (!error.empty())
      return;
    std::ostringstream text;
    text << std::ifstream("shaders/fragment.glsl").rdbuf();
    original = text.str();
    if (original.find(LAST_LINE) == std::string::npos) {
      error = "the example's fragment shader has changed: no line to alternate";
      return;
    }
    player.music.seek(5.0); // paused: the picture changes with the shader only
  }

  // The fragment shader with the other colouring than last time.
  std::string nextText() {
    other = !other;
    std::string text = original;
    if (other)
      text.replace(text.find(LAST_LINE), std::string(LAST_LINE).size(), OTHER_LINE);
    return text;
  }

  // One frame of the player's, and the window's centre pixel it shows.
  std::array<unsigned char, 4> centre() {
    frame();
    std::array<unsigned char, 4> rgba{};
    int width = 0, height = 0;
    glfwGetFramebufferSize(player.window, &width, &height);
    glReadPixels(width / 2, height / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
  }
};

Example &example(benchmark::State &state) {
  static Example instance;
  if (!instance.error.empty())
    state.SkipWithError(instance.error.c_str());
  return instance;
}

// The console lines of every rebuild go nowhere while timing.
struct QuietConsole {
  std::ostringstream sink;
  std::streambuf *saved = std::cout.rdbuf(sink.rdbuf());
  ~QuietConsole() { std::cout.rdbuf(saved); }
};

void BM_SaveToNewPicture(benchmark::State &state) {
  Example &demo = example(state);
  if (!demo.error.empty())
    return;
  QuietConsole quiet;
  for (auto _ : state) {
    const std::array<unsigned char, 4> before = demo.centre();
    std::ofstream("shaders/fragment.glsl") << demo.nextText();
    int frames = 0;
    while (demo.centre() == before && ++frames < 100000) {
    }
    if (frames >= 100000)
      state.SkipWithError("the picture never changed");
  }
}
BENCHMARK(BM_SaveToNewPicture)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_CompileAndFrame(benchmark::State &state) {
  Example &demo = example(state);
  if (!demo.error.empty())
    return;
  for (auto _ : state) {
    Engine &engine = demo.player.engine;
    ShaderSources sources = engine.pipeline().sources;
    sources.fragment = demo.nextText();
    if (!engine.use(engine.build(std::move(sources))))
      state.SkipWithError("the build failed");
    demo.centre();
  }
}
BENCHMARK(BM_CompileAndFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The frames' pace while a save rebuilds, with builds on the frame loop (0), then on their
// thread as the player makes them (1), then so with the player's pacing too (2: each frame
// followed by the pause the player's loop makes where the swap does not wait, as under Xvfb,
// which takes a finished build between two frames; the pause is not part of the frame):
// 20 frames (swap and finish included), a save of code
// never built before (on this machine either: Mesa's shader cache stays on, as for an
// author, and the text has a term of its own in each save of each arm of each run), the frames
// until the picture shows it, 10 more. "worst_over_median": the longest frame from the save
// to the new picture over the median of the 20 before, the worst of all iterations. Goal: at
// most 1.5.
void BM_FramesDuringASave(benchmark::State &state) {
  Example &demo = example(state);
  if (!demo.error.empty())
    return;
  Player &player = demo.player;
  // 0: builds on the frame loop, as before; 1: on their thread (which then stays); 2: paced.
  if (state.range(0) >= 1)
    buildOffTheFrameLoop(player);
  const bool paced = state.range(0) == 2;
  FramePacer pacer(monitorRefreshRate(player.window));
  using Clock = std::chrono::steady_clock;
  const auto timedFrame = [&] {
    const auto start = Clock::now();
    demo.frame();
    glfwSwapBuffers(player.window);
    glFinish();
    const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (paced)
      pacer.frameShown([&player](uint64_t moment) { return pauseForNews(player, moment); });
    return took;
  };
  const auto centre = [&] {
    std::array<unsigned char, 4> rgba{};
    int width = 0, height = 0;
    glfwGetFramebufferSize(player.window, &width, &height);
    glReadPixels(width / 2, height / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
  };
  QuietConsole quiet;
  // The build thread starts at the second frame.
  for (int i = 0; i < 5; ++i)
    timedFrame();
  double worstRatio = 0.0, worstFrame = 0.0, medians = 0.0;
  int saves = 0;
  for (auto _ : state) {
    std::vector<double> before;
    for (int i = 0; i < 20; ++i)
      before.push_back(timedFrame());
    std::sort(before.begin(), before.end());
    const double median = before[before.size() / 2];
    const std::array<unsigned char, 4> shown = centre();
    // The picture alternates; each text is code never built before: a term of its own for
    // each save of each arm of each run (a weight no float rounds into another's).
    ++saves;
    std::string text = demo.original;
    const long salt = 1000000L + (long(getpid()) % 100000L) * 40L + 20L * state.range(0) + saves;
    text.replace(text.find(LAST_LINE), std::string(LAST_LINE).size(),
                 "  colour = vec4(c * " + std::string(saves % 2 ? "0.5" : "1.0") + " + c * " +
                     std::to_string(salt) + ".0e-10, 1.0);");
    std::ofstream("shaders/fragment.glsl") << text;
    double worst = 0.0;
    int frames = 0;
    while (centre() == shown && ++frames < 100000)
      worst = std::max(worst, timedFrame());
    if (frames >= 100000) {
      state.SkipWithError("the picture never changed");
      break;
    }
    for (int i = 0; i < 10; ++i)
      worst = std::max(worst, timedFrame());
    worstRatio = std::max(worstRatio, worst / median);
    worstFrame = std::max(worstFrame, worst);
    medians += median;
  }
  state.counters["median_ms"] = medians / double(std::max<int64_t>(1, state.iterations()));
  state.counters["worst_ms"] = worstFrame;
  state.counters["worst_over_median"] = worstRatio;
}
BENCHMARK(BM_FramesDuringASave)
    ->ArgName("thread")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

} // namespace

BENCHMARK_MAIN();
