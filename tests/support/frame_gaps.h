// The player's frame as far as the editor link is concerned: the device's update, then the
// rest of the frame's work. Frames are timed start to start, so a link that waits inside an
// update shows as a long gap. Shared by the editor fault tests and their benchmark.
#pragma once

#include "editor_peer.h"
#include "sync/device.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace frame_gaps {

using Clock = std::chrono::steady_clock;

// Runs `frames` frames of at least `frame` each, updating the device at the start of each
// (row = frame number, the transport playing), and returns the longest start-to-start gap.
inline Clock::duration longestGap(sync_device *d, int frames, Clock::duration frame) {
  static const sync_cb playing = {nullptr, nullptr, [](void *) { return 1; }};
  Clock::duration longest = Clock::duration::zero();
  Clock::time_point start = Clock::now();
  for (int i = 0; i < frames; ++i) {
    sync_update(d, i, &playing, nullptr);
    std::this_thread::sleep_until(start + frame); // the drawing and the swap
    const Clock::time_point next = Clock::now();
    longest = std::max(longest, next - start);
    start = next;
  }
  return longest;
}

// The misbehaving editors.
enum class Fault {
  Silent,       // accepts the connection, never answers the greeting
  HalfGreeting, // answers half the greeting, then falls silent
  HalfMessage,  // greets, sends the first 7 bytes of a key edit, falls silent
  Flood,        // greets, then sends key edits without pause (startFlood)
};
const int FLOOD_ROWS = 5000;

// Accepts the device's connection and misbehaves; run it on a thread of its own while the
// device's frames run. False, with the reason, when the device never came.
inline bool acceptWithFault(editor_test::EditorPeer &editor, Fault fault, std::string &error) {
  using Greeting = editor_test::EditorPeer::Greeting;
  const Greeting greeting = fault == Fault::Silent         ? Greeting::Silent
                            : fault == Fault::HalfGreeting ? Greeting::Half
                                                           : Greeting::Answer;
  if (!editor.accept(std::chrono::seconds(5), error, greeting))
    return false;
  if (fault == Fault::HalfMessage && !editor.sendRaw({0x00, 0, 0, 0, 0, 0, 0})) {
    error = "could not send half a message";
    return false;
  }
  if (fault == Fault::Flood)
    editor.startFlood(0, FLOOD_ROWS);
  return true;
}

// The longest gap with nobody listening on the editor's port: every update tries to connect.
inline Clock::duration gapWithNoEditor(int frames, Clock::duration frame) {
  editor_test::EditorPeer closed;
  std::string error;
  if (!closed.listen(0, error))
    return Clock::duration::zero();
  const uint16_t port = closed.port();
  closed.stop();
  sync_device *d = sync_create_device("sync");
  sync_keep_link(d, "127.0.0.1", port);
  const Clock::duration gap = longestGap(d, frames, frame);
  sync_destroy_device(d);
  return gap;
}

} // namespace frame_gaps
