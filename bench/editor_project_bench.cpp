// The project file: loading (read, parse, check, build tracks) and saving a project of
// 1 000 000 keys in 100 tracks. Goal: loading within 300 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "editor/project_file.h"

namespace {

editor::Document bigDocument()
{
  editor::Document doc;
  for (int t = 0; t < 100; ++t) {
    // Three tracks share a group: tracks 0 to 2 go to group0, and track 99 is alone in group33.
    // The document starts empty, so trackIndex is relied on to add each new name.
    int i = doc.trackIndex("group" + std::to_string(t / 3) + ".track" + std::to_string(t));
    std::vector<track_key> keys;
    // Rows rise by 3 without duplicates, from 0 to 29997, and the types cycle through 0 to 3.
    for (int k = 0; k < 10000; ++k)
      keys.push_back({k * 3, static_cast<float>(k) * 0.37f - 1000.0f, static_cast<key_type>(k % 4)});
    doc.tracks[i].assign(keys);
  }
  return doc;
}

std::string projectPath()
{
  // The process id keeps simultaneous runs from overwriting each other's file.
  return "/tmp/shader-system-editor-bench-" + std::to_string(getpid()) + ".json";
}

void BM_LoadProject1MKeys(benchmark::State &state)
{
  const std::string path = projectPath();
  std::string error;
  // Saved before the loop, so building and writing the project stay out of the load time.
  if (!editor::saveProject(path, bigDocument(), error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    editor::Document doc;
    if (!editor::loadProject(path, doc, error)) {
      state.SkipWithError(error.c_str());
      // SkipWithError does not leave the loop by itself.
      break;
    }
    benchmark::DoNotOptimize(doc.tracks.data());
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_LoadProject1MKeys)->Unit(benchmark::kMillisecond);

void BM_SaveProject1MKeys(benchmark::State &state)
{
  const std::string path = projectPath();
  const editor::Document doc = bigDocument();
  std::string error;
  // From the second iteration on, the file already exists.
  for (auto _ : state)
    if (!editor::saveProject(path, doc, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
  std::remove(path.c_str());
}
BENCHMARK(BM_SaveProject1MKeys)->Unit(benchmark::kMillisecond);

} // namespace
