// Decoding a 4-minute 44.1 kHz stereo MP3 into memory: the time from creating the stream to
// the end of its background decoding, and the resident memory it adds, from /proc/self/statm.
#include "audio/audio.h"
#include "audio_sound_files.h"
#include "resident_memory.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

double residentMegabytes() { return double(bench::residentBytes()) / (1024.0 * 1024.0); }

void createStreamFromMp3(benchmark::State &state) {
  const std::string file = benchSoundtrack("mp3", 240);
  if (file.empty()) {
    state.SkipWithError("could not make the MP3 (sox, lame)");
    return;
  }
  BASS_Init(0, 44000, BASS_DEVICE_STEREO, nullptr, nullptr);
  double added = 0;
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    double before = residentMegabytes();
    state.ResumeTiming();
    uint32_t stream = BASS_StreamCreateFile(0, file.c_str(), 0, 0, BASS_STREAM_PRESCAN);
    if (!stream) {
      state.SkipWithError(audioLastError());
      break;
    }
    // Timed to the end of the background decoding: the whole work, and the whole memory.
    BASS_ChannelSetPosition(stream, uint64_t(1) << 40, BASS_POS_BYTE);
    while (audioStreamDecodedBytes(stream) < BASS_ChannelGetPosition(stream, BASS_POS_BYTE))
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    state.PauseTiming();
    added = std::max(added, residentMegabytes() - before);
    seconds = BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetPosition(stream, BASS_POS_BYTE));
    BASS_StreamFree(stream);
    state.ResumeTiming();
  }
  BASS_Free();
  state.counters["rss_added_MB"] = added;
  state.counters["length_s"] = seconds;
}

} // namespace

BENCHMARK(createStreamFromMp3)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
