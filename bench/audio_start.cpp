// Opening a soundtrack until it can play: the time BASS_StreamCreateFile takes for each format
// and length (30 s, 4, 20 and 60 minutes), against a run without soundtrack (the clock alone).
// The rest of the file decodes in the background; the counter `loaded_ms` is how long that
// took after the stream was ready, so the two can be told apart.
#include "audio/audio.h"
#include "audio_sound_files.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

const char *const kFormats[] = {"mp3", "ogg", "flac", "wav"};
const int kSeconds[] = {30, 240, 1200, 3600};

void openSoundtrack(benchmark::State &state) {
  const std::string format = kFormats[state.range(0)];
  const int seconds = kSeconds[state.range(1)];
  const std::string file = benchSoundtrack(format, seconds);
  if (file.empty()) {
    state.SkipWithError("could not make the soundtrack (sox, lame, oggenc)");
    return;
  }
  BASS_Init(0, 44100, BASS_DEVICE_STEREO, nullptr, nullptr);
  double loaded = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    uint32_t stream = BASS_StreamCreateFile(0, file.c_str(), 0, 0, BASS_STREAM_PRESCAN);
    const auto ready = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(ready - start).count());
    if (!stream) {
      state.SkipWithError(audioLastError());
      break;
    }
    // Wait for the background decoding so that iterations do not overlap it.
    BASS_ChannelSetPosition(stream, uint64_t(1) << 40, BASS_POS_BYTE);
    const uint64_t length = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
    while (audioStreamDecodedBytes(stream) < length)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    loaded = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - ready).count();
    BASS_StreamFree(stream);
  }
  BASS_Free();
  state.SetLabel(format + " " + std::to_string(seconds / 60.0).substr(0, 4) + " min");
  state.counters["loaded_ms"] = loaded;
}

void openNoSoundtrack(benchmark::State &state) {
  BASS_Init(0, 44100, BASS_DEVICE_STEREO, nullptr, nullptr);
  for (auto _ : state) {
    uint32_t clock = audioClockCreate();
    benchmark::DoNotOptimize(clock);
    BASS_StreamFree(clock);
  }
  BASS_Free();
}

} // namespace

BENCHMARK(openNoSoundtrack)->Unit(benchmark::kMillisecond);
BENCHMARK(openSoundtrack)
    ->ArgNames({"format", "length"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2, 3}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
