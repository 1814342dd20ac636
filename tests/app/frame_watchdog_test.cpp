// When the frame watchdog tells the console that a frame has not finished: 2 s on a machine
// that draws quickly, later where every frame is slow (software drawing, a sanitizer, a loaded
// core), so a merely slow frame is not called an endless loop; never later than 10 s.
#include "frame_watchdog.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

TEST(FrameWatchdogNotice, ComesLaterOnlyWhereFramesAreSlow) {
  const struct {
    FrameWatchdog::Clock::duration longestRecent;
    std::chrono::seconds notice;
  } cases[] = {
      {0ms, 10s},    // no frame has finished yet: the first also makes the shaders' code
      {16ms, 2s},    // a frame a refresh
      {100ms, 2s},   // 20 x is exactly the floor
      {101ms, 3s},   // whole seconds, rounded up
      {300ms, 6s},   // a sanitizer build on a loaded core
      {499ms, 10s},  // 9.98 s rounds up to the ceiling
      {3s, 10s},     // never later than the ceiling
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::chrono::duration_cast<std::chrono::milliseconds>(c.longestRecent).count());
    EXPECT_EQ(FrameWatchdog::noticeAfter(c.longestRecent), c.notice);
  }
}

} // namespace
