// Save to new picture on the bundled example in authoring mode, against one compile and one
// frame. The first case saves the fragment shader (its last line alternating between two
// colourings) and runs the player's frames (the live additions, the engine's frame into the
// 960x540 picture, the picture shown) until the window's centre pixel changes; the second
// builds the same text once, puts it in use and draws one frame. Both in wall time, the music
// paused so that only the shader changes the picture. The save's time includes the watch's
// quiet period (ShaderWatch::QUIET, 50 ms) that lets an editor finish writing. Goal: save
// minus the quiet period <= 1.1 x (compile + frame). Needs a display: run under xvfb-run.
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

#include <array>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <system_error>

namespace {

const char *const LAST_LINE = "  colour = vec4(c, 1.0);";
const char *const OTHER_LINE = "  colour = vec4(c.bgr * 0.5, 1.0);";

struct Example {
  std::string error;
  test_support::TempDir scratch;
  std::unique_ptr<test_support::WorkingDirectory> inScratch;
  gl_test::GlWindow context{480, 270, false, "save reload benchmark"};
  sync_cb transport = {musicPause, musicSetRow, musicPlaying};
  std::string original;
  bool other = false;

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
    std::ostringstream text;
    text << std::ifstream("shaders/fragment.glsl").rdbuf();
    original = text.str();
    if (original.find(LAST_LINE) == std::string::npos) {
      error = "the example's fragment shader has changed: no line to alternate";
      return;
    }
    configurations.read("configuration.json");
    configurations.demo.release = false; // authoring: the shader files are watched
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
    music.seek(5.0); // paused: the picture changes with the shader only
  }

  // The fragment shader with the other colouring than last time.
  std::string nextText() {
    other = !other;
    std::string text = original;
    if (other)
      text.replace(text.find(LAST_LINE), std::string(LAST_LINE).size(), OTHER_LINE);
    return text;
  }

  std::array<unsigned char, 4> frame() {
    beforeFrame();
    const double time = music.position();
    prepareFrame(time);
    drawPicture(time);
    drawLive();
    std::array<unsigned char, 4> rgba{};
    int width = 0, height = 0;
    glfwGetFramebufferSize(window, &width, &height);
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
    const std::array<unsigned char, 4> before = demo.frame();
    std::ofstream("shaders/fragment.glsl") << demo.nextText();
    int frames = 0;
    while (demo.frame() == before && ++frames < 100000) {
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
    ShaderSources sources = engine.pipeline().sources;
    sources.fragment = demo.nextText();
    if (!engine.use(engine.build(std::move(sources))))
      state.SkipWithError("the build failed");
    demo.frame();
  }
}
BENCHMARK(BM_CompileAndFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

BENCHMARK_MAIN();
