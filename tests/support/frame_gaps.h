// Frames timed start to start beside misbehaving editors on loopback, so a link that waits
// inside a frame shows as a long gap: any frame given (the player's own), or the device's update
// and a simulated rest of the frame. Shared by the editor fault tests and their benchmarks.
#pragma once

#include "editor_peer.h"
#include "sync/device.h"
#include "wait.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace frame_gaps {

using Clock = std::chrono::steady_clock;

// Calls `frame(i)` for i from 0 to `frames` - 1 and returns the longest start-to-start gap.
// The run stops early once it has taken `limit`, so frames that stall end it in bounded time.
template <class Frame>
Clock::duration longestGap(int frames, Frame &&frame,
                           Clock::duration limit = Clock::duration::max()) {
  Clock::duration longest = Clock::duration::zero();
  const Clock::time_point begun = Clock::now();
  Clock::time_point start = begun;
  for (int i = 0; i < frames && start - begun < limit; ++i) {
    frame(i);
    const Clock::time_point next = Clock::now();
    longest = std::max(longest, next - start);
    start = next;
  }
  return longest;
}

// Runs `frames` frames of at least `frame` each, updating the device at the start of each
// (row = frame number, the transport playing), and returns the longest start-to-start gap.
inline Clock::duration longestGap(sync_device *d, int frames, Clock::duration frame) {
  static const sync_cb playing = {nullptr, nullptr, [](void *) { return 1; }};
  return longestGap(frames, [&](int i) {
    const Clock::time_point start = Clock::now();
    sync_update(d, i, &playing, nullptr);
    std::this_thread::sleep_until(start + frame); // the drawing and the swap
  });
}

// The misbehaving editors.
enum class Fault {
  Silent,       // accepts the connection, never answers the greeting
  HalfGreeting, // answers half the greeting, then falls silent
  HalfMessage,  // greets, sends the first 7 bytes of a key edit, falls silent
  Flood,        // greets, then sends FLOOD_EDITS key edits as fast as they are read
};
// Every fault, with the words a test names it by.
struct NamedFault {
  const char *what;
  Fault fault;
};
inline const NamedFault FAULTS[] = {{"silent after accept", Fault::Silent},
                                    {"half a greeting", Fault::HalfGreeting},
                                    {"half a message", Fault::HalfMessage},
                                    {"a flood of edits", Fault::Flood}};
const int FAULT_COUNT = sizeof FAULTS / sizeof FAULTS[0];

const int FLOOD_ROWS = 5000;
const uint32_t FLOOD_EDITS = 200 * FLOOD_ROWS;

// How the editor answers each connection.
inline test_support::GreetingScript greetingFor(Fault fault) {
  test_support::GreetingScript greeting;
  if (fault == Fault::Silent)
    greeting.mode = test_support::GreetingScript::Silent;
  if (fault == Fault::HalfGreeting)
    greeting.reply = "hello,";
  return greeting;
}

// Edit i sets row i % FLOOD_ROWS of track 0 to i: the last edit of each row tells whether
// any edit was lost or reordered.
inline test_support::Bytes floodEdits() {
  test_support::Bytes edits;
  for (uint32_t i = 0; i < FLOOD_EDITS; ++i) {
    const test_support::Bytes edit = test_support::setKeyMessage(0, int32_t(i % FLOOD_ROWS), float(i), 0);
    edits.insert(edits.end(), edit.begin(), edit.end());
  }
  return edits;
}

// Runs on a thread of its own beside the device's frames: waits for the device to come, then
// misbehaves. False, with the reason, when the device never came.
inline bool misbehave(test_support::EditorPeer &editor, Fault fault, std::string &error) {
  if (fault == Fault::Silent || fault == Fault::HalfGreeting) {
    if (!test_support::waitUntil([&] { return editor.connections() > 0; }, std::chrono::seconds(5))) {
      error = "the device never connected";
      return false;
    }
    return true;
  }
  if (!editor.waitLinked(std::chrono::seconds(5))) {
    error = "the device never linked";
    return false;
  }
  if (fault == Fault::HalfMessage && !editor.send({0x00, 0, 0, 0, 0, 0, 0})) {
    error = "could not send half a message";
    return false;
  }
  if (fault == Fault::Flood)
    editor.flood(floodEdits(), 1);
  return true;
}

// The longest gap of `frames` calls of `frame` while `editor` misbehaves as `fault` says on a
// thread of its own, stopping early at `limit`; the player must already be pointed at the
// editor's port. False, with the reason, when the player never came.
template <class Frame>
bool gapWithEditor(test_support::EditorPeer &editor, Fault fault, int frames, Frame &&frame,
                   Clock::duration &longest, std::string &error,
                   Clock::duration limit = Clock::duration::max()) {
  bool accepted = false;
  std::thread acceptor([&] { accepted = misbehave(editor, fault, error); });
  longest = longestGap(frames, frame, limit);
  acceptor.join();
  return accepted;
}

// The longest gap with nobody listening on the editor's port: every update tries to connect.
inline Clock::duration gapWithNoEditor(int frames, Clock::duration frame) {
  test_support::RefusingPort refusing;
  if (!refusing.ok())
    return Clock::duration::zero();
  sync_device *d = sync_create_device("sync");
  sync_keep_link(d, "127.0.0.1", refusing.port());
  const Clock::duration gap = longestGap(d, frames, frame);
  sync_destroy_device(d);
  return gap;
}

} // namespace frame_gaps
