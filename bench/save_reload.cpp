// Save to new picture on the bundled example in authoring mode, against one compile and one
// frame. The first case saves the fragment shader (its last line alternating between two
// colourings) and runs the player's frames (the live additions, the engine's frame into the
// 960x540 picture, the picture shown) until the window's centre pixel changes; the second
// builds the same text once, puts it in use and draws one frame. Both in wall time, the music
// paused so that only the shader changes the picture. The save is taken at the file's close,
// at the next frame. Goal: save <= 1.1 x (compile + frame). Needs a display: run under
// xvfb-run.
#include "player_example.h"

#include <benchmark/benchmark.h>

#include <array>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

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

} // namespace

BENCHMARK_MAIN();
