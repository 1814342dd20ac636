// The player's frame as far as the editor link is concerned: the device's update, then the
// rest of the frame's work. Frames are timed start to start, so a link that waits inside an
// update shows as a long gap. Shared by the editor fault tests and their benchmark.
#pragma once

#include "sync/device.h"

#include <algorithm>
#include <chrono>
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

} // namespace frame_gaps
