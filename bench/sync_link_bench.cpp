// Ingesting keys from the editor: a scripted editor on loopback answers the device's requests
// for 100 tracks with 1 000 000 set_key_cmd messages in all, and the device applies them in
// sync_update calls. Goal: at least 2 000 000 keys per second.
#include <benchmark/benchmark.h>

#include <poll.h>

#include <string>
#include <vector>

#include "sync/device.h"
#include "editor_peer.h"
#include "temp_dir.h"

namespace {

const int track_count = 100, keys_per_track = 10000;
const int sentinel_row = 0x7fff0000;

using test_support::put32be;

// Every key of every track, as an editor that answers each track request with all its keys
// (grouped) or one that sends a key to each track in turn (interleaved); then a set_row_cmd
// that tells the device the stream has ended.
std::vector<unsigned char> key_stream(bool interleaved)
{
  std::vector<unsigned char> b;
  b.reserve((size_t)track_count * keys_per_track * 14 + 5);
  for (int a = 0; a < (interleaved ? keys_per_track : track_count); ++a)
    for (int c = 0; c < (interleaved ? track_count : keys_per_track); ++c) {
      int track = interleaved ? c : a, key = interleaved ? a : c;
      b.push_back(0);
      put32be(b, (uint32_t)track);
      put32be(b, (uint32_t)(key * 2));
      float value = (float)key * 0.5f;
      uint32_t bits;
      memcpy(&bits, &value, 4);
      put32be(b, bits);
      b.push_back((unsigned char)(key % 4));
    }
  b.push_back(3);
  put32be(b, (uint32_t)sentinel_row);
  return b;
}

struct SentinelSeen {
  bool seen = false;
  static void set_row(void *p, int row)
  {
    if (row == sentinel_row)
      static_cast<SentinelSeen *>(p)->seen = true;
  }
};

void BM_SyncIngestKeys(benchmark::State &state)
{
  test_support::TempDir dir; // the tracks are created while disconnected and look for files
  test_support::WorkingDirectory inDir(dir.path());
  const std::vector<unsigned char> stream = key_stream(state.range(0) != 0);
  test_support::EditorPeer editor;
  if (!editor.ok() || !inDir.ok()) {
    state.SkipWithError(editor.ok() ? "no temporary directory" : editor.error().c_str());
    return;
  }
  sync_device *d = sync_create_device("bench");
  for (int i = 0; i < track_count; ++i)
    sync_get_track(d, ("track" + std::to_string(i)).c_str());
  const sync_cb cb = {nullptr, SentinelSeen::set_row, nullptr};
  for (auto _ : state) {
    SentinelSeen done;
    if (sync_tcp_connect(d, "127.0.0.1", editor.port()) != 0) {
      state.SkipWithError("could not connect");
      break;
    }
    // The editor sends the whole stream as fast as the device reads it.
    editor.flood(stream, 1);
    while (!done.seen) {
      if (sync_update(d, 0, &cb, &done) != 0) {
        state.SkipWithError("link lost");
        break;
      }
      // One update handles a bounded share; wait for the editor only when whole messages no
      // longer wait in the device.
      pollfd p = {d->editor_socket, POLLIN, 0};
      poll(&p, 1, d->recv_end - d->recv_start >= 14 ? 0 : 100);
    }
    state.PauseTiming();
    if (d->tracks[track_count - 1]->key_count != keys_per_track)
      state.SkipWithError("keys missing");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * track_count * keys_per_track);
  sync_destroy_device(d);
}

} // namespace

BENCHMARK(BM_SyncIngestKeys)->ArgName("interleaved")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
