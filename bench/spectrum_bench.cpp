// The spectrum texture's analysis per frame, on a decoded 30-second stereo sweep read through
// the audio layer (made with sox): steady play (one new analysis a frame), a paused frame (no
// new analysis), and a jump (every analysis of the look-back made afresh). The goal is at
// most 0.5 ms a frame. The texture upload (1 KiB) is left out.
#include "audio/audio.h"
#include "demo/soundtrack_samples.h"
#include "spectrum/spectrum.h"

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

Soundtrack &soundtrack() {
  static Soundtrack s;
  return s;
}

void SpectrumSteadyPlay(benchmark::State &state) {
  Soundtrack &s = soundtrack();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  spectrum::Analyser analyser;
  double time = 1.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(analyser.pictureAt(time, s.samples).data());
    time += 1.0 / 60;
    if (time > 29.0)
      time = 1.0;
  }
}
BENCHMARK(SpectrumSteadyPlay)->Unit(benchmark::kMicrosecond);

void SpectrumPaused(benchmark::State &state) {
  Soundtrack &s = soundtrack();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  spectrum::Analyser analyser;
  for (auto _ : state)
    benchmark::DoNotOptimize(analyser.pictureAt(12.0, s.samples).data());
}
BENCHMARK(SpectrumPaused)->Unit(benchmark::kMicrosecond);

void SpectrumJump(benchmark::State &state) {
  Soundtrack &s = soundtrack();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  spectrum::Analyser analyser;
  bool early = false;
  for (auto _ : state) {
    benchmark::DoNotOptimize(analyser.pictureAt(early ? 5.0 : 20.0, s.samples).data());
    early = !early;
  }
}
BENCHMARK(SpectrumJump)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
