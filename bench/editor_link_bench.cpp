// An edit reaching the players: the editor sets a key, its link server sends it to eight
// connected players (the real sync library, in-process, on loopback) and each player's
// sync_update applies it. Goal: within 1 ms from the edit to the last player.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "editor/link_server.h"
#include "sync/device.h"

namespace {

void BM_EditReaches8Players(benchmark::State &state)
{
  editor::Model model;
  model.trackIndex("cam.x");
  editor::LinkServer server(model);
  std::string error;
  if (!server.listen("127.0.0.1", 0, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<sync_device *> players;
  std::vector<const sync_track *> tracks;
  for (int i = 0; i < 8; ++i) {
    sync_device *d = sync_create_device("sync");
    players.push_back(d);
    tracks.push_back(sync_get_track(d, "cam.x")); // no file in the way: stays empty
    std::atomic<bool> done{false};
    int result = -1;
    std::thread t([&] {
      result = sync_tcp_connect(d, "127.0.0.1", server.port());
      done = true;
    });
    while (!done) {
      server.poll();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    t.join();
    if (result != 0) {
      state.SkipWithError("a player could not connect");
      break;
    }
  }
  // Let the track requests arrive before measuring.
  for (int i = 0; i < 100 && server.players().size() == 8 && server.players()[7].tracks == 0; ++i) {
    server.poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  float value = 0;
  for (auto _ : state) {
    value += 1;
    model.setKey(value);
    server.poll();
    for (size_t i = 0; i < players.size(); ++i)
      while (tracks[i]->key_count == 0 || tracks[i]->keys[0].value != value)
        if (sync_update(players[i], 0, nullptr, nullptr) != 0) {
          state.SkipWithError("a player lost the link");
          goto done;
        }
  }
done:
  state.counters["players"] = static_cast<double>(server.connectedPlayers());
  for (sync_device *d : players)
    sync_destroy_device(d);
}
BENCHMARK(BM_EditReaches8Players)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
