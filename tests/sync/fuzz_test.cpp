// Seeded random input for the two readers of untrusted bytes: command streams from a scripted
// editor (valid edits checked against a model, malformed ones must close the link, garbage
// must leave every track valid) and damaged track files (accepted exactly when well-formed,
// otherwise the track stays empty). Bounded so that it runs in a few seconds under ASan.
#include "sync/device.h"
#include "sync/internal.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <vector>

#include "editor_peer.h"
#include "sync_test_dir.h"

namespace {

using namespace test_support;
using Rng = std::mt19937;

int pick(Rng &rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
uint32_t bits32(Rng &rng) { return (uint32_t)rng(); }

// Rows, types 0 to 3 and the storage rules every track must keep whatever arrived.
void expect_track_valid(const sync_track *t)
{
  ASSERT_GE(t->key_count, 0);
  ASSERT_EQ(t->keys == nullptr, t->key_count == 0);
  for (int i = 0; i < t->key_count; ++i) {
    ASSERT_GE((int)t->keys[i].type, 0);
    ASSERT_LE((int)t->keys[i].type, 3);
    if (i > 0) {
      ASSERT_LT(t->keys[i - 1].row, t->keys[i].row);
    }
  }
}

struct ModelKey {
  uint32_t value_bits;
  int type;
};
using Model = std::vector<std::map<int, ModelKey>>;

void expect_track_is(const sync_track *t, const std::map<int, ModelKey> &model)
{
  ASSERT_EQ(t->key_count, (int)model.size()) << t->name;
  int i = 0;
  for (const auto &[row, k] : model) {
    uint32_t bits;
    memcpy(&bits, &t->keys[i].value, 4);
    ASSERT_EQ(t->keys[i].row, row) << t->name;
    ASSERT_EQ(bits, k.value_bits) << t->name << " row " << row;
    ASSERT_EQ((int)t->keys[i].type, k.type) << t->name << " row " << row;
    ++i;
  }
}

struct Rows {
  std::vector<int> seen;
  static void set_row(void *p, int row) { static_cast<Rows *>(p)->seen.push_back(row); }
  static void pause(void *, int) {}
  static int is_playing(void *) { return 1; }
};

class SyncFuzz : public SyncTestDir {};

TEST_F(SyncFuzz, RandomCommandStreams)
{
  const int track_count = 4, batches = 2000;
  const unsigned seed = 20240611;
  SCOPED_TRACE("seed " + std::to_string(seed));
  Rng rng(seed);
  sync_device *d = sync_create_device("fuzz");
  d->link_timeout_ms = 3000; // pieces come from another thread; a slow machine must not fail
  for (int i = 0; i < track_count; ++i)
    sync_get_track(d, ("t" + std::to_string(i)).c_str());
  EditorPeer editor;
  ASSERT_TRUE(editor.ok()) << editor.error();
  Model model(track_count);
  Rows rows;
  const sync_cb cb = {Rows::pause, Rows::set_row, Rows::is_playing};
  int closed_by_bad_input = 0, sentinel = 1000000;

  for (int batch = 0; batch < batches; ++batch) {
    if (d->editor_socket == -1) {
      ASSERT_EQ(sync_tcp_connect(d, "127.0.0.1", editor.port()), 0);
      ASSERT_TRUE(editor.waitLinked());
      ASSERT_EQ(editor.receive(track_count * 7).size(), track_count * 7u); // "t0" to "t3" requested
      model.assign(track_count, {});
    }
    // Valid messages update the model until the first malformed one, after which nothing is
    // read; garbage makes the outcome unknown, only the invariants are then checked.
    Bytes stream;
    std::vector<size_t> message_ends; // where whole messages end in the stream
    bool bad = false, garbage = false;
    Model expected = model;
    int messages = pick(rng, 1, 40);
    for (int m = 0; m < messages && !bad && !garbage; ++m) {
      int kind = pick(rng, 0, 99);
      uint32_t track = (uint32_t)pick(rng, 0, track_count - 1);
      int row = pick(rng, 0, 9) == 0 ? (int)bits32(rng) : pick(rng, -20, 20);
      if (kind < 45) {
        uint32_t value = bits32(rng);
        int type = pick(rng, 0, 3);
        float f;
        memcpy(&f, &value, 4);
        stream = stream + setKeyMessage(track, row, f, (unsigned char)type);
        expected[track][row] = {value, type};
      } else if (kind < 70) {
        stream = stream + deleteKeyMessage(track, row);
        expected[track].erase(row);
      } else if (kind < 80) {
        stream = stream + setRowMessage(row);
      } else if (kind < 88) {
        stream = stream + Bytes{4, (unsigned char)pick(rng, 0, 255)};
      } else if (kind < 90) {
        stream.push_back(5);
      } else if (kind < 96) {
        bad = true;
        switch (pick(rng, 0, 3)) {
        case 0: stream = stream + setKeyMessage(track, row, 1.0f, (unsigned char)pick(rng, 4, 255)); break;
        case 1: stream = stream + setKeyMessage((uint32_t)pick(rng, track_count, INT32_MAX), row, 1.0f, 0); break;
        case 2: stream = stream + deleteKeyMessage(track_count + bits32(rng) % 1000, row); break;
        default: stream.push_back((unsigned char)pick(rng, 6, 255)); break;
        }
      } else {
        garbage = true;
        int n = pick(rng, 1, 60);
        for (int i = 0; i < n; ++i)
          stream.push_back(pick(rng, 0, 3) == 0 ? (unsigned char)pick(rng, 0, 5) : (unsigned char)rng());
      }
      if (!garbage)
        message_ends.push_back(stream.size());
    }
    if (!bad && !garbage)
      stream = stream + setRowMessage(++sentinel);

    testing::internal::CaptureStderr(); // unknown codes print a line each
    // The pieces leave from this thread, in order, and the device is updated between them
    // where the bytes sent so far end on a whole message: an update never waits for bytes
    // that are not already on their way, so no other thread's scheduling matters.
    std::vector<size_t> cuts;
    if (pick(rng, 0, 1) == 1)
      for (size_t at = (size_t)pick(rng, 1, 20); at < stream.size(); at += (size_t)pick(rng, 1, 20))
        cuts.push_back(at);
    cuts.push_back(stream.size());
    size_t from = 0;
    for (size_t cut : cuts) {
      if (!editor.send(Bytes(stream.begin() + from, stream.begin() + cut)))
        break; // the device closed the link on a malformed message
      from = cut;
      if (cut < stream.size() && std::count(message_ends.begin(), message_ends.end(), cut) &&
          sync_update(d, batch, &cb, &rows) != 0)
        break;
    }
    if (garbage)
      editor.disconnect(); // a partial message at the end must not wait for the time bound
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (sync_update(d, batch, &cb, &rows) != 0)
        break;
      if (!bad && !garbage && !rows.seen.empty() && rows.seen.back() == sentinel)
        break;
      pollfd p = {int(d->editor_socket), POLLIN, 0};
      poll(&p, 1, 10);
    }
    testing::internal::GetCapturedStderr();

    for (int i = 0; i < track_count; ++i)
      expect_track_valid(d->tracks[i]);
    if (garbage) {
      if (d->editor_socket != -1) {
        ASSERT_EQ(sync_update(d, batch, &cb, &rows), -1) << "the editor closed the link";
      }
      continue;
    }
    if (bad) {
      ASSERT_EQ(d->editor_socket, -1) << "batch " << batch;
      ++closed_by_bad_input;
    } else {
      ASSERT_NE(d->editor_socket, -1) << "batch " << batch;
      ASSERT_EQ(rows.seen.back(), sentinel);
    }
    for (int i = 0; i < track_count; ++i)
      expect_track_is(d->tracks[i], expected[i]);
    model = expected;
  }
  EXPECT_GT(closed_by_bad_input, 5) << "the generator should produce malformed messages";
  sync_destroy_device(d);
}

// The damaged file handed to the reader, through the device's file operations.
Bytes memory_file;
FILE *open_memory_file(const char *, const char *mode)
{
  return fmemopen(memory_file.data(), memory_file.size(), mode);
}

uint32_t le32_at(const Bytes &b, size_t at) { return get32le(b.data() + at); }

// Whether a file is well-formed: exact size for its count, types 0 to 3, rows ascending.
bool well_formed(const Bytes &b)
{
  if (b.size() < 4)
    return false;
  int32_t n = (int32_t)le32_at(b, 0);
  if (n < 0 || b.size() != 4 + 9 * (uint64_t)n)
    return false;
  for (int32_t i = 0; i < n; ++i) {
    if (b[4 + 9 * i + 8] > 3)
      return false;
    if (i > 0 && (int32_t)le32_at(b, 4 + 9 * i) <= (int32_t)le32_at(b, 4 + 9 * (i - 1)))
      return false;
  }
  return true;
}

TEST(SyncFileFuzz, RandomAndDamagedTrackFiles)
{
  const unsigned seed = 77031;
  SCOPED_TRACE("seed " + std::to_string(seed));
  Rng rng(seed);
  sync_device *d = sync_create_device("fuzz");
  d->io_open = open_memory_file;
  int accepted = 0, refused = 0;
  for (int iteration = 0; iteration < 20000; ++iteration) {
    // A well-formed file, then damage of a random kind.
    int n = pick(rng, 0, 40);
    Bytes b = {(unsigned char)n, 0, 0, 0};
    int row = pick(rng, -1000, 1000);
    for (int i = 0; i < n; ++i) {
      row += pick(rng, 1, 50);
      uint32_t v = bits32(rng);
      for (uint32_t x : {(uint32_t)row, v})
        for (int s = 0; s < 32; s += 8)
          b.push_back((unsigned char)(x >> s));
      b.push_back((unsigned char)pick(rng, 0, 3));
    }
    switch (pick(rng, 0, 6)) {
    case 0: break;
    case 1: b.resize((size_t)pick(rng, 0, (int)b.size())); break;
    case 2: b.push_back((unsigned char)rng()); break;
    case 3: for (int i = 0; i < 4; ++i) b[i] = (unsigned char)rng(); break;
    case 4:
      for (int k = pick(rng, 1, 4); k > 0; --k)
        b[(size_t)pick(rng, 0, (int)b.size() - 1)] ^= (unsigned char)(1 << pick(rng, 0, 7));
      break;
    case 5:
      if (n > 0)
        b[4 + 9 * (size_t)pick(rng, 0, n - 1) + 8] = (unsigned char)pick(rng, 0, 255);
      break;
    default:
      b.resize((size_t)pick(rng, 0, 64));
      for (unsigned char &c : b)
        c = (unsigned char)rng();
    }
    memory_file = b;
    if (memory_file.empty())
      memory_file.reserve(1); // fmemopen needs a buffer
    sync_track t = {const_cast<char *>("t"), nullptr, 0};
    int result = read_track_data(d, &t);
    expect_track_valid(&t);
    if (well_formed(b)) {
      ASSERT_EQ(result, 0) << "iteration " << iteration;
      ASSERT_EQ(t.key_count, (int)le32_at(b, 0));
      for (int i = 0; i < t.key_count; ++i) {
        uint32_t bits;
        memcpy(&bits, &t.keys[i].value, 4);
        ASSERT_EQ(t.keys[i].row, (int32_t)le32_at(b, 4 + 9 * i));
        ASSERT_EQ(bits, le32_at(b, 8 + 9 * i));
        ASSERT_EQ((int)t.keys[i].type, b[12 + 9 * i]);
      }
      ++accepted;
    } else {
      ASSERT_EQ(result, -1) << "iteration " << iteration;
      ASSERT_EQ(t.key_count, 0);
      ++refused;
    }
    free(t.keys);
  }
  EXPECT_GT(accepted, 100);
  EXPECT_GT(refused, 100);
  sync_destroy_device(d);
}

} // namespace
