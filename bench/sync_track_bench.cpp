// Evaluating a track: sync_get_val at 10, 1 000 and 100 000 keys, for rows that advance the
// way a playing demo's do and for random rows. Goal: at most 50 ns at 100 000 keys.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <stdint.h>

#include "sync/track.h"

namespace {

// Keys every 4 rows, cycling through the four interpolation types.
sync_track make_track(int keys)
{
  sync_track t = {nullptr, (track_key *)malloc(sizeof(track_key) * (size_t)keys), keys};
  for (int i = 0; i < keys; ++i)
    t.keys[i] = {i * 4, (float)(i % 17), (key_type)(i % 4)};
  return t;
}

void BM_SyncGetValAdvancing(benchmark::State &state)
{
  sync_track t = make_track((int)state.range(0));
  const double end = t.keys[t.key_count - 1].row + 8.0;
  // A 60 Hz frame at 10.67 rows per second moves about 0.18 rows.
  double row = -4.0, sum = 0.0;
  for (auto _ : state) {
    sum += sync_get_val(&t, row);
    row += 0.177;
    if (row > end)
      row = -4.0;
  }
  benchmark::DoNotOptimize(sum);
  free(t.keys);
}

void BM_SyncGetValRandom(benchmark::State &state)
{
  sync_track t = make_track((int)state.range(0));
  // Rows drawn in the loop by a tiny generator, so that no table of rows competes with the
  // keys for the cache.
  const double span = t.keys[t.key_count - 1].row + 12.0;
  uint64_t x = 88172645463325252ull;
  double sum = 0.0;
  for (auto _ : state) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    double row = (double)(x >> 11) * (1.0 / 9007199254740992.0) * span - 4.0;
    sum += sync_get_val(&t, row);
  }
  benchmark::DoNotOptimize(sum);
  free(t.keys);
}

} // namespace

BENCHMARK(BM_SyncGetValAdvancing)->Arg(10)->Arg(1000)->Arg(100000);
BENCHMARK(BM_SyncGetValRandom)->Arg(10)->Arg(1000)->Arg(100000);
