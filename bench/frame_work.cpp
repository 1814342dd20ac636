// The engine's work per frame, without the buffer swap: the sync bridge's update (300 float3
// gateways over 900 tracks of 1 000 keys, read from track files) and the frame's uniform and
// texture submission with 8 textures, on a hidden window's OpenGL context, through the frame
// step the player and the exporter run (Engine::renderFrame). Also the cost of a shader
// rebuild and the resident memory that 1 000 rebuilds leave behind.
// The viewport is one pixel, so the software rasteriser's shading is left out of the figures.
// Needs a display (run it under xvfb-run); without one it reports an error and stops.
#include "resident_memory.h"
#include "scratch_engine.h"
#include "track_file.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

const int gatewayCount = 300;
const int keysPerTrack = 1000;
const int rowsBetweenKeys = 8;
const int textureCount = 8;

void writeTrackFile(const std::string &name, int seed) {
  std::vector<test_support::TrackKey> keys;
  for (int k = 0; k < keysPerTrack; ++k) {
    const float value = static_cast<float>(std::sin(seed * 0.37 + k * 0.11));
    keys.push_back({k * rowsBetweenKeys, value, static_cast<uint8_t>(k % 4)}); // all four types
  }
  test_support::writeTrackFile("sync_" + name + ".track", keys);
}

std::string fragmentSource() {
  std::string source = "#version 330 core\nout vec4 colour;\n";
  for (int i = 0; i < gatewayCount; ++i)
    source += "uniform vec3 g" + std::to_string(i) + ";\n";
  for (int i = 0; i < textureCount; ++i)
    source += "uniform sampler2D t" + std::to_string(i) + ";\n";
  source += "uniform float time;\nuniform vec2 resolution;\nvoid main() {\n  vec3 sum = vec3(time);\n";
  for (int i = 0; i < gatewayCount; ++i)
    source += "  sum += g" + std::to_string(i) + ";\n";
  for (int i = 0; i < textureCount; ++i)
    source += "  sum += texture(t" + std::to_string(i) + ", gl_FragCoord.xy / resolution).rgb;\n";
  source += "  colour = vec4(fract(sum), 1.0);\n}\n";
  return source;
}

// The demo's state, built once per process in a scratch directory.
struct Demo : ScratchEngine {
  bool ready = false;

  Demo() : ScratchEngine(64, 64, "frame benchmark") {
    if (!error.empty())
      return;
    // One pixel: the software rasteriser shades on the CPU what a GPU shades on its own
    // time, and shading is the shader author's cost, not the player's.
    glViewport(0, 0, 1, 1);

    std::vector<DezuDozore::Track> tracks;
    for (int i = 0; i < gatewayCount; ++i) {
      DezuDozore::Track track;
      track.type = DezuDozore::FLOAT3;
      track.track = "g" + std::to_string(i);
      track.variable = track.track;
      for (const char *axis : {".x", ".y", ".z"})
        writeTrackFile(track.track + axis, i * 3 + axis[1]);
      tracks.push_back(track);
    }
    configuration.tracks = tracks;
    std::ofstream("fragment.glsl") << fragmentSource();
    if (!open())
      return;
    std::vector<DezuDozore::Textures::Texture> images;
    for (int i = 0; i < textureCount; ++i) {
      DezuDozore::Textures::Texture texture;
      texture.name = "t" + std::to_string(i);
      texture.width = texture.height = 256;
      texture.pixels.assign(256 * 256 * 4, static_cast<unsigned char>(30 * i));
      images.push_back(texture);
    }
    engine.loadImages(images);
    if (!engine.use(engine.build(engine.readSources()))) {
      error = "shader build with the images failed";
      return;
    }
    // llvmpipe compiles the shader's machine code at its first draw: not a frame's work.
    engine.renderFrame(0.0);
    glFinish();
    ready = true;
  }
};

Demo &demo() {
  static Demo instance;
  return instance;
}

bool prepared(benchmark::State &state) {
  if (!demo().ready)
    state.SkipWithError(demo().error.c_str());
  return demo().ready;
}

// Frames 1/60 s apart, wrapping before the last key so every lookup lands among the keys.
double frameTime(long frame) {
  const double span = keysPerTrack * rowsBetweenKeys / demo().engine.sync().getRowRate();
  return std::fmod(frame / 60.0, span);
}

void BM_FrameWork(benchmark::State &state) {
  if (!prepared(state))
    return;
  long frame = 0;
  for (auto _ : state)
    demo().engine.renderFrame(frameTime(frame++));
  glFinish();
  state.counters["gateways"] = gatewayCount;
  state.counters["tracks"] = gatewayCount * 3;
  state.counters["textures"] = textureCount;
}
BENCHMARK(BM_FrameWork)->Unit(benchmark::kMicrosecond);

void BM_BridgeUpdate(benchmark::State &state) {
  if (!prepared(state))
    return;
  long frame = 0;
  for (auto _ : state)
    demo().engine.advanceTo(frameTime(frame++));
}
BENCHMARK(BM_BridgeUpdate)->Unit(benchmark::kMicrosecond);

void BM_SubmitFrame(benchmark::State &state) {
  if (!prepared(state))
    return;
  long frame = 0;
  for (auto _ : state) {
    const double time = frameTime(frame++);
    demo().engine.draw(time, 64, 64);
  }
  glFinish();
}
BENCHMARK(BM_SubmitFrame)->Unit(benchmark::kMicrosecond);

long residentKilobytes() { return long(bench::residentBytes() / 1024); }

// A rebuild and the frame after it (whose draw makes llvmpipe compile the new program), and
// the resident growth over 1 000 such cycles after 20 to warm the driver's caches. A leaked
// program or stage object per rebuild would show at once.
// A lighter shader than the frame's keeps the driver's compile time in bounds.
void BM_ReloadMemory(benchmark::State &state) {
  if (!prepared(state))
    return;
  std::string light = "#version 330 core\nout vec4 colour;\nuniform float time;\n";
  for (int i = 0; i < textureCount; ++i)
    light += "uniform sampler2D t" + std::to_string(i) + ";\n";
  light += "void main() {\n  vec3 sum = vec3(time);\n";
  for (int i = 0; i < textureCount; ++i)
    light += "  sum += texture(t" + std::to_string(i) + ", vec2(0.5)).rgb;\n";
  light += "  colour = vec4(fract(sum), 1.0);\n}\n";
  std::ofstream("fragment.glsl") << light;
  Engine &engine = demo().engine;
  const auto cycle = [&state, &engine](int i) {
    if (!engine.use(engine.build(engine.readSources())))
      state.SkipWithError("reload failed");
    engine.renderFrame(i / 60.0);
    glFinish();
  };
  for (int i = 0; i < 20; ++i)
    cycle(i);
  const long before = residentKilobytes();
  int i = 0;
  for (auto _ : state)
    cycle(i++);
  state.counters["rss_growth_kB"] = static_cast<double>(residentKilobytes() - before);
  state.counters["reloads"] = static_cast<double>(state.iterations());
  std::ofstream("fragment.glsl") << fragmentSource();
  engine.use(engine.build(engine.readSources()));
}
BENCHMARK(BM_ReloadMemory)->Iterations(1000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
