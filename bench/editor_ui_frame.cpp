// The editor's frame build on the CPU: ImGui's NewFrame to Render with the grid, curve view
// and waveform of a project of 100 tracks of 10 000 keys each, on a null renderer (the draw
// lists are generated, nothing is sent to a GPU), so it runs without a display.
#include "draw.h"
#include "session.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cmath>
#include <vector>

using namespace editor_app;

namespace {

editor::Document bigProject(int tracks, int keys) {
  editor::Document doc;
  doc.bpm = 120;
  doc.rpb = 8;
  for (int t = 0; t < tracks; ++t) {
    editor::Track track((t % 3 == 0 ? "cam." : "fx.") + std::to_string(t));
    std::vector<track_key> all;
    for (int k = 0; k < keys; ++k)
      all.push_back({k, std::sin(0.01f * float(k + t)), key_type(k % KEY_TYPE_COUNT)});
    track.assign(all);
    doc.tracks.push_back(std::move(track));
  }
  return doc;
}

void editorFrame(benchmark::State &state) {
  const bool withWaveform = state.range(0) != 0;
  ImGui::CreateContext();
  ImGuiIO &io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = {1280, 760};
  io.DeltaTime = 1.0f / 60.0f;
  unsigned char *pixels = nullptr;
  int width = 0, height = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);

  editor::Model model(bigProject(100, 10000));
  model.setCursor({50, 5000});
  Session s(model);
  Waveform waveform;
  if (withWaveform) {
    // Four minutes of a stereo tone at 44.1 kHz.
    const uint64_t frames = 240ull * 44100;
    std::vector<int16_t> samples(frames * 2);
    for (uint64_t f = 0; f < frames; ++f)
      samples[2 * f] = samples[2 * f + 1] = int16_t(12000 * std::sin(0.05 * double(f)));
    waveform.setSamples(samples.data(), frames, 2, 44100);
    s.waveform = &waveform;
  }

  int vertices = 0;
  for (auto _ : state) {
    ImGui::NewFrame();
    drawFrame(s, {});
    ImGui::Render();
    vertices = ImGui::GetDrawData()->TotalVtxCount;
    benchmark::DoNotOptimize(vertices);
  }
  state.counters["vertices"] = vertices;
  state.counters["rows_in_view"] = s.view.visibleRows;
  state.counters["columns_in_view"] = s.view.visibleColumns;
  ImGui::DestroyContext();
}

} // namespace

// Goal: at most 2 ms of CPU per frame.
BENCHMARK(editorFrame)->Arg(0)->Arg(1)->ArgName("waveform")->Unit(benchmark::kMillisecond);
