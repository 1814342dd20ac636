// Editors that misbehave on a real loopback link — silent after accepting, half a greeting,
// half a message, a flood of edits — must never stall the frame: the longest gap between
// frames stays near the gap with no editor at all (each case gets three tries, so that only a
// stall that comes every time fails it), and a flood loses no edit.
#include "sync/device.h"
#include "sync/track.h"

#include "editor_peer.h"
#include "frame_gaps.h"
#include "sync_test_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using test_support::EditorPeer;
using frame_gaps::Clock;

namespace {

using frame_gaps::Fault;
using frame_gaps::FLOOD_ROWS;

const auto FRAME = 8ms;
// Long enough for the link's 1 s bound to pass, so a given-up attempt is followed by another.
const int FRAMES = 160;

// True when every flooded row holds the value of the last edit sent to it.
bool floodApplied(const sync_track *t, uint64_t sent) {
  for (int32_t row = 0; row < FLOOD_ROWS && uint64_t(row) < sent; ++row) {
    const uint64_t last = sent - 1 - (sent - 1 - uint64_t(row)) % FLOOD_ROWS;
    const int i = sync_find_key(t, row);
    if (i < 0 || t->keys[i].value != float(last))
      return false;
  }
  return true;
}

class EditorFaults : public SyncTestDir {};

TEST_F(EditorFaults, NoMisbehavingEditorStallsTheFrameAndAFloodLosesNothing) {
  const Clock::duration baseline = frame_gaps::gapWithNoEditor(FRAMES, FRAME);
  ASSERT_GT(baseline, Clock::duration::zero());
  // The goal is 3x; the margin keeps a loaded machine's scheduling from failing the test (on
  // one busy core frames were held up by 200 to 330 ms in every try), while a link that waits
  // for its 1 s bound inside an update still does. The same margin as the player's
  // frame-level twin of this test.
  const Clock::duration bound = 3 * baseline + 500ms;
  // A link that waits inside an update does so on every try; a busy machine's scheduler rarely
  // stalls the same case three times in a row. So a case fails only when all its tries do.
  const int TRIES = 3;
  for (const frame_gaps::NamedFault &c : frame_gaps::FAULTS) {
    SCOPED_TRACE(c.what);
    for (int attempt = 1; attempt <= TRIES; ++attempt) {
      EditorPeer editor(0, frame_gaps::greetingFor(c.fault));
      ASSERT_TRUE(editor.ok()) << editor.error();
      std::string error;
      sync_device *d = sync_create_device("sync");
      const sync_track *t = sync_get_track(d, "flood");
      ASSERT_EQ(sync_keep_link(d, "127.0.0.1", editor.port()), 0);

      bool accepted = false;
      std::thread acceptor([&] { accepted = frame_gaps::misbehave(editor, c.fault, error); });
      const Clock::duration longest = frame_gaps::longestGap(d, FRAMES, FRAME);
      acceptor.join();
      ASSERT_TRUE(accepted) << error;
      if (longest >= bound && attempt < TRIES) {
        sync_destroy_device(d);
        continue;
      }
      EXPECT_LT(longest, bound) << "longest gap "
                                << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count()
                                << " ms, with no editor "
                                << std::chrono::duration_cast<std::chrono::milliseconds>(baseline).count()
                                << " ms, in each of " << TRIES << " tries";

      if (c.fault == Fault::Flood) {
        EXPECT_NE(d->editor_socket, -1) << "a flood is no reason to drop the link";
        // The rest of the flood goes out only while the device keeps reading.
        std::future<bool> sent = std::async(std::launch::async, [&] { return editor.waitSent(60s); });
        while (sent.wait_for(0s) != std::future_status::ready)
          sync_update(d, 0, nullptr, nullptr);
        ASSERT_TRUE(sent.get()) << "the flood did not leave the editor";
        const uint64_t edits = frame_gaps::FLOOD_EDITS;
        const Clock::time_point deadline = Clock::now() + 20s;
        while (!floodApplied(t, edits) && Clock::now() < deadline && d->editor_socket != -1)
          sync_update(d, 0, nullptr, nullptr);
        EXPECT_TRUE(floodApplied(t, edits)) << edits << " edits sent";
      }
      sync_destroy_device(d);
      break;
    }
  }
}

// A host given by name goes through the background lookup, and the link comes up on
// whichever of the name's addresses answers (localhost may list ::1 first, where nobody
// listens), without an update waiting for the connection.
TEST_F(EditorFaults, ANamedHostIsLookedUpOffTheFrameAndConnects) {
  EditorPeer editor;
  ASSERT_TRUE(editor.ok()) << editor.error();
  sync_device *d = sync_create_device("sync");
  sync_get_track(d, "fade");
  ASSERT_EQ(sync_keep_link(d, "localhost", editor.port()), 0);
  const Clock::time_point deadline = Clock::now() + 10s;
  Clock::duration longest = Clock::duration::zero();
  while (d->editor_socket == -1 && Clock::now() < deadline) {
    const Clock::time_point before = Clock::now();
    sync_update(d, 0, nullptr, nullptr);
    longest = std::max(longest, Clock::now() - before);
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(editor.waitLinked(5s));
  EXPECT_NE(d->editor_socket, -1);
  EXPECT_LT(longest, 250ms) << "an update waited for the lookup or the connection";
  EXPECT_TRUE(editor.waitFor([](auto &q, auto &) { return q == std::vector<std::string>{"fade"}; }, 5s))
      << "the track is asked for on the new link";
  sync_destroy_device(d);
}

} // namespace
