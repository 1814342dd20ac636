// The spectrum texture's analysis per frame, on a decoded 30-second stereo sweep read through
// the audio layer (made with sox): steady play (one new analysis a frame), a paused frame (no
// new analysis), and a jump (every analysis of the look-back made afresh). The goal is at
// most 0.5 ms a frame. The last case adds the upload and binding of the texture on a hidden
// window's OpenGL context (run it under xvfb-run; without a display it reports an error).
#include "audio/audio.h"
#include "engine/soundtrack_samples.h"
#include "engine/spectrum_texture.h"
#include "spectrum/spectrum.h"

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

// A hidden window for the texture's uploads.
struct SamplingContext {
  std::string error;
  gl_test::GlWindow hidden{64, 64, false, "spectrum bench"};

  SamplingContext() {
    if (!hidden.ok())
      error = "no OpenGL 3.3 core context (run under xvfb-run): " + gl_test::GlWindow::lastError();
  }
};

void SpectrumFrameWithUpload(benchmark::State &state) {
  const Soundtrack *s = soundtrackFor(state);
  if (s == nullptr)
    return;
  static SamplingContext gl;
  if (!gl.error.empty()) {
    state.SkipWithError(gl.error.c_str());
    return;
  }
  SpectrumTexture texture;
  texture.follow(s->stream);
  double time = 1.0;
  // A pipeline that samples the texture gives it unit 0, as one without images does.
  for (auto _ : state) {
    texture.prepare(time, 0);
    time = nextFrame(time);
  }
  glFinish();
  texture.release();
}
BENCHMARK(SpectrumFrameWithUpload)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
