// Packing the bundled example with shader-system-pack, run as a user runs it (the headless
// build check, the players, the zip flushed and renamed). The goal: at most 10 s. Each player
// is the source tree's own where it is built (make windows, make portable); one that is not
// is stood in for by the portable player (a static build of about the Windows one's size) or,
// without it, the native build, so the zip still carries a program's bytes; the label says
// which.
#include "temp_dir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string SOURCE = SHADER_SYSTEM_SOURCE_DIR;

void PackExample(benchmark::State &state) {
  TempDir tree;
  const std::string portable = SOURCE + "/build-portable/shader-system";
  const std::string standIn =
      fs::is_regular_file(portable) ? portable : std::string(SHADER_SYSTEM_EXECUTABLE);
  std::string label;
  for (const char *player : {"build-windows/shader-system.exe", "build-portable/shader-system"}) {
    fs::create_directories(fs::path(tree.file(player)).parent_path());
    const bool built = fs::is_regular_file(SOURCE + "/" + player);
    fs::copy_file(built ? SOURCE + "/" + player : standIn, tree.file(player));
    label += std::string(label.empty() ? "" : ", ") + player + (built ? " built" : " stood in for");
  }
  state.SetLabel(label);
  const std::string source = tree.path();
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
