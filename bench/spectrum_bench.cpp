// The spectrum texture's analysis per frame, on a decoded 30-second stereo sweep read through
// the audio layer (made with sox): steady play (one new analysis a frame), a paused frame (no
// new analysis), and a jump (every analysis of the look-back made afresh). The goal is at
// most 0.5 ms a frame. The last case adds the upload and binding of the texture on a hidden
// window's OpenGL context (run it under xvfb-run; without a display it reports an error).
#include "audio/audio.h"
#include "demo/soundtrack_samples.h"
#include "spectrum/spectrum.h"
#include "spectrum_texture.h"
#include "state.h"

#include "gl_context.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

struct Soundtrack {
  uint32_t stream = 0;
  std::string error;
  DezuDozore::SoundtrackSamples samples;

  Soundtrack() {
    const std::string path = "/tmp/shader-system-spectrum-bench.wav";
    const std::string command = "sox -n -r 44100 -c 2 -b 16 " + path +
                                " synth 30 sine 50-15000 vol 0.5 >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
      error = "sox could not make the sweep";
      return;
    }
    audioForceSilentOutput(true);
    if (!BASS_Init(0, 44100, BASS_DEVICE_STEREO, nullptr, nullptr) ||
        (stream = BASS_StreamCreateFile(0, path.c_str(), 0, 0, BASS_STREAM_PRESCAN)) == 0) {
      error = std::string("audio layer: ") + audioLastError();
      return;
    }
    std::remove(path.c_str());
    samples.follow(stream);
  }
};

// The soundtrack, or null once the benchmark has been skipped with the reason it is missing.
Soundtrack *soundtrackFor(benchmark::State &state) {
  static Soundtrack s;
  if (s.error.empty())
    return &s;
  state.SkipWithError(s.error.c_str());
  return nullptr;
}

// The next frame's time at 60 Hz, wrapping within the sweep's analysable part.
double nextFrame(double time) { return time + 1.0 / 60 > 29.0 ? 1.0 : time + 1.0 / 60; }

void SpectrumSteadyPlay(benchmark::State &state) {
  const Soundtrack *s = soundtrackFor(state);
  if (s == nullptr)
    return;
  spectrum::Analyser analyser;
  double time = 1.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(analyser.pictureAt(time, s->samples).data());
    time = nextFrame(time);
  }
}
BENCHMARK(SpectrumSteadyPlay)->Unit(benchmark::kMicrosecond);

void SpectrumPaused(benchmark::State &state) {
  const Soundtrack *s = soundtrackFor(state);
  if (s == nullptr)
    return;
  spectrum::Analyser analyser;
  for (auto _ : state)
    benchmark::DoNotOptimize(analyser.pictureAt(12.0, s->samples).data());
}
BENCHMARK(SpectrumPaused)->Unit(benchmark::kMicrosecond);

void SpectrumJump(benchmark::State &state) {
  const Soundtrack *s = soundtrackFor(state);
  if (s == nullptr)
    return;
  spectrum::Analyser analyser;
  bool early = false;
  for (auto _ : state) {
    benchmark::DoNotOptimize(analyser.pictureAt(early ? 5.0 : 20.0, s->samples).data());
    early = !early;
  }
}
BENCHMARK(SpectrumJump)->Unit(benchmark::kMicrosecond);

// A hidden window whose program samples `spectrum`, made the running program.
struct SamplingProgram {
  std::string error;
  gl_test::GlWindow hidden{64, 64, false, "spectrum bench"};

  SamplingProgram() {
    if (!hidden.ok()) {
      error = "no OpenGL 3.3 core context (run under xvfb-run): " + gl_test::GlWindow::lastError();
      return;
    }
    const char *vertex = "#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n";
    const char *fragment = "#version 330 core\nuniform sampler2D spectrum;\nout vec4 c;\n"
                           "void main() { c = texture(spectrum, vec2(0.5)); }\n";
    program = glCreateProgram();
    for (auto [type, source] : {std::pair{GL_VERTEX_SHADER, vertex}, {GL_FRAGMENT_SHADER, fragment}}) {
      const GLuint shader = glCreateShader(type);
      glShaderSource(shader, 1, &source, nullptr);
      glCompileShader(shader);
      glAttachShader(program, shader);
      glDeleteShader(shader);
    }
    glLinkProgram(program);
  }
};

void SpectrumFrameWithUpload(benchmark::State &state) {
  const Soundtrack *s = soundtrackFor(state);
  if (s == nullptr)
    return;
  static SamplingProgram gl;
  if (!gl.error.empty()) {
    state.SkipWithError(gl.error.c_str());
    return;
  }
  SpectrumTexture texture;
  texture.follow(s->stream);
  double time = 1.0;
  for (auto _ : state) {
    texture.prepare(time, 0);
    time = nextFrame(time);
  }
  glFinish();
  if (texture.unit() < 0)
    state.SkipWithError("the program's sampler was not found");
  texture.release();
}
BENCHMARK(SpectrumFrameWithUpload)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
