// Creating a stream from a 4-minute 44.1 kHz stereo MP3: the time it takes (the whole file is
// decoded into memory) and the resident memory it adds, from /proc/self/statm.
#include "audio/audio.h"
#include "temp_dir.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

double residentMegabytes() {
  long pages = 0, resident = 0;
  std::FILE *file = std::fopen("/proc/self/statm", "r");
  if (file) {
    if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2)
      resident = 0;
    std::fclose(file);
  }
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Made once per run: pink noise over a sweep, so the encoder has real work and so has the decoder.
const std::string &fourMinuteMp3() {
  static std::string path;
  if (path.empty()) {
    // Lives until the process ends, with the file in it.
    static test_support::TempDir dir;
    if (!dir.ok())
      return path;
    std::string wav = dir.file("tune.wav");
    std::string mp3 = dir.file("tune.mp3");
    std::string make = "sox -n -r 44100 -c 2 -b 16 " + wav +
                       " synth 240 sine 100-4000 pinknoise vol 0.4 >/dev/null 2>&1"
                       " && lame --quiet -b 192 " + wav + " " + mp3 + " && rm -f " + wav;
    if (std::system(make.c_str()) == 0)
      path = mp3;
  }
  return path;
}

void createStreamFromMp3(benchmark::State &state) {
  const std::string &file = fourMinuteMp3();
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
    state.PauseTiming();
    if (!stream) {
      state.SkipWithError(audioLastError());
      break;
    }
    added = std::max(added, residentMegabytes() - before);
    BASS_ChannelSetPosition(stream, uint64_t(1) << 40, BASS_POS_BYTE);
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
