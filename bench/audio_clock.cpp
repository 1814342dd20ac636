// Smoothness of the position on the silent output: read every 16 ms for 10 s, as a 60 Hz
// frame loop would. Counters: readings that stepped back, the largest distance from the
// straight line fitted through all readings, and that line's slope (1 is real time).
#include "audio/audio.h"
#include "temp_dir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

void clockOnSilentOutput(benchmark::State &state) {
  test_support::TempDir dir;
  std::string wav = dir.file("quiet.wav");
  if (!dir.ok() || std::system(("sox -n -r 44100 -c 2 -b 16 " + wav + " trim 0 12 >/dev/null 2>&1").c_str()) != 0) {
    state.SkipWithError("could not make the WAV (sox)");
    return;
  }
  audioForceSilentOutput(true);
  BASS_Init(-1, 44000, BASS_DEVICE_STEREO, nullptr, nullptr);
  uint32_t stream = BASS_StreamCreateFile(0, wav.c_str(), 0, 0, BASS_STREAM_PRESCAN);
  if (!stream) {
    state.SkipWithError(audioLastError());
    BASS_Free();
    return;
  }
  double stepsBack = 0, deviation = 0, slope = 0;
  for (auto _ : state) {
    std::vector<double> wall, heard;
    BASS_ChannelSetPosition(stream, 0, BASS_POS_BYTE);
    BASS_ChannelPlay(stream, 0);
    const auto start = std::chrono::steady_clock::now();
    for (int tick = 0; tick < 625; ++tick) { // 625 × 16 ms = 10 s
      std::this_thread::sleep_until(start + std::chrono::milliseconds(16 * tick));
      std::chrono::duration<double> at = std::chrono::steady_clock::now() - start;
      wall.push_back(at.count());
      heard.push_back(BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetPosition(stream, BASS_POS_BYTE)));
    }
    BASS_ChannelPause(stream);
    // Least squares: heard = a + b × wall.
    double n = double(wall.size()), sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < wall.size(); ++i) {
      sx += wall[i];
      sy += heard[i];
      sxx += wall[i] * wall[i];
      sxy += wall[i] * heard[i];
      if (i > 0 && heard[i] < heard[i - 1])
        ++stepsBack;
    }
    slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    double offset = (sy - slope * sx) / n;
    for (size_t i = 0; i < wall.size(); ++i)
      deviation = std::max(deviation, std::fabs(heard[i] - (offset + slope * wall[i])));
  }
  BASS_Free();
  state.counters["steps_back"] = stepsBack;
  state.counters["max_deviation_ms"] = deviation * 1000.0;
  state.counters["slope"] = slope;
}

} // namespace

BENCHMARK(clockOnSilentOutput)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
