// The exporter on the example demo, at 1280x720 and 1920x1080, 60 fps, two seconds from 4 s:
// render-only (draw and read back, frames handed over and dropped), encode-only (the same
// frames, every one drawn beforehand and kept in memory (1 GB at 1080p), through the encoder
// and into an MP4 file with the soundtrack) and
// the full export (both at once, with the soundtrack), and the same frames as PNG images, each
// timed once in the same run. The goals: full <= 1.15 x max(render-only, encode-only), PNG
// frames <= 1.5 x the full export. Surfaceless EGL: no display needed.
#include "exporter.h"
#include "png_frames.h"
#include "video_file.h"

#include "temp_dir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

using namespace video_export;

class Discard : public FrameSink {
public:
  bool write(const uint8_t *, int64_t, std::string &) override { return true; }
  bool finish(std::string &) override { return true; }
  void abandon() override {}
};

Options exampleOptions(int width, int height, const std::string &output) {
  Options options;
  options.configuration = "release.json";
  options.output = output;
  options.width = width;
  options.height = height;
  options.hasFrom = options.hasTo = true;
  options.from = 4.0;
  options.to = 6.0;
  return options;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report(benchmark::State &state, int64_t frames, double seconds) {
  state.SetIterationTime(seconds);
  state.counters["fps"] = static_cast<double>(frames) / seconds;
}

// One export job per size, shared by the three measures: its context, shaders and soundtrack
// are made once.
struct Job {
  TempDir scratch;
  std::unique_ptr<Export> job;
  bool ok = false;
  Job(int width, int height) {
    job = std::make_unique<Export>(exampleOptions(width, height, scratch.file("full.mp4")));
    ok = job->readDemo() && job->openContext(false) && job->buildPicture();
  }
};

// The job for the benchmark's size, made when the size changes; null (the benchmark skipped)
// when the example cannot be set up.
Job *jobFor(benchmark::State &state) {
  static std::unique_ptr<Job> current;
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  if (!current || current->job->width() != width || current->job->height() != height) {
    current.reset();
    current = std::make_unique<Job>(width, height);
  }
  if (current->ok)
    return current.get();
  state.SkipWithError("the example could not be set up");
  return nullptr;
}

void RenderOnly(benchmark::State &state) {
  Job *j = jobFor(state);
  for (auto _ : state) {
    if (j == nullptr)
      break;
    Discard discard;
    const auto start = std::chrono::steady_clock::now();
    if (!j->job->renderAll(&discard))
      state.SkipWithError("rendering failed");
    report(state, j->job->frames(), secondsSince(start));
  }
}

void EncodeOnly(benchmark::State &state) {
  Job *j = jobFor(state);
  std::vector<std::vector<uint8_t>> frames(j != nullptr ? static_cast<std::size_t>(j->job->frames())
                                                        : 0);
  for (std::size_t i = 0; i < frames.size(); ++i)
    j->job->drawOne(static_cast<int64_t>(i), frames[i]);
  for (auto _ : state) {
    if (j == nullptr)
      break;
    VideoFile video;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    bool ok = video.open(j->scratch.file("encode.mp4"), j->job->videoSettings(), error);
    for (int64_t i = 0; ok && i < j->job->frames(); ++i)
      ok = video.write(frames[static_cast<std::size_t>(i)].data(), i, error);
    ok = ok && video.finish(error);
    if (!ok)
      state.SkipWithError(error.c_str());
    report(state, j->job->frames(), secondsSince(start));
  }
}

// The mp4's time per size, for the PNG frames' ratio to it.
std::map<int, double> &videoSeconds() {
  static std::map<int, double> seconds;
  return seconds;
}

void FullExport(benchmark::State &state) {
  Job *j = jobFor(state);
  for (auto _ : state) {
    if (j == nullptr)
      break;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = j->job->openOutput() && j->job->renderAll();
    if (j->job->finish(ok) != 0)
      state.SkipWithError("the export failed");
    const double seconds = secondsSince(start);
    report(state, j->job->frames(), seconds);
    videoSeconds()[j->job->width()] = seconds;
  }
}

// The same frames as PNG images (--frames), drawn and encoded as the full export does; the
// goal: no more than 1.5 x the full export's time to an mp4 (its ratio is "vs_mp4").
void FramesExport(benchmark::State &state) {
  Job *j = jobFor(state);
  for (auto _ : state) {
    if (j == nullptr)
      break;
    PngFrames frames;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    bool ok = frames.open(j->scratch.file("frames"), j->job->width(), j->job->height(),
                          j->job->frames(), error) &&
              j->job->renderAll(&frames) && frames.finish(error);
    const double seconds = secondsSince(start);
    if (!ok)
      state.SkipWithError(error.empty() ? "the frames export failed" : error.c_str());
    report(state, j->job->frames(), seconds);
    const auto video = videoSeconds().find(j->job->width());
    if (video != videoSeconds().end())
      state.counters["vs_mp4"] = seconds / video->second;
  }
}

// Each size's measures run one after the other, so they share the machine's load.
// CPU is the process's, every thread's: render-only and encode-only together over the cores
// taskset gives is the third bound of the full export's time beside their two times.
void oneTimedRun(benchmark::internal::Benchmark *b) {
  b->Iterations(1)->UseManualTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(RenderOnly)->Args({1280, 720})->Apply(oneTimedRun);
BENCHMARK(EncodeOnly)->Args({1280, 720})->Apply(oneTimedRun);
BENCHMARK(FullExport)->Args({1280, 720})->Apply(oneTimedRun);
BENCHMARK(FramesExport)->Args({1280, 720})->Apply(oneTimedRun);
BENCHMARK(RenderOnly)->Args({1920, 1080})->Apply(oneTimedRun);
BENCHMARK(EncodeOnly)->Args({1920, 1080})->Apply(oneTimedRun);
BENCHMARK(FullExport)->Args({1920, 1080})->Apply(oneTimedRun);
BENCHMARK(FramesExport)->Args({1920, 1080})->Apply(oneTimedRun);

} // namespace

// The example's paths (shaders, images, music, track files) are relative to its directory.
int main(int argc, char **argv) {
  if (chdir(SHADER_SYSTEM_SOURCE_DIR "/examples/demo") != 0) {
    std::perror("examples/demo");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
