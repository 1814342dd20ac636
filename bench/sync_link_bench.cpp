// Ingesting keys from the editor: a scripted editor on loopback answers the device's requests
// for 100 tracks with 1 000 000 set_key_cmd messages in all, and the device applies them in
// sync_update calls. Goal: at least 2 000 000 keys per second, and within 5x of the baseline
// below, which receives the same bytes from the same editor and only parses them.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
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

bool read_exactly(int s, size_t n)
{
  char buf[4096];
  while (n > 0) {
    ssize_t r = recv(s, buf, n < sizeof buf ? n : sizeof buf, 0);
    if (r <= 0)
      return false;
    n -= (size_t)r;
  }
  return true;
}

// Accepts one connection, greets, reads the track requests and sends the whole stream.
void serve_editor(int listener, const std::vector<unsigned char> *stream, size_t request_bytes)
{
  int s = accept(listener, nullptr, nullptr);
  if (s < 0)
    return;
  if (read_exactly(s, 19) && send(s, "hello, demo!", 12, MSG_NOSIGNAL) == 12 && read_exactly(s, request_bytes)) {
    size_t done = 0;
    while (done < stream->size()) {
      ssize_t n = send(s, stream->data() + done, stream->size() - done, MSG_NOSIGNAL);
      if (n <= 0)
        break;
      done += (size_t)n;
    }
  }
  // Keep the connection until the device has read everything and closes it.
  char c;
  while (recv(s, &c, 1, 0) > 0) {
  }
  close(s);
}

// A listener on a free loopback port, its address in `a`; -1 on failure.
int listen_on_loopback(sockaddr_in &a)
{
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  a = sockaddr_in{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(listener, (sockaddr *)&a, sizeof a) != 0 || listen(listener, 4) != 0 ||
      getsockname(listener, (sockaddr *)&a, &len) != 0) {
    close(listener);
    return -1;
  }
  return listener;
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
      if (done.seen) // no wait after the last key: it would be counted as ingest time
        break;
      pollfd p = {int(d->editor_socket), POLLIN, 0};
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

// The baseline: the same editor and bytes, read by a plain socket and parsed into keys held
// in one preallocated array, with no track behind them.
void BM_SyncReceiveAndParse(benchmark::State &state)
{
  const std::vector<unsigned char> stream = key_stream(state.range(0) != 0);
  sockaddr_in a{};
  int listener = listen_on_loopback(a);
  if (listener < 0) {
    state.SkipWithError("no loopback listener");
    return;
  }
  size_t request_bytes = 0;
  for (int i = 0; i < track_count; ++i)
    request_bytes += 5 + ("track" + std::to_string(i)).size();
  std::vector<unsigned char> request(request_bytes, 0);
  std::vector<track_key> keys((size_t)track_count * keys_per_track);
  std::vector<unsigned char> buf(1 << 16);
  for (auto _ : state) {
    std::thread editor(serve_editor, listener, &stream, request_bytes);
    int s = socket(AF_INET, SOCK_STREAM, 0);
    const char greeting[] = "hello, synctracker!";
    if (connect(s, (sockaddr *)&a, sizeof a) != 0 || send(s, greeting, 19, MSG_NOSIGNAL) != 19 ||
        !read_exactly(s, 12) || send(s, request.data(), request.size(), MSG_NOSIGNAL) != (ssize_t)request.size()) {
      state.SkipWithError("no editor");
      close(s);
      editor.join();
      break;
    }
    size_t have = 0, parsed = 0;
    bool ended = false;
    while (!ended) {
      ssize_t r = recv(s, buf.data() + have, buf.size() - have, 0);
      if (r <= 0)
        break;
      have += (size_t)r;
      size_t at = 0;
      while (!ended && have - at >= 5) {
        const unsigned char *m = buf.data() + at;
        if (m[0] == 3) {
          ended = true;
          at += 5;
        } else if (have - at >= 14) {
          auto be = [](const unsigned char *p) {
            return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
          };
          uint32_t bits = be(m + 9);
          track_key &k = keys[parsed++ % keys.size()];
          k.row = (int)be(m + 5);
          memcpy(&k.value, &bits, 4);
          k.type = (key_type)m[13];
          at += 14;
        } else {
          break;
        }
      }
      memmove(buf.data(), buf.data() + at, have - at);
      have -= at;
    }
    benchmark::DoNotOptimize(keys.data());
    state.PauseTiming();
    if (parsed != keys.size())
      state.SkipWithError("keys missing");
    close(s);
    editor.join();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * track_count * keys_per_track);
  close(listener);
}

BENCHMARK(BM_SyncReceiveAndParse)->ArgName("interleaved")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_SyncIngestKeys)->ArgName("interleaved")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
