// Packing the bundled example with shader-system-pack, run as a user runs it (the headless
// build check, the players, the zip flushed and renamed). The goal: at most 10 s. The players
// are the source tree's own when both are built (make windows, make portable); otherwise the
// player's Linux build stands in for both, so the zip still carries two programs' bytes, and
// the label says so.
#include "temp_dir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string SOURCE = SHADER_SYSTEM_SOURCE_DIR;

bool builtPlayers() {
  return fs::is_regular_file(SOURCE + "/build-windows/shader-system.exe") &&
         fs::is_regular_file(SOURCE + "/build-portable/shader-system");
}

void PackExample(benchmark::State &state) {
  TempDir tree;
  std::string source = SOURCE;
  if (!builtPlayers()) {
    fs::create_directories(tree.file("build-windows"));
    fs::create_directories(tree.file("build-portable"));
    fs::copy_file(SHADER_SYSTEM_EXECUTABLE, tree.file("build-windows/shader-system.exe"));
    fs::copy_file(SHADER_SYSTEM_EXECUTABLE, tree.file("build-portable/shader-system"));
    source = tree.path();
    state.SetLabel("stand-in players: the Linux player's build for both");
  } else {
    state.SetLabel("the built Windows and portable players");
  }
  uintmax_t bytes = 0;
  for (auto _ : state) {
    TempDir out;
    const std::string command = "cd '" + out.path() + "' && env -u DISPLAY '" +
                                SHADER_SYSTEM_PACK_EXECUTABLE + "' '" + SOURCE +
                                "/examples/demo' --source '" + source + "' > /dev/null";
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("the pack failed");
      return;
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    bytes = fs::file_size(out.file("shader-system-tunnel-of-tiles.zip"));
  }
  state.counters["zip_MB"] = static_cast<double>(bytes) / 1e6;
}

BENCHMARK(PackExample)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
