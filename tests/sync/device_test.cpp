// The device's registry: base names, track creation order and lookup, stable track pointers,
// and the first filling of a track from its file while disconnected.
#include "sync/device.h"
#include "sync/internal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sync_test_dir.h"

namespace {

TEST(SyncDevice, BaseNames)
{
  // A null base and an absolute path are both refused with a null device, so callers must check
  // the result before using it.
  EXPECT_EQ(sync_create_device(nullptr), nullptr);
  EXPECT_EQ(sync_create_device("/abs"), nullptr);
  // A space is byte 0x20, so "a b" is stored as "a-20b". A slash stays as it is, which lets a base
  // name lead into a subdirectory, and an empty base is accepted.
  const struct {
    const char *base, *encoded;
  } cases[] = {{"sync", "sync"}, {"", ""}, {"a b", "a-20b"}, {"dir/sub", "dir/sub"}};
  for (const auto &c : cases) {
    sync_device *d = sync_create_device(c.base);
    ASSERT_NE(d, nullptr) << c.base;
    EXPECT_STREQ(d->base_name, c.encoded);
    EXPECT_EQ(d->track_count, 0);
    EXPECT_EQ(d->tracks, nullptr);
    EXPECT_EQ(d->last_sent_row, -1);
    EXPECT_EQ(d->editor_socket, -1);
    sync_destroy_device(d);
  }
}

// counting_open has no context argument, so its count lives in a global that the test resets
// before use.
int opens = 0;
FILE *counting_open(const char *path, const char *mode)
{
  ++opens;
  return fopen(path, mode);
}

class SyncRegistry : public SyncTestDir {};

TEST_F(SyncRegistry, TracksAreNumberedInCreationOrderAndFoundAgain)
{
  sync_device *d = sync_create_device("sync");
  // Must be set before the first sync_get_track, because a new track's file is opened during that
  // call.
  d->io_open = counting_open;
  opens = 0;
  // "cam" is a prefix of "cam.x" and differs from "Cam" only in case, so a lookup by prefix or
  // without regard to case would return a wrong index.
  const char *names[] = {"fade", "cam.x", "Cam", "cam"};
  const sync_track *created[4];
  for (int i = 0; i < 4; ++i) {
    created[i] = sync_get_track(d, names[i]);
    ASSERT_NE(created[i], nullptr);
    EXPECT_STREQ(created[i]->name, names[i]);
    EXPECT_EQ(find_track(d, names[i]), i);
  }
  EXPECT_EQ(opens, 4);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(sync_get_track(d, names[i]), created[i]) << names[i];
  EXPECT_EQ(opens, 4) << "a known track must not be read again";
  EXPECT_EQ(d->track_count, 4);
  EXPECT_EQ(find_track(d, "CAM"), -1);
  sync_destroy_device(d);
}

TEST_F(SyncRegistry, TrackPointersStayValidAsTheRegistryGrows)
{
  sync_device *d = sync_create_device("sync");
  const sync_track *first = sync_get_track(d, "first");
  std::vector<const sync_track *> all;
  // Enough tracks to make the pointer array grow repeatedly; the tracks it points to must not
  // move. "first" holds index 0, so all[i] is at i + 1.
  for (int i = 0; i < 2000; ++i)
    all.push_back(sync_get_track(d, ("t" + std::to_string(i)).c_str()));
  EXPECT_EQ(sync_get_track(d, "first"), first);
  EXPECT_STREQ(first->name, "first");
  for (int i = 0; i < 2000; ++i)
    ASSERT_EQ(d->tracks[i + 1], all[i]);
  sync_destroy_device(d);
}

TEST_F(SyncRegistry, NewTrackIsFilledFromItsFileWhileDisconnected)
{
  // Little-endian fields: count 1, row 4, value 0x40200000 (2.5), then type byte 2, which is
  // KEY_SMOOTH.
  write_file("sync_fade.track", {1, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0x20, 0x40, 2});
  sync_device *d = sync_create_device("sync");
  const sync_track *t = sync_get_track(d, "fade");
  ASSERT_EQ(t->key_count, 1);
  EXPECT_EQ(t->keys[0].row, 4);
  EXPECT_EQ(t->keys[0].value, 2.5f);
  EXPECT_EQ(t->keys[0].type, KEY_SMOOTH);
  // A track without a file is still created; it has no keys and evaluates to 0.
  const sync_track *missing = sync_get_track(d, "missing");
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->key_count, 0);
  EXPECT_EQ(sync_get_val(missing, 3.0), 0.0);
  sync_destroy_device(d);
}

} // namespace
