// Loading track files: a device reads 100 files of 10 000 keys each as its tracks are created.
// Goal: at most 50 ms for all of them.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <string>

#include "sync/device.h"
#include "sync/internal.h"
#include "temp_dir.h"

namespace {

// Times reading track files back from disk. One writer device creates and saves the tracks before
// timing starts; each iteration then makes a fresh device and asks it for the same track names, so
// no tracks carry over between iterations.
const int track_count = 100, keys_per_track = 10000;

std::string name(int i) { return "track" + std::to_string(i); }

void BM_SyncLoadTrackFiles(benchmark::State &state)
{
  test_support::TempDir dir;
  test_support::WorkingDirectory inDir(dir.path());
  if (!dir.ok() || !inDir.ok()) {
    state.SkipWithError("no temporary directory");
    return;
  }
  sync_device *writer = sync_create_device("bench");
  for (int i = 0; i < track_count; ++i) {
    int index = create_track(writer, name(i).c_str());
    sync_track *t = writer->tracks[index];
    for (int k = 0; k < keys_per_track; ++k) {
      // Rows rise by 3 and types cycle through 0 to 3: k = 5 gives row 15, value 5 and type 1.
      track_key key = {k * 3, (float)k, (key_type)(k % 4)};
      sync_set_key(t, &key);
    }
  }
  if (sync_save_tracks(writer) != 0) {
    state.SkipWithError("could not write the track files");
    return;
  }
  sync_destroy_device(writer);

  for (auto _ : state) {
    sync_device *d = sync_create_device("bench");
    // The key count shows that the file was really loaded.
    for (int i = 0; i < track_count; ++i)
      if (sync_get_track(d, name(i).c_str())->key_count != keys_per_track)
        state.SkipWithError("a track file was not read");
    sync_destroy_device(d);
  }
  // Each iteration counts 100 x 10000 = 1000000 keys.
  state.SetItemsProcessed(state.iterations() * track_count * keys_per_track);
}

} // namespace

BENCHMARK(BM_SyncLoadTrackFiles)->Unit(benchmark::kMillisecond);
