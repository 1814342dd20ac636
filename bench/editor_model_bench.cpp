// The editor's model: undoing (and redoing) a paste of 10 000 keys into tracks that already
// hold keys (goal: an undo of such a paste within 10 ms), and adding tracks by name.
#include <benchmark/benchmark.h>

#include <string>

#include "editor/model.h"

namespace {

// 100 tracks of 10 000 keys each (every other row), and a block of 10 columns by 1 000 rows
// to paste over them: 10 000 keys replacing 5 000.
editor::Model filledModel()
{
  editor::Document doc;
  for (int t = 0; t < 100; ++t) {
    int i = doc.trackIndex("track" + std::to_string(t));
    std::vector<track_key> keys;
    for (int k = 0; k < 10000; ++k)
      keys.push_back({k * 2, static_cast<float>(k) * 0.25f, static_cast<key_type>(k % 4)});
    doc.tracks[i].assign(keys);
  }
  return editor::Model(std::move(doc));
}

std::string pasteBlock()
{
  editor::Block b;
  b.columns = 10;
  b.rows = 1000;
  for (int c = 0; c < b.columns; ++c)
    for (int r = 0; r < b.rows; ++r)
      b.keys.push_back({c, r, static_cast<float>(r) * 0.5f, KEY_LINEAR});
  return editor::blockToText(b);
}

void BM_UndoPaste10000Keys(benchmark::State &state)
{
  editor::Model model = filledModel();
  model.setCursor({40, 9000});
  std::string error;
  if (!model.paste(pasteBlock(), error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    model.undo();
    state.PauseTiming();
    model.redo();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_UndoPaste10000Keys)->Unit(benchmark::kMillisecond);

void BM_Paste10000Keys(benchmark::State &state)
{
  editor::Model model = filledModel();
  model.setCursor({40, 9000});
  const std::string text = pasteBlock();
  std::string error;
  for (auto _ : state) {
    model.paste(text, error);
    state.PauseTiming();
    model.undo();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Paste10000Keys)->Unit(benchmark::kMillisecond);

} // namespace

// Players asking for many new names: N tracks in 16 interleaved groups, added one by one as
// requests arrive, with the cursor's column looked at after each (as the frame does once).
// Goal: the cost per name stays flat from 2 000 to 32 000 names.
void BM_AddTracksByName(benchmark::State &state)
{
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    editor::Model m;
    for (int i = 0; i < n; ++i)
      m.trackIndex("g" + std::to_string(i % 16) + "." + std::to_string(i));
    benchmark::DoNotOptimize(m.column(m.columnCount() - 1));
  }
  state.counters["us_per_name"] = benchmark::Counter(
      double(n) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AddTracksByName)->Arg(2000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond);
